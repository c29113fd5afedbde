// Lumivex benchmark: renders every scene of a directory with the reference
// engine, the fast engine on one thread and the fast engine on every
// processor, checks that they give the same image file and the same
// report, and prints how long each took and how much memory it needed.
//
//   lumivex_bench [--quick] [--baseline BENCH] [--rounds N] [DIRECTORY]
//
// DIRECTORY defaults to the build folder's bench-scenes, where
// tools/make-bench-scenes writes the scenes (make bench runs it first).
//
// --quick renders every scene at a quarter of its width and height.
// --baseline names the lumivex_bench program of another build (an older
// commit): its fast engine, on one thread and on every processor, is timed
// side by side with this build's, the two interleaved in each round, and its
// output must be the same too. --rounds (default 3) sets how many rounds of
// the fast renders are run; each figure is the median of its rounds.
// For every scene whose one-thread render takes 0.1 s or more, as many
// one-thread renders as there are processors are also run at once, in each
// round: the mean time of one of them against one alone tells how many
// processors' worth the host gives when all are busy ("usable"), and the
// all-threads speed-up is shown against that as well as against the count.
// Each render runs in a process of its own (this program started again with
// --child), which measures its own time and peak memory; one render cannot
// disturb the next. The exit status is 1 when any two engines disagree, when a render
// fails, or when the tall picture needs more than twice the memory of the
// short one (the picture is streamed line by line, never held whole).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/processors.h"
#include "render/renderer.h"

namespace fs = std::filesystem;

namespace {

struct Configuration {
  const char* Label;
  lumivex::Engine Engine;
  unsigned Threads;  // 0: every processor
  bool Baseline;     // rendered by the baseline's program
};

// In the order of a round: each baseline render just before its counterpart.
const Configuration Configurations[] = {
    {"reference", lumivex::Engine::Reference, 1, false}, {"base 1", lumivex::Engine::Fast, 1, true},
    {"fast 1", lumivex::Engine::Fast, 1, false},         {"base N", lumivex::Engine::Fast, 0, true},
    {"fast N", lumivex::Engine::Fast, 0, false},
};
constexpr int ConfigurationCount = 5;
constexpr int Reference = 0, Base1 = 1, Fast1 = 2, BaseN = 3, FastN = 4;

/// What the parent was asked for.
struct Settings {
  bool Quick = false;
  std::string Baseline;  // empty: no baseline
  int Rounds = 3;
  unsigned Processors = 1;  // the threads of "fast N"
};

/// What one render gave.
struct Render {
  int Status = -1;
  double Seconds = 0;
  long PeakKilobytes = 0;
  std::string Console;
  std::string Image;
};

/// One scene: its renders under every configuration.
struct SceneResult {
  std::string Name;
  int Shapes = 0;
  long Pixels = 0;
  Render Renders[ConfigurationCount];
  bool Identical = false;
  // The mean time of one of as many one-thread fast renders as there are
  // processors, all at once (0: not measured): what the host gives each
  // processor when all are busy.
  double CopySeconds = 0;
};

// Above this many shapes the reference engine is not run (see BenchScene).
constexpr int ReferenceShapeLimit = 20000;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// ---------------------------------------------------------------------------
// The child: one render, timed, its console text, time and peak memory left
// in its directory.

// The resident high-water mark of this program image. The kernel's
// ru_maxrss would also count what the parent held when it forked.
long PeakKilobytesOfThisImage() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunChild(char** argv, int argc) {
  // argv: --child engine threads directory scene [options...]
  if (argc < 6) return 2;
  const lumivex::RenderOptions options{
      std::string(argv[2]) == "reference" ? lumivex::Engine::Reference : lumivex::Engine::Fast,
      static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))};
  fs::current_path(argv[4]);
  std::vector<std::string> arguments(argv + 5, argv + argc);
  lumivex::Console console;
  const auto start = std::chrono::steady_clock::now();
  const int status = lumivex::RunProgram(arguments, console, options);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  WriteFile("console.txt", console.Captured());
  WriteFile("seconds.txt", std::to_string(elapsed.count()));
  WriteFile("peak.txt", std::to_string(PeakKilobytesOfThisImage()));
  return status;
}

// ---------------------------------------------------------------------------
// The parent.

/// Starts one render in a fresh process; the scene file is already in `directory`.
pid_t StartConfiguration(const Configuration& c, const Settings& settings, const fs::path& directory,
                         const std::string& scene, const std::vector<std::string>& options) {
  std::vector<std::string> words = {
      "lumivex_bench",           "--child",          c.Engine == lumivex::Engine::Reference ? "reference" : "fast",
      std::to_string(c.Threads), directory.string(), scene};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execv(c.Baseline ? settings.Baseline.c_str() : "/proc/self/exe", argv.data());
    _exit(127);
  }
  return child;
}

