// Lumivex: image lines traced on several threads and handed over in order.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/statistics.h"

namespace lumivex {

struct Camera;
class Tracer;

/// One finished line: its pixels and what tracing it counted.
struct LineResult {
  const std::uint8_t* Bytes = nullptr;
  Statistics Stats;
  bool Finite = true;  ///< false: a pixel was not a finite number and the line is unfinished
};

/// Traces the lines of a picture on `threads` threads. Each line is handed to
/// the consumer on the calling thread, in order, as soon as it and every
/// line above it are done; only a bounded window of lines is in flight.
class LinePipeline {
 public:
  using Consumer = std::function<void(std::uint16_t y, const LineResult& line)>;

  LinePipeline(const Camera& view, const Tracer& shading, std::uint16_t picture_width,
               std::uint16_t picture_height, unsigned thread_count)
      : camera(view),
        tracer(shading),
        width(picture_width),
        height(picture_height),
        threads(thread_count) {}

  /// Runs to the last line. A fatal condition met while tracing line y is
  /// raised when line y's turn comes, after every line above it was consumed.
  void Run(const Consumer& consume);

  /// How many workers a picture of this size is traced on, given `threads`:
  /// 1 means on the calling thread alone.
  static unsigned WorkersFor(std::uint16_t width, std::uint16_t height, unsigned threads);

 private:
  void RunOnThisThread(const Consumer& consume);
  void RunOnWorkers(const Consumer& consume, unsigned workers);

  const Camera& camera;
  const Tracer& tracer;
  std::uint16_t width;
  std::uint16_t height;
  unsigned threads;
};

}  // namespace lumivex
