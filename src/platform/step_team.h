// Lumivex: helper threads that, with the calling thread, run the parts of
// one step of a computation at a time. The helpers are the team's own, or
// threads lent to it for a while by another owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/thread_team.h"

namespace lumivex {

class StepTeam {  // NOLINT(clang-analyzer-optin.performance.Padding): the shared words keep lines of their own
 public:
  /// Starts up to `helpers` threads of its own, as many as the host gives,
  /// without holding up the caller. With none, every part runs on the
  /// caller and on the threads lent to the team.
  explicit StepTeam(unsigned helpers);
  /// Lets the lent threads go, stops the team's own helpers and joins them.
  ~StepTeam();
  StepTeam(const StepTeam&) = delete;
  StepTeam& operator=(const StepTeam&) = delete;

  /// The threads a step may run on, the caller's included: the parts a step
  /// is best cut into.
  unsigned Threads() const { return wanted + lenders + 1; }

  /// Counts on `count` threads more, each of which will call Lend.
  void ExpectLenders(unsigned count) { lenders += count; }
  /// Called on a thread lent to the team: runs parts of its steps until
  /// Release (at once, when that came first).
  void Lend() { Help(); }
  /// Lets the lent threads go and stops the helpers; later steps run on the
  /// caller alone.
  void Release();

  /// The most parts a step may have.
  static constexpr unsigned MaxParts = 0xFFFF;

  /// Runs part(k) for every k in [0, parts) on whichever threads are free,
  /// the caller's among them, and returns once all are done. What part k
  /// does must depend on k alone. The first exception a part throws is
  /// rethrown here, after every part has ended (after Release, the parts
  /// run in turn on the caller, and an exception ends the step at once).
  template <class Part>
  void Run(unsigned parts, const Part& part) {
    RunStep(
        parts, [](const void* of, unsigned k) { (*static_cast<const Part*>(of))(k); }, &part);
  }

 private:
  using Call = void (*)(const void*, unsigned);
  void RunStep(unsigned parts, Call call, const void* work);
  void Help();
  void RunParts(std::uint64_t step);
  void WakeAll(std::condition_variable& sleepers);

  const unsigned wanted;  // the team's own helpers
  unsigned lenders = 0;
  // The step under way, as one word that a part is claimed from: the step's
  // number (bits 32-63; a number no step has means stop), its parts (bits
  // 16-31) and the next part to claim (bits 0-15). A part claimed keeps its
  // step from ending, so `call` and `work`, written before the word, stay
  // those of the claimed part's step while it runs. The two words every
  // thread of a step reads and writes are each on a cache line of its own.
  alignas(64) std::atomic<std::uint64_t> claim{0};
  alignas(64) std::atomic<unsigned> unfinished{0};  // parts of the step under way not yet ended
  alignas(64) Call call = nullptr;
  const void* work = nullptr;
  std::uint32_t steps = 0;  // written by the caller only
  std::mutex errorLock;
  std::exception_ptr error;
  // Where a thread sleeps once it has watched long enough: helpers for the
  // next step, the caller for the step's end.
  std::mutex sleepLock;
  std::condition_variable stepReady, stepDone;
  ThreadTeam own;  // the team's own helpers; last, so that they start with the rest in place
};

}  // namespace lumivex
