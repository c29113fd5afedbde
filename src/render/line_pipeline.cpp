// Lumivex: image lines traced on several threads and handed over in order.
#include "render/line_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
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
  bool ready = false;
};

// The lines in flight: workers take the next line while it falls inside the
// window above the first line not yet consumed, and the consumer takes the
// finished lines in order.
class LineWindow {
 public:
  LineWindow(size_t lines, std::uint16_t line_width, std::uint32_t line_count)
      : slots(lines), height(line_count) {
    for (Slot& slot : slots) {
      slot.bytes.resize(3 * static_cast<size_t>(line_width));
      slot.result.Bytes = slot.bytes.data();
    }
  }

  /// The next line for a worker, or false when there is none (or all stop).
  bool Take(std::uint32_t& y) {
    std::unique_lock guard(lock);
    slotFree.wait(guard, [&] { return stop || next >= height || next < consumed + slots.size(); });
    if (stop || next >= height) return false;
    y = next++;
    return true;
  }

  Slot& SlotOf(std::uint32_t y) { return slots[y % slots.size()]; }

  void Finished(std::uint32_t y) {
    std::lock_guard guard(lock);
    SlotOf(y).line = y;
    SlotOf(y).ready = true;
    lineDone.notify_all();
  }

  /// Waits until line y is done.
  Slot& Await(std::uint32_t y) {
    Slot& slot = SlotOf(y);
    std::unique_lock guard(lock);
    lineDone.wait(guard, [&] { return slot.ready && slot.line == y; });
    return slot;
  }

  /// Gives line y's slot back for the line one window below.
  void Consumed(std::uint32_t y) {
    {
      std::lock_guard guard(lock);
      SlotOf(y).ready = false;
      ++consumed;
    }
    slotFree.notify_all();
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
  std::uint32_t height;
  std::uint32_t next = 0;      // the next line a worker takes
  std::uint32_t consumed = 0;  // lines handed to the consumer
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

void TraceInto(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t width,
               std::uint16_t height, MemoryPool& pool, std::uint8_t* bytes, LineResult& result) {
  result.Stats = Statistics{};
  TraceContext context{result.Stats, pool};
  const MemoryPool::Mark mark = pool.Current();
  result.Finite = RenderLine(camera, tracer, y, width, height, bytes, context);
  pool.Release(mark);
}

}  // namespace

void LinePipeline::Run(const Consumer& consume) {
  if (threads <= 1 || height <= 1) return RunOnThisThread(consume);
  RunOnWorkers(consume, threads);
}

void LinePipeline::RunOnThisThread(const Consumer& consume) {
  MemoryPool pool;
  std::vector<std::uint8_t> bytes(3 * static_cast<size_t>(width));
  LineResult result;
  result.Bytes = bytes.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    TraceInto(camera, tracer, static_cast<std::uint16_t>(y), width, height, pool, bytes.data(), result);
    consume(static_cast<std::uint16_t>(y), result);
  }
}

void LinePipeline::RunOnWorkers(const Consumer& consume, unsigned workers) {
  // Lines differ widely in cost (sky above, shapes below); a window of many
  // lines per worker keeps the workers busy while one slow line is awaited.
  LineWindow window(16 * static_cast<size_t>(workers), width, height);
  auto work = [&] {
    BlockBreakOnThisThread();  // only the consumer's thread takes the break key
    UseExtendedPrecision();
    MemoryPool pool;
    std::uint32_t y;
    while (window.Take(y)) {
      Slot& slot = window.SlotOf(y);
      slot.error = nullptr;
      try {
        TraceInto(camera, tracer, static_cast<std::uint16_t>(y), width, height, pool,
                  slot.bytes.data(), slot.result);
      } catch (...) {
        slot.error = std::current_exception();
        pool.Release(MemoryPool::Mark{0, 0});
      }
      window.Finished(y);
    }
  };
  const Workers started(window, workers, work);
  if (started.Empty()) return RunOnThisThread(consume);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Slot& slot = window.Await(y);
    if (slot.error) std::rethrow_exception(slot.error);
    consume(static_cast<std::uint16_t>(y), slot.result);
    window.Consumed(y);
  }
}

}  // namespace lumivex
