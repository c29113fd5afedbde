// Lumivex: the host's files on Windows.
// Files are opened with CreateFile and then held as C run-time descriptors,
// so the classes keep one shape on every host. Windows error codes are
// turned into the errno values the POSIX version reports, and so into the
// same run-time errors.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/host_output.h"
#include "platform/signals.h"
#include "platform/windows_host.h"

namespace lumivex {
namespace {

// "\", "/" and ":" all separate directories in a scene's names. Windows takes
// the first two as they are, and a ":" after a drive letter ("c:demo.scn");
// any other ":" would name a stream of a file, so it becomes a "\".
std::string HostName(const std::string& name) {
  std::string host = name;
  for (size_t i = 0; i < host.size(); ++i) {
    const bool drive = i == 1 && ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z'));
    if (host[i] == ':' && !drive) host[i] = '\\';
  }
  return host;
}

int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EACCES;
  }
}

HANDLE OpenHandle(const std::string& name, DWORD access, DWORD disposition) {
  return CreateFileA(HostName(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A descriptor that owns the handle (the handle is closed with it).
int DescriptorOf(HANDLE handle, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd >= 0) _close(fd);
}

int OutputFile::Create(const std::string& name) {
  if (fd >= 0) Close();
  const HANDLE handle = OpenHandle(name, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Windows says "access denied" where POSIX hosts say "is a directory".
    const DWORD attributes = GetFileAttributesA(HostName(name).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return EISDIR;
    return ErrnoFromWindows(error);
  }
  fd = DescriptorOf(handle, _O_WRONLY);
  return fd < 0 ? EMFILE : 0;
}

bool OutputFile::Write(const void* data, size_t bytes) {
  if (fd < 0) return false;
  // A break during the write is taken once the write is complete, so the
  // file never ends in the middle of a line.
  BreakDeferral defer;
  return WriteAll(fd, static_cast<const char*>(data), bytes);
}

bool OutputFile::Close() {
  if (fd < 0) return true;
  const int result = _close(fd);
  fd = -1;
  return result == 0;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& name) {
  Close();
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all.
  const HANDLE handle = OpenHandle(name, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const int f = DescriptorOf(handle, _O_RDONLY);
  if (f < 0) return false;
  fd = f;
  pos = fill = 0;
  return true;
}

int InputFile::Refill() {
  if (fd < 0) return -1;
  DWORD n = 0;
  if (ReadFile(HandleOf(fd), buffer.get(), BufferSize, &n, nullptr) == 0) {
    // A pipe whose writer has gone is at its end.
    if (GetLastError() != ERROR_BROKEN_PIPE) RuntimeError(ExitDiskRead, "ParseSceneFile");
    n = 0;
  }
  pos = 0;
  fill = n;
  if (fill == 0) return -1;
  return static_cast<unsigned char>(buffer[pos++]);
}

// The file is read byte by byte on this host.
bool InputFile::ReadWhole(std::string& text, size_t /*least*/, size_t /*most*/) {
  text.clear();
  return false;
}

std::optional<size_t> InputFile::WholeSize(size_t /*least*/, size_t /*most*/) const { return std::nullopt; }

void InputFile::Close() {
  if (fd >= 0) _close(fd);
  fd = -1;
}

namespace {

bool Identify(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = CreateFileA(HostName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!Identify(a, ia) || !Identify(b, ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace lumivex
