// Lumivex render front end: one call of lumivex-render.
#include "cli/render_front_end.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "cli/exit_codes.h"
#include "cli/picture.h"
#include "cli/progress_line.h"
#include "cli/render_request.h"
#include "cli/scene_error_report.h"
#include "cli/scene_watch.h"
#include "cli/stats_report.h"
#include "cli/temporary_files.h"
#include "cli/terminal_preview.h"
#include "driver/program.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/host_output.h"
#include "platform/memory_policy.h"
#include "render/renderer.h"
#include "scene/parser.h"
#include "scene/scene_error.h"
#include "world/scene_state.h"

#ifdef _WIN32
#include <io.h>
// Carries one command line through to finished pictures and an exit status. JobsFor pairs each
// scene with a target, and a SceneRenderer runs each job: it parses the scene, renders it into a
// temporary TGA, and hands that to Deliver, which renames it or encodes it anew. A Failure means
// the message is already printed and only the status is left to return; Run turns it, and the
// parser's and renderer's errors, into a status, so the next scene still gets its turn. Watch mode
// repeats one job instead. Messages go to standard error, which keeps standard output free for a
// picture.
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace lumivex::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* Name = "lumivex-render";
constexpr const char* StandardInput = "<stdin>";

void Say(int fd, const std::string& text) { WriteAll(fd, text.data(), text.size()); }
void Error(const std::string& text) { Say(2, text); }

// A failure that ends one scene's render: its status and what was printed.
struct Failure {
  int Status;
};

// Prints before it throws, so whoever catches the Failure must not report it again.
[[noreturn]] void SystemFailure(const std::string& text) {
  Error(std::string(Name) + ": error: " + text + "\n");
  throw Failure{RenderSystemError};
}

// One scene to render and where its picture goes.
struct SceneJob {
  std::string Scene;   ///< as given; "-" for standard input
  std::string Target;  ///< "-" for standard output
  PictureFormat Format = PictureFormat::Png;
};

// What one render gave, for the watch mode's status line.
struct Outcome {
  // Filled in only after the picture is delivered; after a failed render these values stay zero.
  double Seconds = 0;
  double Rays = 0;
  std::uint16_t Width = 0, Height = 0;
};