/// Waits for a render StartConfiguration began and reads what it left.
Render CollectRender(pid_t child, const fs::path& directory, const std::string& scene) {
  Render render;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return render;
  render.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  render.PeakKilobytes = std::atol(ReadFile(directory / "peak.txt").c_str());
  render.Seconds = std::atof(ReadFile(directory / "seconds.txt").c_str());
  render.Console = ReadFile(directory / "console.txt");
  const fs::path image = directory / (fs::path(scene).stem().string() + ".tga");
  render.Image = ReadFile(image);
  return render;
}

/// Runs one render in a fresh process; the scene file is already in `directory`.
Render RunConfiguration(const Configuration& c, const Settings& settings, const fs::path& directory,
                        const std::string& scene, const std::vector<std::string>& options) {
  return CollectRender(StartConfiguration(c, settings, directory, scene, options), directory, scene);
}

/// The number of shape statements (sphere, plane, quadric and their
/// one-letter forms), comments skipped.
int CountShapes(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  int shapes = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    while (words >> word)
      if (word == "sphere" || word == "plane" || word == "quadric" || word == "s" || word == "p" || word == "q")
        ++shapes;
  }
  return shapes;
}

/// Width x height from the image file's header.
long PixelsOf(const std::string& image) {
  if (image.size() < 18) return 0;
  const auto byte = [&](size_t i) { return static_cast<long>(static_cast<unsigned char>(image[i])); };
  return (byte(12) | byte(13) << 8) * (byte(14) | byte(15) << 8);
}

