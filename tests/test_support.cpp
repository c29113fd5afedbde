// Lumivex tests: temporary directories, running the real binary, file bytes.
#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivex::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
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
  struct stat info {};
  return lstat(File(name).c_str(), &info) == 0;
}

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

RunResult RunLumivex(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& shell_prefix) {
  TempDir capture;
  std::string command = "cd " + Quote(directory) + " && " + shell_prefix + " " + Quote(LUMIVEX_BINARY);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " </dev/null >" + Quote(capture.File("out")) + " 2>" + Quote(capture.File("err"));
  const int raw = std::system(command.c_str());
  RunResult result;
  if (WIFEXITED(raw)) result.Status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) result.Status = 128 + WTERMSIG(raw);
  result.Output = Slurp(capture.File("out"));
  result.Errors = Slurp(capture.File("err"));
  return result;
}

std::string Banner() { return "Lumivex raytracer 0.001 Alpha 21/06\n\n\n\n\n"; }

std::string TgaHeader(std::uint16_t width, std::uint16_t height) {
  std::string header(18, '\0');
  header[2] = 2;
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
  for (unsigned char c : bytes) list += std::to_string(c) + " ";
  return list;
}

}  // namespace lumivex::testing