std::string FolderOf(const std::string& path) {
  // A bare name such as ball.png has no parent path and belongs to the current folder.
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// Gives the base for picture and temporary names: scenes/ball.scn becomes ball, and a path without
// a file name, such as scenes/, falls back to scene.
std::string StemOf(const std::string& scene) {
  if (scene == "-") return "stdin";
  const std::string stem = fs::path(scene).stem().string();
  return stem.empty() ? "scene" : stem;
}

// Standard input, read whole into a file that the parser reads like any scene.
std::unique_ptr<TemporaryFile> SceneFromStandardInput() {
  std::unique_ptr<TemporaryFile> copy;
  try {
    copy = std::make_unique<TemporaryFile>(TemporaryName(fs::temp_directory_path().string(), "stdin", ".scn"));
  } catch (const std::exception& error) {
    SystemFailure(std::string("cannot keep standard input: ") + error.what());
  }
  OutputFile file;
  if (const int error = file.Create(copy->Path()); error != 0)
    SystemFailure("cannot keep standard input: " + std::string(std::strerror(error)));
  char buffer[1 << 16];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (n > 0 && !file.Write(buffer, n)) SystemFailure("cannot keep standard input: the write failed");
    // fread returns less than asked only at the end of input or on an error; the ferror test after
    // the loop tells the two apart.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(stdin) != 0) SystemFailure("cannot read standard input");
  if (!file.Close()) SystemFailure("cannot keep standard input: the write failed");
  return copy;
}

// Messages use the shown name, because the path itself may be the temporary copy of standard
// input.
void CheckSceneReadable(const std::string& scene, const std::string& shown) {
  std::error_code error;
  // Tested before opening, since on some systems fopen succeeds on a folder and only a later read
  // fails.
  if (fs::is_directory(scene, error)) {
    Error(shown + ": error: IO Error opening input file: it is a folder\n");
    throw Failure{RenderSystemError};
  }
  std::FILE* file = std::fopen(scene.c_str(), "rb");
  if (file == nullptr) {
    Error(shown + ": error: IO Error opening input file: " + std::strerror(errno) + "\n");
    throw Failure{RenderSystemError};
  }
  std::fclose(file);
}

void WriteBytes(const std::string& target, const std::vector<std::uint8_t>& bytes) {
  if (target == "-") {
    if (!WriteAll(1, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
      SystemFailure("cannot write the picture to standard output");
    return;
  }
  std::unique_ptr<TemporaryFile> part;
  try {
    // The bytes go to a separate file in the target's own folder, and take the target's name only
    // once complete. A failed write therefore leaves an earlier picture as it was, and the rename
    // stays within one folder.
    part = std::make_unique<TemporaryFile>(TemporaryName(FolderOf(target), StemOf(target), ".part"));
  } catch (const std::system_error& error) {
    SystemFailure("cannot write " + target + ": " + error.code().message());
  }
  OutputFile file;
  if (const int error = file.Create(part->Path()); error != 0)
    SystemFailure("cannot write " + target + ": " + std::strerror(error));
  const bool written = file.Write(bytes.data(), bytes.size());
  // Close comes first in the condition so that it runs even when the write has failed.
  if (!file.Close() || !written) SystemFailure("cannot write " + target + ": the disk is full or the file too large");
  try {
    part->RenameTo(target);
  } catch (const std::system_error& error) {
    SystemFailure("cannot write " + target + ": " + error.code().message());
  }
}

// The error of a fatal condition met while rendering, as this program reports it.
int ReportFatal(const FatalError& error, const std::string& shown, const std::string& target) {
  // Trailing line ends are removed because the text is put inside a longer message, in some cases
  // in parentheses.
  std::string text = error.Text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (error.Status == ExitUsage) {  // the scene's own failure: a scan, a statement, its rendering
    Error(shown + ": error: " + text + "\n");
    return RenderSceneError;
  }
  // Any status other than these two is reported as a failure to write the picture.
  if (error.Status == ExitOutOfMemory) Error(shown + ": error: out of memory (" + text + ")\n");
  else if (error.Status == ExitDiskRead) Error(shown + ": error: cannot read the scene (" + text + ")\n");
  else Error(std::string(Name) + ": error: cannot write the picture " + target + " (" + text + ")\n");
  return RenderSystemError;
}

// Runs one job. It keeps references to the request and the job, so both must outlive it.
class SceneRenderer {
 public:
  SceneRenderer(const RenderRequest& asked, const SceneJob& scene_job) : request(asked), job(scene_job) {}

  // The inner try handles errors that still need a message; the outer one takes a Failure, which
  // has printed its own and passes the inner handlers untouched.
  int Run(Outcome& outcome) {
    const std::string shown = job.Scene == "-" ? StandardInput : job.Scene;
    try {
      // Declared outside the inner try so that the copy of standard input still exists when the
      // error report reads the faulty line from it.
      std::unique_ptr<TemporaryFile> input;
      if (job.Scene == "-") input = SceneFromStandardInput();
      const std::string scenePath = input ? input->Path() : job.Scene;
      CheckSceneReadable(scenePath, shown);
      sourcePath = scenePath;
      try {
        Render(scenePath, shown, outcome);
      } catch (const SceneError& error) {
        Error(SceneErrorReport(error.Place, SourceLine(sourcePath, error.Place.Line)));
        return RenderSceneError;
      } catch (const FatalError& error) {
        return ReportFatal(error, shown, job.Target);
      } catch (const std::bad_alloc&) {
        Error(shown + ": error: out of memory\n");
        return RenderSystemError;
      }
      return RenderDone;
    } catch (const Failure& failure) {
      return failure.Status;
    }
  }

 private:
  void Render(const std::string& scenePath, const std::string& shown, Outcome& outcome) {
    // A picture bound for a file is rendered in the target's folder, so that a TGA can be
    // delivered by a mere rename.
    const std::string folder = job.Target == "-" ? fs::temp_directory_path().string() : FolderOf(job.Target);
    std::unique_ptr<TemporaryFile> tga;
    try {
      tga = std::make_unique<TemporaryFile>(
          TemporaryName(folder, StemOf(job.Target == "-" ? job.Scene : job.Target), ".tga"));
    } catch (const std::system_error& error) {
      SystemFailure("cannot write a picture in " + folder + ": " + error.code().message());
    }
    const auto start = std::chrono::steady_clock::now();
    // The scene goes before its temporary file, so that the file is closed
    // when it is renamed or removed.
    auto scene = std::make_unique<SceneState>();
    // The scene carries the name the user knows, such as <stdin>, while the parser is given the
    // real path separately.
    scene->InputName = shown;
    scene->OutputName = tga->Path();
    scene->ShowProgress = false;
    // Set before the parse, because a size from the command line overrides the scene's resolution
    // statement.
    scene->Image->Width = request.Width;
    scene->Image->Height = request.Height;
    Console parserLines;  // "Succesfully parsed ..." is the classic screen's, kept in memory
    // One thread scans the text, so that every error knows its column; the
    // tokens, and so the scene, are the same on any number.
    ParseSceneFile(*scene, parserLines, scenePath, 1);
    try {
      // Made after the parse, when the height is known. Leaving the try block destroys it, also on
      // an exception, so the line is erased before a handler prints its message.
      ProgressLine progress(!request.Quiet && isatty(2) == 1, scene->Image->Height);
      lumivex::Render(*scene, RenderOptions{Engine::Fast, request.Threads},
                      [&](std::uint16_t) { progress.LineDone(); });
    } catch (const FatalError& error) {
      // The renderer finds a scene without a picture file where lumivex
      // does, after the viewpoint's own checks: it is the scene's fault.
      if (error.Status != ExitFileNotOpen || scene->Image->IsOpen) throw;
      Error(shown + ": error: " + error.Text + shown + ": note: the scene has no resolution statement\n");
      throw Failure{RenderSceneError};
    }
    // Size and statistics are copied out here because the scene is destroyed before delivery,
    // while the reports that need them follow it.
    const std::uint16_t width = scene->Image->Width, height = scene->Image->Height;
    const Statistics stats = scene->Statistics;
    DoneWorld(*scene);
    scene.reset();
    Deliver(*tga);
    // The time covers parsing, rendering and delivery. A failed delivery throws before this point,
    // so it prints no statistics.
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.Rays = stats.Rays;
    outcome.Width = width;
    outcome.Height = height;
    if (request.Stats == StatsFormat::Text) Error(StatsText(shown, width, height, stats));
    if (request.Stats == StatsFormat::Json) Error(StatsJson(shown, width, height, outcome.Seconds, stats));
  }

  // The finished TGA to its target, in the format asked for.
  void Deliver(TemporaryFile& tga) {
    // A TGA going to a file without a preview is only renamed, so reading it back would be wasted
    // work.
    const bool needPicture = job.Format != PictureFormat::Tga || job.Target == "-" || request.Show;
    Picture picture;
    if (needPicture && !ReadRenderedTga(tga.Path(), picture))
      SystemFailure("cannot read back the picture " + tga.Path());
    if (job.Format == PictureFormat::Tga && job.Target != "-") {
      try {
        // A preview still works after the rename, as its pixels were read into memory above.
        tga.RenameTo(job.Target);
      } catch (const std::system_error& error) {
        SystemFailure("cannot write " + job.Target + ": " + error.code().message());
      }
    } else {
      std::vector<std::uint8_t> bytes;
      if (job.Format == PictureFormat::Png) bytes = EncodePng(picture);
      else if (job.Format == PictureFormat::Ppm) bytes = EncodePpm(picture);
      else bytes.assign(picture.Bgr.begin(), picture.Bgr.end());
      if (job.Format == PictureFormat::Tga) {  // to standard output: the header, then the lines
        const auto header = TgaImage::Header(picture.Width, picture.Height);
        bytes.insert(bytes.begin(), header.begin(), header.end());
      }
      // An encoder that returns no bytes has failed; stopping here keeps an empty file from
      // replacing the target.
      if (bytes.empty()) SystemFailure("cannot encode the picture");
      WriteBytes(job.Target, bytes);
    }
    if (request.Show) {
      // When the picture itself takes standard output, the preview moves to standard error so that
      // the two do not mix.
      const int fd = job.Target == "-" ? 2 : 1;
      Say(fd, HalfBlockPreview(picture, isatty(fd) == 1 ? TerminalColumns(fd) : 80));
    }
  }

  const RenderRequest& request;
  const SceneJob& job;
  // The file from which an error report quotes the faulty line; set before parsing starts.
  std::string sourcePath;
};

std::string ClockTime() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
  return text;
}

// Settles every target before any rendering, so a usage error in the last scene stops the run
// before the first one starts. With an existing folder out, a.scn goes to out/a.png; with no
// output named, to a.png in the current folder.
std::vector<SceneJob> JobsFor(const RenderRequest& request) {
  std::error_code error;
  const bool intoFolder = !request.Output.empty() && request.Output != "-" && fs::is_directory(request.Output, error);
  if (request.Scenes.size() > 1 && !request.Output.empty() && !intoFolder)
    throw UsageError("-o names one picture: give one scene, or an existing folder");
  std::vector<SceneJob> jobs;
  for (const std::string& scene : request.Scenes) {
    SceneJob job{scene, request.Output, PictureFormat::Png};
    job.Format = request.Format.value_or(PictureFormat::Png);
    if (request.Output.empty() || intoFolder) {
      const std::string name = StemOf(scene) + ExtensionOf(job.Format);
      job.Target = intoFolder ? (fs::path(request.Output) / name).string() : name;
    } else if (!request.Format && request.Output != "-") {
      // The name's ending decides only when no format was asked for; standard output has no name
      // and stays PNG.
      const std::optional<PictureFormat> format = FormatOfName(request.Output);
      if (!format)
        throw UsageError("cannot tell the format of " + request.Output + " (.png, .tga or .ppm, or --format)");
      job.Format = *format;
    }
    // Checked on the final target, so it also covers names derived from the scene's own.
    if (scene != "-" && job.Target != "-" && SameFile(scene, job.Target))
      throw UsageError("the picture " + job.Target + " would overwrite the scene file " + scene);
    jobs.push_back(job);
  }
  return jobs;
}

int Watch(const RenderRequest& request, const SceneJob& job) {
  for (;;) {
    // Made anew before each render, not after it: a watch made afterwards could not know of an
    // edit saved while the render ran.
    SceneWatch watch(job.Scene);
    Outcome outcome;
    const int status = SceneRenderer(request, job).Run(outcome);
    if (status == RenderDone) {
      char text[256];
      std::snprintf(text, sizeof text, "%ux%u in %.2f s, %.0f rays", outcome.Width, outcome.Height, outcome.Seconds,
                    outcome.Rays);
      Error("[" + ClockTime() + "] " + job.Scene + ": rendered " + text + " -> " + job.Target + "\n");
    } else {
      Error("[" + ClockTime() + "] " + job.Scene + ": failed; waiting for the next change\n");
    }
    watch.Wait();
  }
}

}  // namespace

// Help, version and usage errors return before the memory set-up and before any scene is touched.
int RunRenderFrontEnd(const std::vector<std::string>& arguments) {
  RenderRequest request;
  std::vector<SceneJob> jobs;
  try {
    request = ReadRenderRequest(arguments);
    if (request.Help) {
      Say(1, RenderHelpText());
      return RenderDone;
    }
    if (request.Version) {
      Say(1, std::string(Name) + " " + ProgramVersion + "\n");
      return RenderDone;
    }
    jobs = JobsFor(request);
  } catch (const UsageError& error) {
    Error(std::string(Name) + ": " + error.what() + "\n");
    return RenderUsage;
  }
  KeepFreedMemory();
  KeepMemoryReserve();
  int worst = RenderDone;
  // Watches the first job only; its loop has no normal way out.
  if (request.Watch) return Watch(request, jobs.front());
  for (const SceneJob& job : jobs) {
    Outcome outcome;
    // Larger statuses are the graver ones, so the maximum serves as the result: scenes ending in
    // 0, 3 and 2 give 3.
    worst = std::max(worst, SceneRenderer(request, job).Run(outcome));
  }
  DropMemoryReserve();
  return worst;
}

}  // namespace lumivex::cli