/// "resolution W H" of the scene text, for --quick ({0, 0} when there is none).
std::pair<long, long> Resolution(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  long width = 0, height = 0;
  while (words >> word)
    if (word == "resolution" && (words >> width >> height)) return {width, height};
  return {0, 0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool SameOutput(const Render& a, const Render& b) {
  return a.Status == b.Status && a.Console == b.Console && a.Image == b.Image;
}

// Scenes whose one-thread render is shorter than this are too short to tell
// what the host gives each processor.
constexpr double MinimumCopySeconds = 0.1;

/// Starts `copies` one-thread fast renders of the scene at once and returns
/// the mean of their times.
double MeanOfCopies(const fs::path& scene, const std::string& text, const std::vector<std::string>& options,
                    const fs::path& work, unsigned copies) {
  const Configuration& fast1 = Configurations[Fast1];
  std::fprintf(stderr, "  %s: %u copies of fast 1 at once...\n", scene.stem().c_str(), copies);
  std::vector<std::pair<pid_t, fs::path>> started;
  for (unsigned k = 0; k < copies; ++k) {
    const fs::path directory = work / (scene.stem().string() + "-copy-" + std::to_string(k));
    fs::create_directories(directory);
    WriteFile(directory / scene.filename(), text);
    started.emplace_back(StartConfiguration(fast1, Settings{}, directory, scene.filename().string(), options),
                         directory);
  }
  double sum = 0;
  for (const auto& [child, directory] : started) {
    sum += CollectRender(child, directory, scene.filename().string()).Seconds;
    fs::remove_all(directory);
  }
  return sum / copies;
}

SceneResult BenchScene(const fs::path& scene, const fs::path& work, const Settings& settings) {
  const bool quick = settings.Quick;
  SceneResult result;
  result.Name = scene.stem().string();
  const std::string text = ReadFile(scene);
  result.Shapes = CountShapes(text);
  std::vector<std::string> options = {"-s"};
  const auto [width, height] = Resolution(text);
  if (quick && width > 0) {
    options.push_back("-w" + std::to_string(std::max(1L, width / 4)));
    options.push_back("-h" + std::to_string(std::max(1L, height / 4)));
  }
  const auto run = [&](int i) {
    const fs::path directory = work / (result.Name + "-" + std::to_string(i));
    fs::create_directories(directory);
    WriteFile(directory / scene.filename(), text);
    std::fprintf(stderr, "  %s: %s...\n", result.Name.c_str(), Configurations[i].Label);
    Render render = RunConfiguration(Configurations[i], settings, directory, scene.filename().string(), options);
    fs::remove_all(directory);
    return render;
  };
  // The reference is slow and the yardstick of the output: one run, or the
  // median of as many as the fast renders have when it takes a second or less.
  // A scene of more than ReferenceShapeLimit shapes would keep it busy for
  // the better part of an hour: there the first one-thread fast render is
  // the yardstick, and the differential tests answer for the reference.
  const bool withReference = result.Shapes <= ReferenceShapeLimit;
  result.Renders[Reference] = withReference ? run(Reference) : run(Fast1);
  if (!withReference) {
    result.Renders[Reference].Seconds = 0;
    result.Renders[Reference].PeakKilobytes = 0;
  } else if (result.Renders[Reference].Seconds < 1.0) {
    std::vector<double> times = {result.Renders[Reference].Seconds};
    for (int round = 1; round < settings.Rounds; ++round) times.push_back(run(Reference).Seconds);
    result.Renders[Reference].Seconds = Median(times);
  }
  result.Pixels = PixelsOf(result.Renders[Reference].Image);
  result.Identical = true;
  // The fast renders in rounds, each baseline render beside its counterpart
  // so that a change in the machine's load touches both alike.
  std::vector<double> seconds[ConfigurationCount];
  for (int round = 0; round < settings.Rounds; ++round) {
    for (int i = Reference + 1; i < ConfigurationCount; ++i) {
      if (Configurations[i].Baseline && settings.Baseline.empty()) continue;
      Render render = run(i);
      result.Identical = result.Identical && SameOutput(result.Renders[Reference], render);
      seconds[i].push_back(render.Seconds);
      render.Image.clear();
      if (round == 0) result.Renders[i] = render;
    }
  }
  for (int i = Reference + 1; i < ConfigurationCount; ++i)
    if (!seconds[i].empty()) result.Renders[i].Seconds = Median(seconds[i]);
  if (result.Renders[Fast1].Seconds >= MinimumCopySeconds) {
    std::vector<double> copies;
    for (int round = 0; round < settings.Rounds; ++round)
      copies.push_back(MeanOfCopies(scene, text, options, work, settings.Processors));
    result.CopySeconds = Median(copies);
  }
  // Only the texts matter from here on; the pictures can be large.
  for (Render& r : result.Renders) r.Image.clear();
  return result;
}

// ---------------------------------------------------------------------------
// The table.

std::string Ratio(double a, double b) {
  char text[32];
  if (b <= 0) return "-";
  std::snprintf(text, sizeof text, "%.1fx", a / b);
  return text;
}

void PrintTable(const std::vector<SceneResult>& results, unsigned processors, const Settings& settings) {
  const bool baseline = !settings.Baseline.empty();
  const std::string n = std::to_string(processors);
  std::printf("\nLumivex benchmark: the reference engine, the fast engine on 1 thread and on %u%s\n", processors,
              settings.Quick ? " (--quick: every scene at a quarter of its width and height)" : "");
  if (baseline)
    std::printf("base: %s; fast and base figures are medians of %d interleaved rounds\n", settings.Baseline.c_str(),
                settings.Rounds);
  std::printf("%-9s %7s %9s %10s", "scene", "shapes", "pixels", "reference");
  if (baseline) std::printf(" %10s", "base 1");
  std::printf(" %10s", "fast 1");
  if (baseline) std::printf(" %10s", ("base " + n).c_str());
  std::printf(" %10s %10s %10s", ("fast " + n).c_str(), "ref/fast1", ("fast1/" + n).c_str());
  if (baseline) std::printf(" %10s %10s", "base/fast1", ("base/fast" + n).c_str());
  std::printf("   %-22s %s\n", "peak MB ref/1/N", "identical");
  for (const SceneResult& r : results) {
    char seconds[ConfigurationCount][32], memory[64];
    for (int i = 0; i < ConfigurationCount; ++i) std::snprintf(seconds[i], 32, "%.3f s", r.Renders[i].Seconds);
    if (r.Renders[Reference].Seconds <= 0) std::snprintf(seconds[Reference], 32, "-");
    std::snprintf(memory, sizeof memory, "%.1f/%.1f/%.1f", r.Renders[Reference].PeakKilobytes / 1024.0,
                  r.Renders[Fast1].PeakKilobytes / 1024.0, r.Renders[FastN].PeakKilobytes / 1024.0);
    std::string identical = r.Identical ? "yes" : "NO";
    if (r.Renders[Reference].Status != 0) identical += " (exit " + std::to_string(r.Renders[Reference].Status) + ")";
    std::printf("%-9s %7d %9ld %10s", r.Name.c_str(), r.Shapes, r.Pixels, seconds[Reference]);
    if (baseline) std::printf(" %10s", seconds[Base1]);
    std::printf(" %10s", seconds[Fast1]);
    if (baseline) std::printf(" %10s", seconds[BaseN]);
    std::printf(" %10s %10s %10s", seconds[FastN],
                Ratio(r.Renders[Reference].Seconds, r.Renders[Fast1].Seconds).c_str(),
                Ratio(r.Renders[Fast1].Seconds, r.Renders[FastN].Seconds).c_str());
    if (baseline)
      std::printf(" %10s %10s", Ratio(r.Renders[Base1].Seconds, r.Renders[Fast1].Seconds).c_str(),
                  Ratio(r.Renders[BaseN].Seconds, r.Renders[FastN].Seconds).c_str());
    std::printf("   %-22s %s\n", memory, identical.c_str());
  }
}

/// What the host gives each processor, and the threads' speed-up against it.
void PrintUsableProcessors(const std::vector<SceneResult>& results, unsigned processors) {
  bool header = false;
  for (const SceneResult& r : results) {
    if (r.CopySeconds <= 0) continue;
    if (!header) {
      std::printf(
          "\nUsable processors: %u one-thread renders at once, the mean time of one against one alone;\n"
          "usable = %u x alone / at once, and fast1/%u against it\n",
          processors, processors, processors);
      header = true;
    }
    const double alone = r.Renders[Fast1].Seconds;
    const double usable = processors * alone / r.CopySeconds;
    const double speedup = alone / r.Renders[FastN].Seconds;
    std::printf("%-9s alone %.3f s, at once %.3f s: %.1f usable; fast1/%u %.1fx = %.2f x usable\n", r.Name.c_str(),
                alone, r.CopySeconds, usable, processors, speedup, speedup / usable);
  }
}

/// The tall picture's peak memory against the short one's, per configuration.
bool MemoryCheck(const std::vector<SceneResult>& results) {
  const auto find = [&](const char* name) -> const SceneResult* {
    for (const SceneResult& r : results)
      if (r.Name == name) return &r;
    return nullptr;
  };
  const SceneResult* tall = find("tall");
  const SceneResult* shortOne = find("short");
  if (tall == nullptr || shortOne == nullptr) return true;
  bool ok = true;
  std::printf("\nPeak memory, tall (%ld pixels) / short (%ld pixels):", tall->Pixels, shortOne->Pixels);
  for (int i = 0; i < ConfigurationCount; ++i) {
    if (tall->Renders[i].PeakKilobytes <= 0) continue;  // a baseline not asked for
    const double ratio = static_cast<double>(tall->Renders[i].PeakKilobytes) / shortOne->Renders[i].PeakKilobytes;
    std::printf(" %s %.2f", Configurations[i].Label, ratio);
    ok = ok && ratio <= 2.0;
  }
  std::printf(ok ? " (at most 2: ok)\n" : " (above 2: the picture is not streamed)\n");
  return ok;
}

std::vector<fs::path> ScenesIn(const fs::path& directory) {
  std::vector<fs::path> scenes;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().extension() == ".scn") scenes.push_back(entry.path());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

int RunBenchmark(const fs::path& directory, const Settings& settings) {
  const bool quick = settings.Quick;
  std::error_code error;
  const std::vector<fs::path> scenes =
      fs::is_directory(directory, error) ? ScenesIn(directory) : std::vector<fs::path>{};
  if (scenes.empty()) {
    std::fprintf(stderr, "lumivex_bench: no .scn files in %s (make bench writes them)\n", directory.c_str());
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "lumivex-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work = pattern;
  const unsigned processors = settings.Processors;
  std::fprintf(stderr, "Rendering %zu scenes from %s%s\n", scenes.size(), directory.c_str(),
               quick ? " at a quarter of their size" : "");
  std::vector<SceneResult> results;
  for (const fs::path& scene : scenes) results.push_back(BenchScene(fs::absolute(scene), work, settings));
  fs::remove_all(work);

  PrintTable(results, processors, settings);
  PrintUsableProcessors(results, processors);
  bool ok = MemoryCheck(results);
  for (const SceneResult& r : results) {
    if (!r.Identical) std::printf("%s: the engines disagree\n", r.Name.c_str());
    if (r.Renders[0].Status != 0)
      std::printf("%s: the render ended with status %d\n", r.Name.c_str(), r.Renders[0].Status);
    ok = ok && r.Identical && r.Renders[0].Status == 0;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return RunChild(argv, argc);
  Settings settings;
  settings.Processors = lumivex::UsableProcessors();
  fs::path directory = LUMIVEX_BENCH_SCENES;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") settings.Quick = true;
    else if (argument == "--baseline" && i + 1 < argc) settings.Baseline = fs::absolute(argv[++i]).string();
    else if (argument == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
      settings.Rounds = std::atoi(argv[++i]);
    else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "usage: lumivex_bench [--quick] [--baseline BENCH] [--rounds N] [DIRECTORY]\n");
      return 2;
    } else directory = argument;
  }
  return RunBenchmark(directory, settings);
}
