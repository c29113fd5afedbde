// Lumivex render front end: temporary files and the break key.
#include "cli/temporary_files.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/exit_codes.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lumivex::cli {
namespace {

// The names the break key removes, in fixed storage: the handler may use
// nothing that allocates or locks.
constexpr int Slots = 8;
constexpr size_t LongestPath = 4096;
char heldPaths[Slots][LongestPath];
std::atomic<bool> slotUsed[Slots];

void RemoveHeldFiles() {
  for (int i = 0; i < Slots; ++i)
    if (slotUsed[i].load()) {
#ifdef _WIN32
      DeleteFileA(heldPaths[i]);
#else
      unlink(heldPaths[i]);
#endif
    }
}

#ifdef _WIN32
BOOL WINAPI OnInterrupt(DWORD /*event*/) {
  RemoveHeldFiles();
  ExitProcess(RenderInterrupted);
}
#else
extern "C" void OnInterrupt(int /*signal*/) {
  RemoveHeldFiles();
  _exit(RenderInterrupted);
}
#endif

int HoldPath(const std::string& path) {
  if (path.size() >= LongestPath) return -1;  // too long to remove on a break; removed at the end alone
  for (int i = 0; i < Slots; ++i) {
    if (slotUsed[i].load()) continue;
    std::memcpy(heldPaths[i], path.c_str(), path.size() + 1);
    slotUsed[i].store(true);
    return i;
  }
  return -1;
}

void LetGo(int slot) {
  if (slot >= 0) slotUsed[slot].store(false);
}

int CreateExclusive(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0644);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
}

void CloseDescriptor(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

void InstallInterruptHandler() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
#else
  // A break key the caller ignores (a background job) stays ignored.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
#endif
}

TemporaryFile::TemporaryFile(std::string name) : path(std::move(name)) {
  // Held once it exists, never before: a break in between leaves an empty
  // file of ours behind rather than remove one of the same name.
  const int fd = CreateExclusive(path);
  if (fd < 0) {
    held = false;
    throw std::system_error(errno, std::generic_category(), path);
  }
  CloseDescriptor(fd);
  slot = HoldPath(path);
}

TemporaryFile::~TemporaryFile() {
  if (!held) return;
  std::remove(path.c_str());
  LetGo(slot);
}

void TemporaryFile::RenameTo(const std::string& target) {
  std::error_code error;
  std::filesystem::rename(path, target, error);
  if (error) throw std::system_error(error, target);
  LetGo(slot);
  held = false;
}

std::string TemporaryName(const std::string& folder, const std::string& stem, const std::string& extension) {
  static std::atomic<unsigned> count{0};
#ifdef _WIN32
  const int process = _getpid();
#else
  const int process = static_cast<int>(getpid());
#endif
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  return prefix + "." + stem + ".part-" + std::to_string(process) + "-" + std::to_string(count++) + extension;
}

}  // namespace lumivex::cli
