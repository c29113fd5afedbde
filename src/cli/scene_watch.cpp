// Lumivex render front end: waiting for a scene file to change.
#include "cli/scene_watch.h"

#include <thread>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace lumivex::cli {
namespace {

using namespace std::chrono_literals;
constexpr auto PollInterval = 200ms;
constexpr auto Settle = 100ms;

SceneWatch::Stamp StampOf(const std::filesystem::path& path) {
  std::error_code error;
  SceneWatch::Stamp stamp;
  stamp.Time = std::filesystem::last_write_time(path, error);
  if (error) return {};
  stamp.Size = std::filesystem::file_size(path, error);
  stamp.Exists = !error;
  return stamp;
}

}  // namespace

SceneWatch::SceneWatch(const std::string& file) : path(file), start(StampOf(path)) {
#ifdef __linux__
  notify = inotify_init1(IN_CLOEXEC);
  if (notify < 0) return;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (inotify_add_watch(notify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY) < 0) {
    close(notify);
    notify = -1;
  }
#endif
}

SceneWatch::~SceneWatch() {
#ifdef __linux__
  if (notify >= 0) close(notify);
#endif
}

// True once an event for the file's name came; false when inotify is not to be had.
bool SceneWatch::WaitForEvent() {
#ifdef __linux__
  if (notify < 0) return false;
  const std::string name = path.filename().string();
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = read(notify, buffer, sizeof buffer);
    if (n <= 0) return false;
    bool changed = false;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (changed) return true;
  }
#else
  return false;
#endif
}

void SceneWatch::Wait() {
  if (!WaitForEvent())
    while (StampOf(path) == start) std::this_thread::sleep_for(PollInterval);
  // Until the file stays as it is for a moment.
  for (Stamp last = StampOf(path);;) {
    std::this_thread::sleep_for(Settle);
    const Stamp now = StampOf(path);
    if (now == last && now.Exists) return;
    last = now;
  }
}

}  // namespace lumivex::cli
