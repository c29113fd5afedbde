// Lumivex: threads that run one task each, started without holding up the caller.
#include "platform/thread_team.h"

#include <memory>
#include <new>
#include <utility>

#include "numeric/extended_precision.h"
#include "platform/processors.h"
#include "platform/signals.h"

namespace lumivex {
namespace {

// The deepest work a team's thread does (a trace five reflections deep, the
// scan of a piece of a scene, a part of the index build) takes some tens of
// kilobytes of stack. The host's default, often 8 MiB, made each team of
// more than a few threads overflow glibc's 40 MiB cache of stacks, so that
// every join gave a stack back to the system at some 0.1 ms each.
constexpr size_t StackBytes = size_t{1} << 20;

struct Task {
  std::function<void()> run;
  bool startedOnOne = false;  // on one processor, which it leaves first
};

// Every thread of the program starts here, and is given once what the
// arithmetic and the break key need of it: the x87 unit at 64-bit
// significands (a Windows thread may start at double precision, which
// would change output bytes) and the break key blocked (only the thread
// that writes the files takes it).
void* RunTask(void* task) noexcept {
  const std::unique_ptr<Task> owned(static_cast<Task*>(task));
  if (owned->startedOnOne) LeaveStartProcessor();
  BlockBreakOnThisThread();
  UseExtendedPrecision();
  owned->run();  // a task that throws ends the program, as on a std::thread
  return nullptr;
}

}  // namespace

bool TeamThread::Start(const std::function<void()>& task, unsigned startOn) {
  auto copy = std::make_unique<Task>(Task{task});
  // A host that refuses the processor (it left the process's set a moment
  // ago) is asked for the thread again without one.
  for (const bool onOne : {true, false}) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    copy->startedOnOne = onOne && StartOnProcessor(attributes, startOn);
    started = pthread_attr_setstacksize(&attributes, StackBytes) == 0 &&
              pthread_create(&handle, &attributes, RunTask, copy.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started || !copy->startedOnOne) break;
  }
  if (started) static_cast<void>(copy.release());  // the thread owns it now
  return started;
}

void TeamThread::Join() {
  if (!started) return;
  pthread_join(handle, nullptr);
  started = false;
}

void ThreadTeam::Start(unsigned count, std::function<void()> task) {
  if (count == 0 || !Empty()) return;
  work = std::move(task);
  const unsigned firstProcessor = ProcessorOfThisThread() + 1;
  lead = [this, count, firstProcessor] {
    StartOthers(count - 1, firstProcessor + 1);
    work();
    for (TeamThread& t : others) t.Join();
  };
  // The break key is held back while the first starts, which it and the
  // threads it starts inherit.
  BreakDeferral startWithBreakBlocked;
  try {
    first.Start(lead, firstProcessor);
  } catch (const std::bad_alloc&) {
    // no thread: the caller does the work itself
  }
}

void ThreadTeam::StartOthers(unsigned count, unsigned firstProcessor) {
  try {
    others.reserve(count);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    try {
      others.emplace_back();
      if (!others.back().Start(work, firstProcessor + i)) {
        others.pop_back();
        break;  // as many threads as the host lets us have
      }
    } catch (const std::bad_alloc&) {
      others.pop_back();
      break;  // the threads started so far are joined all the same
    }
  }
}

}  // namespace lumivex
