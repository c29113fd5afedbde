// Lumivex: image lines traced on several threads and handed over in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "geometry/statistics.h"

namespace lumivex {

struct Camera;
class StepTeam;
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

  LinePipeline(const Camera& view, std::uint16_t picture_width, std::uint16_t picture_height, unsigned thread_count);
  ~LinePipeline();
  LinePipeline(const LinePipeline&) = delete;
  LinePipeline& operator=(const LinePipeline&) = delete;

  /// Starts the workers ahead of Run, so that they come up while the caller
  /// still builds what they will search; they wait for Run. Where the host
  /// has no thread or memory to spare now, Run starts them itself, as it
  /// does when this is not called. With a team, each worker is lent to it
  /// first, until it is released: the team must be released before Run.
  void StartWorkers(StepTeam* lendTo = nullptr);

  /// Runs to the last line. A fatal condition met while tracing line y is
  /// raised when line y's turn comes, after every line above it was consumed.
  /// The workers are joined when it returns.
  void Run(const Tracer& tracer, const Consumer& consume);

  /// How many workers a picture of this size is traced on, given `threads`:
  /// 1 means on the calling thread alone.
  static unsigned WorkersFor(std::uint16_t width, std::uint16_t height, unsigned threads);

  struct Crew;  // the window of lines in flight and the threads that fill it

 private:
  void RunOnThisThread(const Tracer& tracer, const Consumer& consume);
  void RunOnWorkers(Crew& crew, const Tracer& tracer, const Consumer& consume);
  std::unique_ptr<Crew> MakeCrew(StepTeam* lendTo = nullptr);

  const Camera& camera;
  std::uint16_t width;
  std::uint16_t height;
  unsigned threads;
  std::unique_ptr<Crew> started;  // by StartWorkers, for Run
};

}  // namespace lumivex
