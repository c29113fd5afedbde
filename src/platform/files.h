// Lumivex: the host's files, reached through POSIX descriptors so that every
// write is one system call and every failure has its errno.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

/// A byte-stream file created for writing.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates (or truncates) the file; returns 0 or the host's errno.
  int Create(const std::string& name);
  /// Writes all bytes; false on a failure or a short write.
  bool Write(const void* data, size_t bytes);
  /// Closes the file; false if the host reports a failure.
  bool Close();
  bool IsOpen() const { return fd >= 0; }

 private:
  int fd = -1;
};

/// A text file read one byte at a time through a buffer.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Opens a regular file (not a directory) for reading; false if it cannot be opened.
  bool Open(const std::string& name);
  /// The next byte, or -1 at the end of the file. A read failure is run-time error 100.
  int Get() {
    if (pos < fill) return static_cast<unsigned char>(buffer[pos++]);
    return Refill();
  }
  /// The next byte without taking it, or -1 at the end.
  int Peek() {
    int c = Get();
    if (c >= 0) --pos;
    return c;
  }
  /// The bytes read ahead and not yet taken, at least one unless the file
  /// is at its end; Skip(n) takes the first n of them.
  std::string_view Ahead() {
    if (pos == fill) Peek();
    return {buffer.get() + pos, fill - pos};
  }
  void Skip(size_t n) { pos += n; }
  /// The whole file, when it is a regular file of `least` to `most` bytes
  /// and nothing of it has been taken yet, read without moving its
  /// position. False, with `text` left empty, for any other file or on any
  /// failure: reading it byte by byte then meets that failure where it lies.
  bool ReadWhole(std::string& text, size_t least, size_t most);
  /// The file's size when ReadWhole would read it now, none when it would not.
  std::optional<size_t> WholeSize(size_t least, size_t most) const;
  void Close();
  bool IsOpen() const { return fd >= 0; }

 private:
  int Refill();

  static constexpr size_t BufferSize = 64 * 1024;

  int fd = -1;
  // On the heap: the file lives in a stack frame, and a run needs little stack.
  std::unique_ptr<char[]> buffer{new char[BufferSize]};
  size_t pos = 0;
  size_t fill = 0;
};

/// True when both names lead to the same existing file, or are the same name.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace lumivex
