// Lumivex: image lines traced on several threads and handed over in order.
#include "render/line_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/memory_pool.h"
#include "platform/processors.h"
#include "platform/signals.h"
#include "render/renderer.h"

namespace lumivex {
namespace {

struct Slot {
  std::vector<std::uint8_t> bytes;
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
      : slots(lines), batch(lines_per_batch), pieces(pieces_per_line), width(line_width), height(line_count) {
    for (Slot& slot : slots) {
      slot.bytes.resize(3 * static_cast<size_t>(line_width));
      slot.result.Bytes = slot.bytes.data();
    }
  }

  /// The next piece for a worker, or false when there is none (or all stop).
  bool Take(Piece& piece) {
    std::unique_lock guard(lock);
    const auto fits = [&] { return next + std::min(batch, height - next) <= consumed + slots.size(); };
    while (!stop && next < height && !fits()) {
      ++workersWaiting;
      slotFree.wait(guard);
      --workersWaiting;
    }
    if (stop || next >= height) return false;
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
  std::uint32_t batch;
  std::uint32_t pieces;  // a line is traced in this many pieces (then batch is 1)
  std::uint16_t width;
  std::uint32_t height;
  std::uint32_t next = 0;       // the next line a worker takes
  std::uint32_t nextPiece = 0;  // of it
  std::uint32_t consumed = 0;  // lines handed to the consumer
  std::uint32_t awaited = 0;   // the line the consumer waits for
  bool consumerWaiting = false;
  unsigned workersWaiting = 0;
  bool stop = false;
};

// The worker threads; they are stopped and joined however the run ends.
class Workers {
 public:
  Workers(LineWindow& lines, unsigned count, const std::function<void()>& work) : window(lines) {
    // Workers start with the break key held back, and keep it so.
    BreakDeferral startWithBreakBlocked;
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // as many workers as the host lets us have
      } catch (const std::bad_alloc&) {
        break;  // the workers started so far are joined however the run ends
      }
    }
  }
  ~Workers() {
    window.Stop();
    for (std::thread& t : threads) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool Empty() const { return threads.empty(); }

 private:
  LineWindow& window;
  std::vector<std::thread> threads;
};

void TraceInto(const Camera& camera, const Tracer& tracer, std::uint16_t y, const Piece& piece, std::uint16_t width,
               std::uint16_t height, MemoryPool& pool, std::uint8_t* bytes, LineResult& result) {
  result.Stats = Statistics{};
  TraceContext context{result.Stats, pool};
  const MemoryPool::Mark mark = pool.Current();
  result.Finite = RenderPixels(camera, tracer, y, piece.x0, piece.x1, width, height, bytes, context);
  pool.Release(mark);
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

void LinePipeline::Run(const Consumer& consume) {
  const unsigned workers = WorkersFor(width, height, threads);
  if (workers <= 1) return RunOnThisThread(consume);
  RunOnWorkers(consume, workers);
}

void LinePipeline::RunOnThisThread(const Consumer& consume) {
  MemoryPool pool;
  std::vector<std::uint8_t> bytes(3 * static_cast<size_t>(width));
  LineResult result;
  result.Bytes = bytes.data();
  const Piece whole{0, 1, 0, width};
  for (std::uint32_t y = 0; y < height; ++y) {
    TraceInto(camera, tracer, static_cast<std::uint16_t>(y), whole, width, height, pool, bytes.data(), result);
    consume(static_cast<std::uint16_t>(y), result);
  }
}

void LinePipeline::RunOnWorkers(const Consumer& consume, unsigned workers) {
  // Lines differ widely in cost (sky above, shapes below), and a window of
  // many lines (at least four batches) per worker keeps the workers busy
  // while one slow line is awaited. The window does not grow with the
  // height: memory stays flat in it. A line of at least two batches is
  // traced in pieces of a batch or more, so that the last lines, awaited
  // while the other workers have nothing left, are shared among workers too.
  const std::uint32_t batch = LinesPerBatch(width);
  const std::uint32_t pieces = PiecesPerLine(width);
  LineWindow window(static_cast<size_t>(workers) * std::max<std::uint32_t>(16, 4 * batch), batch, pieces, width,
                    height);
  auto work = [&] {
    BlockBreakOnThisThread();  // only the consumer's thread takes the break key
    UseExtendedPrecision();
    MemoryPool pool;
    LineResult traced;
    Piece piece;
    while (window.Take(piece)) {
      if (piece.count == 1 && pieces > 1) {
        std::exception_ptr error;
        try {
          TraceInto(camera, tracer, static_cast<std::uint16_t>(piece.first), piece, width, height, pool,
                    window.SlotOf(piece.first).bytes.data(), traced);
        } catch (...) {
          error = std::current_exception();
          pool.Release(MemoryPool::Mark{0, 0});
        }
        window.FinishedPiece(piece.first, traced, error);
        continue;
      }
      bool failed = false;
      for (std::uint32_t y = piece.first; y < piece.first + piece.count; ++y) {
        Slot& slot = window.SlotOf(y);
        slot.error = nullptr;
        if (failed) continue;  // never consumed: the run ends at the failed line
        try {
          TraceInto(camera, tracer, static_cast<std::uint16_t>(y), piece, width, height, pool,
                    slot.bytes.data(), slot.result);
        } catch (...) {
          slot.error = std::current_exception();
          pool.Release(MemoryPool::Mark{0, 0});
          failed = true;
        }
      }
      window.Finished(piece.first, piece.count);
    }
  };
  const Workers started(window, workers, work);
  if (started.Empty()) return RunOnThisThread(consume);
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
