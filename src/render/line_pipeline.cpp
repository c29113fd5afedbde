// Lumivex: image lines traced on several threads and handed over in order.
#include "render/line_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "platform/memory_pool.h"
#include "platform/step_team.h"
#include "platform/thread_team.h"
#include "render/pixel_loop.h"

namespace lumivex {
namespace {

struct Slot {
  std::uint8_t* bytes = nullptr;  // the line's pixels, in the window's block
  LineResult result;
  std::exception_ptr error;
  std::uint32_t line = 0;
  std::uint32_t piecesDone = 0;  // of a line traced in pieces
  bool ready = false;
};

// What a worker traces at once: lines [first, first + count) whole, or of a
// long line (count 1) only its pixels [x0, x1).
struct Piece {
  std::uint32_t first = 0, count = 0;
  std::uint16_t x0 = 0, x1 = 0;
  const Tracer* tracer = nullptr;  // what the picture is traced with
};

// The lines in flight: workers take the next batch of lines while it falls
// inside the window above the first line not yet consumed, and the consumer
// takes the finished lines in order. Lines are handed over in batches, with
// one lock and at most one wake-up each way per batch, so that the hand-over
// stays small against the work of the lines even when a line is one pixel.
class LineWindow {
 public:
  LineWindow(size_t lines, std::uint32_t lines_per_batch, std::uint32_t pieces_per_line, std::uint16_t line_width,
             std::uint32_t line_count)
      : slots(lines),
        // One block, left as it comes: a slot's line is written whole before it is read, and the
        // pages are first touched by the workers that trace into them, not by the caller.
        pixels(new std::uint8_t[lines * 3 * static_cast<size_t>(line_width)]),
        batch(lines_per_batch),
        pieces(pieces_per_line),
        width(line_width),
        height(line_count) {
    for (size_t i = 0; i < lines; ++i) {
      slots[i].bytes = pixels.get() + i * 3 * static_cast<size_t>(line_width);
      slots[i].result.Bytes = slots[i].bytes;
    }
  }

  /// Lets the workers take lines, to be traced with `shading`.
  void Open(const Tracer& shading) {
    {
      std::lock_guard guard(lock);
      tracer = &shading;
    }
    slotFree.notify_all();
  }

  /// The next piece for a worker, or false when there is none (or all stop).
  /// Until the window is open, the workers wait.
  bool Take(Piece& piece) {
    std::unique_lock guard(lock);
    const auto fits = [&] { return next + std::min(batch, height - next) <= consumed + slots.size(); };
    while (!stop && (tracer == nullptr || (next < height && !fits()))) {
      ++workersWaiting;
      slotFree.wait(guard);
      --workersWaiting;
    }
    if (stop || next >= height) return false;
    piece.tracer = tracer;
    piece.first = next;
    if (pieces == 1) {
      piece.count = std::min(batch, height - next);
      piece.x0 = 0;
      piece.x1 = width;
      next += piece.count;
      return true;
    }
    piece.count = 1;
    piece.x0 = static_cast<std::uint16_t>(std::uint32_t{width} * nextPiece / pieces);
    piece.x1 = static_cast<std::uint16_t>(std::uint32_t{width} * (nextPiece + 1) / pieces);
    if (nextPiece == 0) {  // the line's slot is free: no piece of it is traced yet
      Slot& slot = SlotOf(next);
      slot.result.Stats = Statistics{};
      slot.result.Finite = true;
      slot.error = nullptr;
      slot.piecesDone = 0;
    }
    if (++nextPiece == pieces) {
      nextPiece = 0;
      ++next;
    }
    return true;
  }

  /// Adds a traced piece of line y to its slot; the line is done with its last piece.
  void FinishedPiece(std::uint32_t y, const LineResult& traced, const std::exception_ptr& error) {
    bool wake = false;
    {
      const std::lock_guard guard(lock);
      Slot& slot = SlotOf(y);
      // The counters are whole numbers far below 2^53, so their sums are
      // exact, in whatever order the pieces come.
      slot.result.Stats.Accumulate(traced.Stats);
      slot.result.Finite = slot.result.Finite && traced.Finite;
      if (error && !slot.error) slot.error = error;
      if (++slot.piecesDone == pieces) {
        slot.line = y;
        slot.ready = true;
        wake = consumerWaiting && awaited == y;
      }
    }
    if (wake) lineDone.notify_one();
  }

  Slot& SlotOf(std::uint32_t y) { return slots[y % slots.size()]; }

  void Finished(std::uint32_t first, std::uint32_t count) {
    bool wake;
    {
      std::lock_guard guard(lock);
      for (std::uint32_t y = first; y < first + count; ++y) {
        SlotOf(y).line = y;
        SlotOf(y).ready = true;
      }
      wake = consumerWaiting && first <= awaited && awaited < first + count;
    }
    if (wake) lineDone.notify_one();
  }

