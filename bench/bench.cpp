// Lumivex benchmark: renders every scene of a directory with the reference
// engine, the fast engine on one thread and the fast engine on every
// processor, checks that the three give the same image file and the same
// report, and prints how long each took and how much memory it needed.
//
//   lumivex_bench [--quick] [DIRECTORY]
//
// DIRECTORY defaults to the build folder's bench-scenes, where
// tools/make-bench-scenes writes the scenes (make bench runs it first).
//
// --quick renders every scene at a quarter of its width and height.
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
};

const Configuration Configurations[] = {
    {"reference", lumivex::Engine::Reference, 1},
    {"fast 1", lumivex::Engine::Fast, 1},
    {"fast N", lumivex::Engine::Fast, 0},
};
constexpr int ConfigurationCount = 3;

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
};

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

/// Runs one render in a fresh process; the scene file is already in `directory`.
Render RunConfiguration(const Configuration& c, const fs::path& directory, const std::string& scene,
                        const std::vector<std::string>& options) {
  std::vector<std::string> words = {"lumivex_bench", "--child",
                                    c.Engine == lumivex::Engine::Reference ? "reference" : "fast",
                                    std::to_string(c.Threads), directory.string(), scene};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Render render;
  const pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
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

SceneResult BenchScene(const fs::path& scene, const fs::path& work, bool quick) {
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
  for (int i = 0; i < ConfigurationCount; ++i) {
    const fs::path directory = work / (result.Name + "-" + std::to_string(i));
    fs::create_directories(directory);
    WriteFile(directory / scene.filename(), text);
    std::fprintf(stderr, "  %s: %s...\n", result.Name.c_str(), Configurations[i].Label);
    result.Renders[i] = RunConfiguration(Configurations[i], directory, scene.filename().string(), options);
    // A run of a second or less is timed best of three, so that one stall
    // of a busy machine does not decide a ratio.
    for (int again = 0; again < 2 && result.Renders[i].Seconds < 1.0; ++again) {
      const Render repeat = RunConfiguration(Configurations[i], directory, scene.filename().string(), options);
      result.Renders[i].Seconds = std::min(result.Renders[i].Seconds, repeat.Seconds);
    }
    fs::remove_all(directory);
  }
  result.Pixels = PixelsOf(result.Renders[0].Image);
  result.Identical = true;
  for (int i = 1; i < ConfigurationCount; ++i) {
    const Render& a = result.Renders[0];
    const Render& b = result.Renders[i];
    result.Identical = result.Identical && a.Status == b.Status && a.Console == b.Console && a.Image == b.Image;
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

void PrintTable(const std::vector<SceneResult>& results, unsigned processors, bool quick) {
  std::printf("\nLumivex benchmark: the reference engine, the fast engine on 1 thread and on %u%s\n", processors,
              quick ? " (--quick: every scene at a quarter of its width and height)" : "");
  std::printf("%-9s %7s %9s %10s %10s %10s %10s %10s   %-22s %s\n", "scene", "shapes", "pixels", "reference",
              "fast 1", ("fast " + std::to_string(processors)).c_str(), "ref/fast1",
              ("fast1/" + std::to_string(processors)).c_str(), "peak MB ref/1/N", "identical");
  for (const SceneResult& r : results) {
    char seconds[3][32], memory[64];
    for (int i = 0; i < ConfigurationCount; ++i) std::snprintf(seconds[i], 32, "%.3f s", r.Renders[i].Seconds);
    std::snprintf(memory, sizeof memory, "%.1f/%.1f/%.1f", r.Renders[0].PeakKilobytes / 1024.0,
                  r.Renders[1].PeakKilobytes / 1024.0, r.Renders[2].PeakKilobytes / 1024.0);
    std::string identical = r.Identical ? "yes" : "NO";
    if (r.Renders[0].Status != 0) identical += " (exit " + std::to_string(r.Renders[0].Status) + ")";
    std::printf("%-9s %7d %9ld %10s %10s %10s %10s %10s   %-22s %s\n", r.Name.c_str(), r.Shapes, r.Pixels,
                seconds[0], seconds[1], seconds[2], Ratio(r.Renders[0].Seconds, r.Renders[1].Seconds).c_str(),
                Ratio(r.Renders[1].Seconds, r.Renders[2].Seconds).c_str(), memory, identical.c_str());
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

int RunBenchmark(const fs::path& directory, bool quick) {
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
  const unsigned processors = lumivex::UsableProcessors();
  std::fprintf(stderr, "Rendering %zu scenes from %s%s\n", scenes.size(), directory.c_str(),
               quick ? " at a quarter of their size" : "");
  std::vector<SceneResult> results;
  for (const fs::path& scene : scenes) results.push_back(BenchScene(fs::absolute(scene), work, quick));
  fs::remove_all(work);

  PrintTable(results, processors, quick);
  bool ok = MemoryCheck(results);
  for (const SceneResult& r : results) {
    if (!r.Identical) std::printf("%s: the engines disagree\n", r.Name.c_str());
    if (r.Renders[0].Status != 0) std::printf("%s: the render ended with status %d\n", r.Name.c_str(), r.Renders[0].Status);
    ok = ok && r.Identical && r.Renders[0].Status == 0;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return RunChild(argv, argc);
  bool quick = false;
  fs::path directory = LUMIVEX_BENCH_SCENES;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") quick = true;
    else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "usage: lumivex_bench [--quick] [DIRECTORY]\n");
      return 2;
    } else directory = argument;
  }
  return RunBenchmark(directory, quick);
}
