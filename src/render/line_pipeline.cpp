// Lumivex: image lines traced on several threads and handed over in order.
#include "render/line_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/memory_pool.h"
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

// The state the workers and the consumer share, under one lock.
struct Shared {
  std::mutex lock;
  std::condition_variable lineDone;
  std::condition_variable slotFree;
  std::vector<Slot> slots;
  std::uint32_t nextLine = 0;  // the next line a worker takes
  std::uint32_t consumed = 0;  // lines handed to the consumer
  bool stop = false;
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
  Shared shared;
  // Lines differ widely in cost (sky above, shapes below); a window of many
  // lines per worker keeps the workers busy while one slow line is awaited.
  shared.slots.resize(16 * static_cast<size_t>(workers));
  for (Slot& slot : shared.slots) {
    slot.bytes.resize(3 * static_cast<size_t>(width));
    slot.result.Bytes = slot.bytes.data();
  }
  const std::uint32_t window = static_cast<std::uint32_t>(shared.slots.size());

  auto work = [&] {
    BlockBreakOnThisThread();  // only the consumer's thread takes the break key
    MemoryPool pool;
    for (;;) {
      std::uint32_t y;
      {
        std::unique_lock guard(shared.lock);
        shared.slotFree.wait(guard, [&] {
          return shared.stop || shared.nextLine >= height || shared.nextLine < shared.consumed + window;
        });
        if (shared.stop || shared.nextLine >= height) return;
        y = shared.nextLine++;
      }
      Slot& slot = shared.slots[y % window];
      slot.error = nullptr;
      try {
        TraceInto(camera, tracer, static_cast<std::uint16_t>(y), width, height, pool,
                  slot.bytes.data(), slot.result);
      } catch (...) {
        slot.error = std::current_exception();
        pool.Release(MemoryPool::Mark{0, 0});
      }
      std::lock_guard guard(shared.lock);
      slot.line = y;
      slot.ready = true;
      shared.lineDone.notify_all();
    }
  };

  std::vector<std::thread> pool;
  auto stopAll = [&] {
    {
      std::lock_guard guard(shared.lock);
      shared.stop = true;
    }
    shared.slotFree.notify_all();
    for (std::thread& t : pool) t.join();
  };
  {
    // Workers start with the break key held back, as they keep it.
    BreakDeferral startWithBreakBlocked;
    for (unsigned i = 0; i < workers; ++i) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // as many workers as the host lets us have
      }
    }
  }
  if (pool.empty()) return RunOnThisThread(consume);

  try {
    for (std::uint32_t y = 0; y < height; ++y) {
      Slot& slot = shared.slots[y % window];
      {
        std::unique_lock guard(shared.lock);
        shared.lineDone.wait(guard, [&] { return slot.ready && slot.line == y; });
      }
      if (slot.error) std::rethrow_exception(slot.error);
      consume(static_cast<std::uint16_t>(y), slot.result);
      {
        std::lock_guard guard(shared.lock);
        slot.ready = false;
        ++shared.consumed;
      }
      shared.slotFree.notify_all();
    }
  } catch (...) {
    stopAll();
    throw;
  }
  stopAll();
}

}  // namespace lumivex
