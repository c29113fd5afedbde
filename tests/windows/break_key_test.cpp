// Lumivex tests on Windows: Ctrl+Break during a long render ends the run with
// 255 and no message, the image ending on a whole line.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::TempDir;

// The test sends the event to every process on its console, itself included.
BOOL WINAPI KeepRunning(DWORD) { return TRUE; }

TEST(WindowsBreakTest, CtrlBreakEndsWith255AndWholeLines) {
  // The event reaches the processes of one console: the test makes one if it has none.
  AllocConsole();  // fails, harmlessly, when there is one already
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  TempDir dir;
  dir.Write("long.scn", testing::LongPlainScene());
  const size_t line = 3 * 256;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileA(dir.File("out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  const std::string binary = std::filesystem::absolute(LUMIVEX_BINARY).string();
  std::string command = "\"" + binary + "\" long.scn -s";
  PROCESS_INFORMATION process{};
  ASSERT_NE(CreateProcessA(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.Path().c_str(),
                           &startup, &process),
            0);
  CloseHandle(out);
  for (int tries = 0; tries < 20000; ++tries) {
    std::error_code missing;
    const auto size = std::filesystem::file_size(dir.File("long.tga"), missing);
    if (!missing && size >= 18 + 2 * line) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  const DWORD why = sent ? 0 : GetLastError();
  if (!sent) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  SetConsoleCtrlHandler(KeepRunning, FALSE);
  if (!sent) GTEST_SKIP() << "this console cannot send Ctrl+Break (error " << why << "; Wine sends none)";

  EXPECT_EQ(status, 255u);
  EXPECT_EQ(dir.Read("out"), Banner() + "Succesfully parsed input file long.scn\n");
  const std::string image = dir.Read("long.tga");
  ASSERT_GE(image.size(), 18 + 2 * line);
  const size_t lines = (image.size() - 18) / line;
  EXPECT_EQ((image.size() - 18) % line, 0u) << image.size() << " bytes: a line was cut";
  EXPECT_LT(lines, 65535u) << "the render finished before the break";
  EXPECT_EQ(image.substr(0, 18), testing::TgaHeader(256, 65535));
}

}  // namespace
}  // namespace lumivex
