// Lumivex: threads that run one task each, started without holding up the caller.
#pragma once

#include <pthread.h>

#include <functional>
#include <vector>

namespace lumivex {

/// One thread of a team, with a stack of the team's size.
class TeamThread {
 public:
  /// Starts a thread running a copy of `task`, on processor `startOn` of
  /// the process's (counted round them) if the host lets it choose, and free
  /// to go to any from there. False, with no thread, when the host gives
  /// none; memory running out for the copy is bad_alloc. The thread runs
  /// with the break key blocked and the x87 unit set for the arithmetic.
  bool Start(const std::function<void()>& task, unsigned startOn);
  /// Waits until the thread has ended; nothing if none was started.
  void Join();
  bool Started() const { return started; }

 private:
  pthread_t handle{};
  bool started = false;
};

/// The caller starts the first thread, and the first starts the others
/// before it runs its own task, so that the caller goes straight on: a
/// thread start takes tens of microseconds. As many start as the host gives
/// (a failed start, for want of threads or memory, ends the starting). Every
/// thread runs with the break key blocked and the x87 unit set for the
/// arithmetic (TeamThread gives it both): this is the one way the program
/// starts a thread. The threads start on the
/// processors after the caller's, one each, so that none waits behind the
/// caller (or another) on a processor it was started on.
class ThreadTeam {
 public:
  ThreadTeam() = default;
  /// Joins the threads: their tasks must have been told to end.
  ~ThreadTeam() { Join(); }
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  /// Starts `count` threads running `task`; does nothing if `count` is 0.
  void Start(unsigned count, std::function<void()> task);
  /// Waits until every thread has ended.
  void Join() { first.Join(); }
  /// True when not even the first thread could be started.
  bool Empty() const { return !first.Started(); }

 private:
  void StartOthers(unsigned count, unsigned firstProcessor);

  std::function<void()> work;
  std::function<void()> lead;  // the first thread's: it starts the others, works and joins them
  TeamThread first;
  std::vector<TeamThread> others;  // started and joined by the first
};

}  // namespace lumivex
