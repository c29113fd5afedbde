// Lumivex tests: temporary directories, running the real binary, file bytes.
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivex::testing {

#ifdef _WIN32
// Gives the tests scratch directories, runs of the real binary, and ready-made scenes and file
// bytes to compare against. A TempDir owns its directory from constructor to destructor, and every
// file name passed to it is resolved inside that directory. RunLumivex starts the binary in the
// caller's directory but sends its output to files in a second TempDir, so nothing extra appears
// beside the scene. It waits for the process to end, reads both files back with Slurp, and the
// capture directory then goes away on return.
TempDir::TempDir() {
  // A name from the process, the time and a counter, made with a call that
  // fails when the directory is there already.
  static unsigned counter = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // The reason for a failed attempt is not looked at: a taken name and an unwritable base
  // directory both lead to the next name, and the hundredth failure throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "lumivex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
    const std::string candidate = (base / name).string();
    if (CreateDirectoryA(candidate.c_str(), nullptr) != 0) {
      path = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}
#else
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
  // mkdtemp creates the directory and overwrites the six X's in place, so pattern holds the real
  // name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, since an exception leaving a
  // destructor would end the whole test program.
  std::filesystem::remove_all(path, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDir::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(File(name), ignored));
}

namespace {

#ifndef _WIN32
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing is special to the shell between single quotes except the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}
#endif

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

#ifdef _WIN32
namespace {

// One argument as the C run time of the started program splits it again.
std::string WindowsArgument(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so a run is held back until the next
    // character is known. Before a quote it is doubled, plus one to escape the quote: a\"b becomes
    // a\\\"b. Before anything else, as in a\b, it stays as it is.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE InheritedFile(const std::string& name, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use the handle as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult RunLumivex(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& shell_prefix) {
  RunResult result;
  if (!shell_prefix.empty()) {
    result.Errors = "a shell prefix needs a POSIX shell";
    return result;
  }
  TempDir capture;
  const std::string binary = std::filesystem::absolute(LUMIVEX_BINARY).string();
  std::string command = WindowsArgument(binary);
  for (const std::string& argument : arguments) command += " " + WindowsArgument(argument);
  const HANDLE in = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = InheritedFile(capture.File("out"), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = InheritedFile(capture.File("err"), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // The command line must be a writable buffer, hence command.data(). If the start fails, Status
  // keeps its -1 and both texts come back empty.
  if (CreateProcessA(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                     &process) != 0) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // A crash code above the int range turns negative: 0xC0000005 becomes -1073741819.
    result.Status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // These must be closed before capture is destroyed, because Windows does not delete a file that
  // is still held open without delete sharing.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  result.Output = Slurp(capture.File("out"));
  result.Errors = Slurp(capture.File("err"));
  return result;
}
#else
RunResult RunLumivex(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& shell_prefix) {
  TempDir capture;
  // The prefix runs in the same shell as the binary, so a limit it sets is inherited by the
  // binary.
  std::string command = "cd " + Quote(directory) + " && " + shell_prefix + " " + Quote(LUMIVEX_BINARY);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " </dev/null >" + Quote(capture.File("out")) + " 2>" + Quote(capture.File("err"));
  const int raw = std::system(command.c_str());
  RunResult result;
  // When the shell outlives a killed binary it exits with 128 + signal itself; when the shell's
  // own process is killed, the next branch builds the same number. Signal 11 gives 139 either way.
  if (WIFEXITED(raw)) result.Status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) result.Status = 128 + WTERMSIG(raw);
  result.Output = Slurp(capture.File("out"));
  result.Errors = Slurp(capture.File("err"));
  return result;
}
#endif

std::string LongPlainScene() {
  std::string scene =
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1\n"
      "  resolution 256 65535 background 0.6 0.4 0.2 }\n"
      "surface { 1 1 1 0 0 0 0 0 0 1 }\n";
  for (int i = 0; i < 50; ++i) scene += "quadric { 0 0 0 0 0 0 0 0 0 1 }\n";  // 1 = 0: no point at all
  return scene;
}

std::string EvenlySpreadSpheres(int count, int half, const std::string& radius) {
  std::string spheres;
  for (int i = 0; i < count; ++i) {
    // With count 4 and half 5, sphere 1 has x = -5 + 10 * (1237 % 5) / 5 = -1. Sphere 0 sits at
    // -half on each axis, and +half is not reached. The product i * k is an int, so i * 3301 must
    // fit in one.
    const auto at = [&](int k) { return std::to_string(-half + 2 * half * ((i * k) % (count + 1)) / (count + 1.0)); };
    spheres += "sphere { " + at(1237) + " " + at(2731) + " " + at(3301) + " " + radius + " }\n";
  }
  return spheres;
}

std::string Banner() { return "Lumivex raytracer 0.001 Alpha 21/06\n\n\n\n\n"; }

std::string TgaHeader(std::uint16_t width, std::uint16_t height) {
  std::string header(18, '\0');
  header[2] = 2;
  // Sizes are stored low byte first: a width of 256 gives the bytes 0 and 1.
  header[12] = static_cast<char>(width & 0xFF);
  header[13] = static_cast<char>(width >> 8);
  header[14] = static_cast<char>(height & 0xFF);
  header[15] = static_cast<char>(height >> 8);
  header[16] = 24;
  header[17] = 0x20;
  return header;
}

std::string Bytes(const std::string& bytes) {
  std::string list;
  // Without the cast, a byte of 0xFF would print as -1 where char is signed.
  for (const char c : bytes) list += std::to_string(static_cast<unsigned char>(c)) + " ";
  return list;
}

}  // namespace lumivex::testing