  /// Waits until line y is done; returns how many lines from y on are done.
  std::uint32_t Await(std::uint32_t y) {
    std::unique_lock guard(lock);
    const auto done = [&](std::uint32_t line) { return SlotOf(line).ready && SlotOf(line).line == line; };
    awaited = y;
    consumerWaiting = true;
    lineDone.wait(guard, [&] { return done(y); });
    consumerWaiting = false;
    std::uint32_t count = 1;
    while (y + count < height && count < slots.size() && done(y + count)) ++count;
    return count;
  }

  /// Gives the slots of lines [first, first + count) back for the lines one
  /// window below.
  void Consumed(std::uint32_t first, std::uint32_t count) {
    bool wake;
    {
      std::lock_guard guard(lock);
      for (std::uint32_t y = first; y < first + count; ++y) SlotOf(y).ready = false;
      consumed += count;
      wake = workersWaiting > 0;
    }
    if (wake) slotFree.notify_all();
  }

  void Stop() {
    {
      std::lock_guard guard(lock);
      stop = true;
    }
    slotFree.notify_all();
  }

 private:
  std::mutex lock;
  std::condition_variable lineDone;
  std::condition_variable slotFree;
  std::vector<Slot> slots;
  std::unique_ptr<std::uint8_t[]> pixels;
  const Tracer* tracer = nullptr;  // none until the window is open
  std::uint32_t batch;
  std::uint32_t pieces;  // a line is traced in this many pieces (then batch is 1)
  std::uint16_t width;
  std::uint32_t height;
  std::uint32_t next = 0;       // the next line a worker takes
  std::uint32_t nextPiece = 0;  // of it
  std::uint32_t consumed = 0;   // lines handed to the consumer
  std::uint32_t awaited = 0;    // the line the consumer waits for
  bool consumerWaiting = false;
  unsigned workersWaiting = 0;
  bool stop = false;
};

// The worker threads; they are stopped and joined however the run ends.
class Workers {
 public:
  Workers(LineWindow& lines, unsigned count, std::function<void()> work) : window(lines) {
    team.Start(count, std::move(work));
  }
  ~Workers() {
    window.Stop();
    team.Join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool Empty() const { return team.Empty(); }

 private:
  LineWindow& window;
  ThreadTeam team;
};

void TraceInto(const Camera& camera, const Tracer& tracer, std::uint16_t y, const Piece& piece, std::uint16_t width,
               std::uint16_t height, MemoryPool& pool, std::uint8_t* bytes, LineResult& result) {
  result.Stats = Statistics{};
  TraceContext context{result.Stats, pool};
  const MemoryPool::Mark mark = pool.Current();
  result.Finite = RenderPixels(camera, tracer, y, piece.x0, piece.x1, width, height, bytes, context);
  pool.Release(mark);
}

// TraceInto, with what it raises returned rather than thrown; the pool is
// given back whole then, as no hit of the trace is wanted any more.
std::exception_ptr TraceKeepingError(const Camera& camera, const Tracer& tracer, std::uint32_t y, const Piece& piece,
                                     std::uint16_t width, std::uint16_t height, MemoryPool& pool, std::uint8_t* bytes,
                                     LineResult& result) {
  try {
    TraceInto(camera, tracer, static_cast<std::uint16_t>(y), piece, width, height, pool, bytes, result);
    return nullptr;
  } catch (...) {
    pool.Release(MemoryPool::Mark{0, 0});
    return std::current_exception();
  }
}

// A batch has at least BatchPixels pixels, so that handing it over costs
// little against tracing it.
constexpr std::uint32_t BatchPixels = 256;

std::uint32_t LinesPerBatch(std::uint16_t width) {
  return std::max<std::uint32_t>(1, (BatchPixels + width - 1) / width);
}
std::uint32_t PiecesPerLine(std::uint16_t width) { return std::max<std::uint32_t>(1, width / BatchPixels); }

}  // namespace

unsigned LinePipeline::WorkersFor(std::uint16_t width, std::uint16_t height, unsigned threads) {
  if (threads <= 1 || height <= 1) return 1;
  // No more workers than there are batches and pieces to hand out: a thread
  // started for no work costs more than a small picture's tracing.
  const std::uint32_t batch = LinesPerBatch(width);
  const std::uint32_t units = PiecesPerLine(width) > 1 ? std::uint32_t{height} * PiecesPerLine(width)
                                                       : (std::uint32_t{height} + batch - 1) / batch;
  return std::min<unsigned>(threads, units);
}

struct LinePipeline::Crew {
  Crew(const Camera& view, std::uint16_t picture_width, std::uint16_t picture_height, unsigned count, StepTeam* lendTo)
      : camera(view),
        width(picture_width),
        height(picture_height),
        pieces(PiecesPerLine(picture_width)),
        window(Window(count, picture_width, picture_height)),
        workers(window, count, [this, lendTo] {
          if (lendTo != nullptr) lendTo->Lend();
          Work();
        }) {}

