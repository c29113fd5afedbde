// Lumivex: helper threads that run the parts of one step at a time.
#include "platform/step_team.h"

#include <emmintrin.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace lumivex {
namespace {

// A step's parts take tens of microseconds or more, and the caller's work
// between steps a few: a thread that has run out of parts watches for the
// next step (or for the last part's end) this long before it sleeps, since
// waking a sleeping thread takes about as long as a part.
constexpr std::chrono::microseconds WatchTime{200};

// Watches `ready` until it answers true or WatchTime has passed; its last answer.
template <class Ready>
bool Watch(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + WatchTime;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    _mm_pause();
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return ready();
  }
}

// The claim word that stops the helpers: a step number no step reaches.
constexpr std::uint64_t StopWord = std::uint64_t{0xFFFFFFFF} << 32;

}  // namespace

StepTeam::StepTeam(unsigned helpers) : wanted(helpers) {
  own.Start(helpers, [this] { Help(); });
}

StepTeam::~StepTeam() {
  Release();
  own.Join();
}

void StepTeam::Release() {
  claim.store(StopWord, std::memory_order_release);
  WakeAll(stepReady);
}

// A sleeper tests what it waits for under the lock, so a change made before
// the lock is taken here is seen either by that test or by this wake-up.
void StepTeam::WakeAll(std::condition_variable& sleepers) {
  { std::lock_guard guard(sleepLock); }
  sleepers.notify_all();
}

void StepTeam::RunStep(unsigned parts, Call stepCall, const void* stepWork) {
  if (parts == 0) return;
  if (claim.load(std::memory_order_relaxed) == StopWord) {
    for (unsigned k = 0; k < parts; ++k) stepCall(stepWork, k);  // released: no helper is left
    return;
  }
  if (parts > MaxParts) throw std::length_error("a step of more parts than a team can count");
  call = stepCall;
  work = stepWork;
  unfinished.store(parts, std::memory_order_relaxed);
  const std::uint64_t step = std::uint64_t{++steps} << 32 | std::uint64_t{parts} << 16;
  claim.store(step, std::memory_order_release);
  WakeAll(stepReady);
  RunParts(step);
  const auto allDone = [this] { return unfinished.load(std::memory_order_acquire) == 0; };
  if (!Watch(allDone)) {
    std::unique_lock guard(sleepLock);
    stepDone.wait(guard, allDone);
  }
  if (error) std::rethrow_exception(std::exchange(error, nullptr));
}

// A helper runs parts of each step until it has no more to claim, and
// watches (then sleeps) until the next step or the stop.
void StepTeam::Help() {
  std::uint64_t seen = 0;
  for (;;) {
    const auto moved = [&] { return (claim.load(std::memory_order_acquire) >> 32) != (seen >> 32); };
    // Before the first step a helper sleeps: a team may be made, and its
    // helpers lent, for a build that turns out to need none.
    if (seen == 0 || !Watch(moved)) {
      std::unique_lock guard(sleepLock);
      stepReady.wait(guard, moved);
    }
    seen = claim.load(std::memory_order_acquire);
    if (seen == StopWord) return;
    RunParts(seen);
  }
}

// Claims and runs parts of `step` until none is left to claim.
void StepTeam::RunParts(std::uint64_t step) {
  std::uint64_t word = claim.load(std::memory_order_acquire);
  for (;;) {
    if ((word >> 32) != (step >> 32) || (word & 0xFFFF) >= ((word >> 16) & 0xFFFF)) return;
    if (!claim.compare_exchange_weak(word, word + 1, std::memory_order_acquire)) continue;
    const auto part = static_cast<unsigned>(word & 0xFFFF);
    try {
      call(work, part);
    } catch (...) {
      std::lock_guard guard(errorLock);
      if (!error) error = std::current_exception();
    }
    if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) WakeAll(stepDone);
    word = claim.load(std::memory_order_acquire);
  }
}

}  // namespace lumivex
