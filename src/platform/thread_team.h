// Lumivex: threads that run one task each, started without holding up the caller.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace lumivex {

/// The caller starts the first thread, and the first starts the others
/// before it runs its own task, so that the caller goes straight on: a
/// thread start takes tens of microseconds. As many start as the host gives
/// (a failed start, for want of threads or memory, ends the starting). Every
/// thread runs with the break key blocked.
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
  void Join();
  /// True when not even the first thread could be started.
  bool Empty() const { return !first.joinable(); }

 private:
  void StartOthers(unsigned count);

  std::function<void()> work;
  std::thread first;
  std::vector<std::thread> others;  // started and joined by the first
};

}  // namespace lumivex
