// Lumivex: threads that run one task each, started without holding up the caller.
#include "platform/thread_team.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/signals.h"

namespace lumivex {

void ThreadTeam::Start(unsigned count, std::function<void()> task) {
  if (count == 0 || !Empty()) return;
  work = std::move(task);
  // The break key is held back while the first starts, which it and the
  // threads it starts inherit.
  BreakDeferral startWithBreakBlocked;
  try {
    first = std::thread([this, count] {
      BlockBreakOnThisThread();
      StartOthers(count - 1);
      work();
      for (std::thread& t : others) t.join();
    });
  } catch (const std::system_error&) {
    // no thread: the caller does the work itself
  } catch (const std::bad_alloc&) {
  }
}

void ThreadTeam::StartOthers(unsigned count) {
  try {
    others.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    try {
      others.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // as many threads as the host lets us have
    } catch (const std::bad_alloc&) {
      break;  // the threads started so far are joined all the same
    }
  }
}

void ThreadTeam::Join() {
  if (first.joinable()) first.join();
}

}  // namespace lumivex