  // Lines differ widely in cost (sky above, shapes below), and a window of
  // many lines (at least four batches) per worker keeps the workers busy
  // while one slow line is awaited. The window does not grow with the
  // height: memory stays flat in it. A line of at least two batches is
  // traced in pieces of a batch or more, so that the last lines, awaited
  // while the other workers have nothing left, are shared among workers too.
  static LineWindow Window(unsigned count, std::uint16_t width, std::uint16_t height) {
    const std::uint32_t batch = LinesPerBatch(width);
    return {static_cast<size_t>(count) * std::max<std::uint32_t>(16, 4 * batch), batch, PiecesPerLine(width), width,
            height};
  }

  void Work();

  const Camera& camera;
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t pieces;
  LineWindow window;
  Workers workers;  // last: started when the rest is in place, joined first
};

void LinePipeline::Crew::Work() {
  MemoryPool pool;
  LineResult traced;
  Piece piece;
  while (window.Take(piece)) {
    const Tracer& tracer = *piece.tracer;
    if (piece.count == 1 && pieces > 1) {
      const std::exception_ptr error = TraceKeepingError(camera, tracer, piece.first, piece, width, height, pool,
                                                         window.SlotOf(piece.first).bytes, traced);
      window.FinishedPiece(piece.first, traced, error);
      continue;
    }
    bool failed = false;
    for (std::uint32_t y = piece.first; y < piece.first + piece.count; ++y) {
      Slot& slot = window.SlotOf(y);
      slot.error = nullptr;
      if (failed) continue;  // never consumed: the run ends at the failed line
      slot.error = TraceKeepingError(camera, tracer, y, piece, width, height, pool, slot.bytes, slot.result);
      failed = slot.error != nullptr;
    }
    window.Finished(piece.first, piece.count);
  }
}

LinePipeline::LinePipeline(const Camera& view, std::uint16_t picture_width, std::uint16_t picture_height,
                           unsigned thread_count)
    : camera(view), width(picture_width), height(picture_height), threads(thread_count) {}

LinePipeline::~LinePipeline() = default;

std::unique_ptr<LinePipeline::Crew> LinePipeline::MakeCrew(StepTeam* lendTo) {
  return std::make_unique<Crew>(camera, width, height, WorkersFor(width, height, threads), lendTo);
}

void LinePipeline::StartWorkers(StepTeam* lendTo) {
  if (started || WorkersFor(width, height, threads) <= 1) return;
  if (lendTo != nullptr) lendTo->ExpectLenders(WorkersFor(width, height, threads));
  try {
    started = MakeCrew(lendTo);
  } catch (const std::bad_alloc&) {
    return;  // Run tries again, and meets what it meets there
  }
  if (started->workers.Empty()) started.reset();
}

void LinePipeline::Run(const Tracer& tracer, const Consumer& consume) {
  // The workers are joined when this returns, however it ends.
  const std::unique_ptr<Crew> crew = std::move(started);
  if (crew) return RunOnWorkers(*crew, tracer, consume);
  if (WorkersFor(width, height, threads) <= 1) return RunOnThisThread(tracer, consume);
  const std::unique_ptr<Crew> late = MakeCrew();
  RunOnWorkers(*late, tracer, consume);
}

void LinePipeline::RunOnThisThread(const Tracer& tracer, const Consumer& consume) {
  MemoryPool pool;
  std::vector<std::uint8_t> bytes(3 * static_cast<size_t>(width));
  LineResult result;
  result.Bytes = bytes.data();
  const Piece whole{0, 1, 0, width, &tracer};
  for (std::uint32_t y = 0; y < height; ++y) {
    TraceInto(camera, tracer, static_cast<std::uint16_t>(y), whole, width, height, pool, bytes.data(), result);
    consume(static_cast<std::uint16_t>(y), result);
  }
}

void LinePipeline::RunOnWorkers(Crew& crew, const Tracer& tracer, const Consumer& consume) {
  if (crew.workers.Empty()) return RunOnThisThread(tracer, consume);
  LineWindow& window = crew.window;
  window.Open(tracer);
  for (std::uint32_t y = 0; y < height;) {
    const std::uint32_t count = window.Await(y);
    for (std::uint32_t line = y; line < y + count; ++line) {
      const Slot& slot = window.SlotOf(line);
      if (slot.error) std::rethrow_exception(slot.error);
      consume(static_cast<std::uint16_t>(line), slot.result);
    }
    window.Consumed(y, count);
    y += count;
  }
}

}  // namespace lumivex
