// Lumivex: the host's files.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "platform/fatal_error.h"
#include "platform/host_output.h"
#include "platform/signals.h"

namespace lumivex {

// Wraps POSIX descriptors for unbuffered output and buffered input, with -1 standing for closed.
// Output goes from Create through Write to Close, whose failure result the destructor drops. Input
// is taken bytewise through Refill or, while nothing is buffered, read whole with pread, which
// leaves the descriptor's offset alone for a later bytewise read.
OutputFile::~OutputFile() {
  if (fd >= 0) ::close(fd);
}

int OutputFile::Create(const std::string& name) {
  if (fd >= 0) Close();
  // The caller holds the break key back so that a created file always gets
  // its header. Opening a FIFO without a reader would wait for one, maybe
  // for ever, with the break held: so the first open does not wait, and a
  // FIFO that has no reader yet (ENXIO) is waited for with the break let
  // through. That open creates nothing: the FIFO is there already.
  fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 && errno == ENXIO) {
    const BreakAllowance allowBreak;
    fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) return errno;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error;
  }
  return 0;
}

bool OutputFile::Write(const void* data, size_t bytes) {
  if (fd < 0) return false;
  // A break during the write is taken once the write is complete, so the
  // file never ends in the middle of a line. A hold, not a deferral: every
  // line is a write, and a deferral costs two system calls more.
  const BreakHold hold;
  return WriteAll(fd, static_cast<const char*>(data), bytes);
}

bool OutputFile::Close() {
  if (fd < 0) return true;
  int result = ::close(fd);
  // Reset even when close fails, so the destructor can't close a number that has since been given
  // to another file.
  fd = -1;
  return result == 0;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& name) {
  Close();
  int f = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) return false;
  struct stat info {};
  // POSIX lets a directory be opened read-only, so it is turned away here.
  if (::fstat(f, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(f);
    return false;
  }
  fd = f;
  // Close leaves these as they were; without the reset, Get would serve the previous file's bytes.
  pos = fill = 0;
  return true;
}

int InputFile::Refill() {
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = ::read(fd, buffer.get(), BufferSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) RuntimeError(ExitDiskRead, "ParseSceneFile");
  pos = 0;
  fill = static_cast<size_t>(n);
  // pos and fill are both 0 now, so a further Get asks the host again.
  if (fill == 0) return -1;
  return static_cast<unsigned char>(buffer[pos++]);
}

std::optional<size_t> InputFile::WholeSize(size_t least, size_t most) const {
  struct stat info {};
  if (fd < 0 || pos != 0 || fill != 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) < least || static_cast<std::uint64_t>(info.st_size) > most)
    return std::nullopt;
  return static_cast<size_t>(info.st_size);
}

bool InputFile::ReadWhole(std::string& text, size_t least, size_t most) {
  text.clear();
  const std::optional<size_t> size = WholeSize(least, most);
  if (!size) return false;
  try {
    text.resize(*size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t done = 0;
  for (;;) {
    // One byte more than the size asks whether the file grew since.
    char probe = 0;
    // With a size of 10 and a first read of 6, the next asks for 4 bytes at offset 6, then 1 at
    // offset 10 into probe; only 0 there means success.
    char* const into = done < text.size() ? text.data() + done : &probe;
    const size_t wanted = done < text.size() ? text.size() - done : 1;
    const ssize_t n = ::pread(fd, into, wanted, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && done == text.size()) return true;
    if (n <= 0 || done == text.size()) break;  // a failure, a file that shrank or grew
    done += static_cast<size_t>(n);
  }
  text.clear();
  return false;
}

void InputFile::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace lumivex
