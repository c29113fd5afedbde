// Lumivex render front end: waiting for a scene file to change.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace lumivex::cli {

/// Watches one file from its making on: Wait returns once the file has
/// been written, replaced, moved in or made anew since then (so that a
/// change during a render is not missed), and has then been still for a
/// moment (an editor may write it in several steps). Watches the file's
/// folder through inotify on Linux; polls the file's time and size
/// elsewhere, or where inotify cannot be had.
class SceneWatch {
 public:
  explicit SceneWatch(const std::string& file);
  ~SceneWatch();
  SceneWatch(const SceneWatch&) = delete;
  SceneWatch& operator=(const SceneWatch&) = delete;

  void Wait();

  /// What polling compares: the time of the last write and the size.
  struct Stamp {
    std::filesystem::file_time_type Time{};
    std::uintmax_t Size = 0;
    bool Exists = false;
    bool operator==(const Stamp&) const = default;
  };

 private:
  bool WaitForEvent();

  std::filesystem::path path;
  Stamp start;
  int notify = -1;
};

}  // namespace lumivex::cli
