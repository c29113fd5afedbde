// Lumivex: the browser module. A page runs it in several Web Workers; each
// reads the whole scene as the command line does and traces every line of
// its share (lines offset, offset + stride, ...), handing each finished
// line to the page. What the lines counted is summed by the page, which
// asks one module for the final report. The console's bytes go to a file
// of the module's own file system, which the worker reads back whole.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"
#include "driver/screens.h"
#include "index/accelerated_objects.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/memory_policy.h"
#include "platform/memory_pool.h"
#include "render/camera.h"
#include "render/pixel_loop.h"
#include "render/renderer.h"
#include "render/tracer.h"
#include "scene/parser.h"
#include "world/scene_state.h"

namespace {

// Hands line y (3 bytes a pixel: blue, green, red) to the worker's script.
EM_JS(void, HandLineToPage, (int y, const std::uint8_t* bytes, int length),
      { Module.onLine(y, HEAPU8.slice(bytes, bytes + length)); });

// Tells the page the picture's size once the scene is read, before any line.
EM_JS(void, HandSizeToPage, (int width, int height), { Module.onPicture(width, height); });

constexpr const char* ConsoleFile = "/console.txt";

// What the last run of this module knew of its picture, for the report.
struct LastRun {
  std::string InputName;
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  int FailedLine = -1;                                // the line whose trace ended the run, -1 for none
  double Counted[std::size(lumivex::Counters)] = {};  // the share's counters
};
LastRun last;

// The console's text of one call goes to ConsoleFile alone.
class ConsoleToFile {
 public:
  ConsoleToFile() : descriptor(open(ConsoleFile, O_WRONLY | O_CREAT | O_TRUNC, 0644)), console(descriptor) {}
  ~ConsoleToFile() {
    console.Flush();
    if (descriptor >= 0) close(descriptor);
  }
  ConsoleToFile(const ConsoleToFile&) = delete;
  ConsoleToFile& operator=(const ConsoleToFile&) = delete;
  lumivex::Console& Get() { return console; }

 private:
  int descriptor;
  lumivex::Console console;
};

// Prints the fatal condition's text; the exit status is its own, or the
// console's failure if the text cannot be written.
int Report(lumivex::Console& console, const lumivex::FatalError& error) {
  try {
    console.Write(error.Text);
    console.Flush();
  } catch (const lumivex::FatalError& failure) {
    return failure.Status;
  }
  return error.Status;
}

std::vector<std::string> SplitArguments(const std::string& joined) {
  std::vector<std::string> arguments;
  std::istringstream lines(joined);
  for (std::string argument; std::getline(lines, argument);) arguments.push_back(argument);
  return arguments;
}

// The lines offset, offset + stride, ... of the picture, traced with the
// command line's engine and handed over one by one.
void TraceShare(lumivex::SceneState& scene, unsigned offset, unsigned stride) {
  using namespace lumivex;
  Camera camera = SetUpCamera(Viewpoint{scene.From, scene.At, scene.Up, scene.HalfAngle, scene.Aspect});
  scene.HorizontalScale = camera.HorizontalScale;
  scene.VerticalScale = camera.VerticalScale;
  TgaImage& image = *scene.Image;
  if (!image.IsOpen) RuntimeError(ExitFileNotOpen, "TgaImage.WriteLine");
  const auto index = AllocateOrFail("AcceleratedObjects.Build",
                                    [&] { return std::make_unique<AcceleratedObjects>(scene.ObjectList); });
  Shape& objects = index->Worthwhile() ? static_cast<Shape&>(*index) : scene.ObjectList;
  const Tracer tracer(objects, scene.LightList, scene.Background);
  try {
    SetUpColumns(camera, image.Width);
    MemoryPool pool;
    std::vector<std::uint8_t> bytes(3 * static_cast<size_t>(image.Width));
    for (unsigned y = offset; y < image.Height; y += stride) {
      Statistics counted;
      TraceContext context{counted, pool};
      const MemoryPool::Mark mark = pool.Current();
      const bool finite = RenderPixels(camera, tracer, static_cast<std::uint16_t>(y), 0, image.Width, image.Width,
                                       image.Height, bytes.data(), context);
      pool.Release(mark);
      if (!finite) {
        last.FailedLine = static_cast<int>(y);
        FailWithLine("Error in rendering: arithmetic overflow in line " + std::to_string(y));
      }
      scene.Statistics.Accumulate(counted);
      HandLineToPage(static_cast<int>(y), bytes.data(), static_cast<int>(bytes.size()));
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory("RenderPixels");
  }
}

}  // namespace

extern "C" {

/// Runs the command line (its arguments one a line) on the scene files of
/// the module's file system, tracing lines offset, offset + stride, ...;
/// returns the exit status. The console's text is in /console.txt.
EMSCRIPTEN_KEEPALIVE int lumivex_render_share(const char* arguments, int offset, int stride) {
  using namespace lumivex;
  last = LastRun{};
  ConsoleToFile output;
  Console& console = output.Get();
  KeepMemoryReserve();
  int status = ExitSuccess;
  try {
    auto scene = AllocateOrFail("InitWorld", [] { return std::make_unique<SceneState>(); });
    InitWorld(*scene, console);
    ReadCommandLine(*scene, SplitArguments(arguments));
    scene->AntialiasMode = AntialiasMode::None;
    ParseSceneFile(*scene, console, scene->InputName, 1);
    last.InputName = scene->InputName;
    last.Width = scene->Image->Width;
    last.Height = scene->Image->Height;
    HandSizeToPage(last.Width, last.Height);
    TraceShare(*scene, static_cast<unsigned>(offset), static_cast<unsigned>(stride));
    for (size_t k = 0; k < std::size(Counters); ++k) last.Counted[k] = scene->Statistics.*Counters[k].Member;
    DoneWorld(*scene);
    console.Flush();
  } catch (const FatalError& error) {
    status = Report(console, error);
  } catch (const std::bad_alloc&) {
    try {
      OutOfMemory("Lumivex");
    } catch (const FatalError& error) {
      status = Report(console, error);
    }
  }
  DropMemoryReserve();
  return status;
}

/// The line whose trace failed in the last run, or -1.
EMSCRIPTEN_KEEPALIVE int lumivex_failed_line() { return last.FailedLine; }

/// The picture's size in the last run (width in the low 16 bits).
EMSCRIPTEN_KEEPALIVE int lumivex_picture_size() { return last.Width | (last.Height << 16); }

/// The twelve counters of the last run's share, in the order of Statistics.
EMSCRIPTEN_KEEPALIVE const double* lumivex_share_counters() { return last.Counted; }

/// Writes the final report for the last run's picture with the given
/// counters (twelve, summed over every share) into /console.txt.
EMSCRIPTEN_KEEPALIVE int lumivex_final_report(const double* counters) {
  using namespace lumivex;
  Statistics total;
  for (size_t k = 0; k < std::size(Counters); ++k) total.*Counters[k].Member = counters[k];
  ConsoleToFile output;
  try {
    ShowFinalReport(output.Get(), last.InputName, last.Width, last.Height, total);
    output.Get().Flush();
  } catch (const FatalError& error) {
    return error.Status;
  }
  return ExitSuccess;
}

}  // extern "C"
