// Lumivex: the platform layer (memory pool, fatal errors, files, console).
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#endif
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/memory_pool.h"
#include "platform/processors.h"
#include "platform/signals.h"
#include "platform/thread_team.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::TempDir;

// ---------------------------------------------------------------------------
// Memory pool

bool Aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0; }

// Storage is handed out in sequence and Release only rewinds it, so repeating the same sizes in
// the same order must land on the same addresses.
TEST(MemoryPoolTest, ReleaseGivesBackTheSameAddresses) {
  MemoryPool pool(1024);
  pool.Allocate(40);  // something below the mark that must survive
  const MemoryPool::Mark mark = pool.Current();
  void* a = pool.Allocate(100);
  void* b = pool.Allocate(200);
  pool.Release(mark);
  EXPECT_EQ(pool.Allocate(100), a);
  EXPECT_EQ(pool.Allocate(200), b);
}

TEST(MemoryPoolTest, NestedMarks) {
  MemoryPool pool(1024);
  // This mark is taken before anything has been allocated, so a mark of a fresh pool has to be as
  // usable as a later one.
  const auto outer = pool.Current();
  void* a = pool.Allocate(16);
  const auto inner = pool.Current();
  void* b = pool.Allocate(16);
  pool.Release(inner);
  EXPECT_EQ(pool.Allocate(16), b);
  // Going back to the outer mark also drops the block just placed again at b; marks are released
  // innermost first.
  pool.Release(outer);
  EXPECT_EQ(pool.Allocate(16), a);
}

TEST(MemoryPoolTest, RepeatedTracesTakeNoNewChunks) {
  MemoryPool pool(1024);
  const auto mark = pool.Current();
  std::vector<void*> first;
  for (int i = 0; i < 20; ++i) first.push_back(pool.Allocate(300));  // spans several chunks
  // Twenty blocks of 300 bytes come to 6000 bytes, more than five chunks of 1024 could hold, so
  // the rounds below have to cross chunk borders.
  const size_t chunks = pool.ChunkCount();
  EXPECT_GE(chunks, 5u);
  for (int round = 0; round < 3; ++round) {
    // Release keeps the chunks for the next round. If it lost track of them, the addresses would
    // change or the chunk count would grow with every round.
    pool.Release(mark);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(pool.Allocate(300), first[i]) << "allocation " << i;
    EXPECT_EQ(pool.ChunkCount(), chunks);
  }
}

TEST(MemoryPoolTest, AllocationLargerThanAChunk) {
  MemoryPool pool(1024);
  const auto mark = pool.Current();
  auto* small = static_cast<unsigned char*>(pool.Allocate(64));
  std::memset(small, 0xAA, 64);
  auto* big = static_cast<unsigned char*>(pool.Allocate(5000));
  ASSERT_NE(big, nullptr);
  std::memset(big, 0x55, 5000);
  auto* after = static_cast<unsigned char*>(pool.Allocate(64));
  std::memset(after, 0xCC, 64);
  // The fills are compared only after all three blocks are written, so a later block that
  // overlapped an earlier one shows up here.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(small[i], 0xAA);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(big[i], 0x55);
  const size_t chunks = pool.ChunkCount();

  // The same sequence must walk through the same chunks again, the one for the 5000-byte block
  // included.
  pool.Release(mark);
  EXPECT_EQ(pool.Allocate(64), small);
  EXPECT_EQ(pool.Allocate(5000), big);
  EXPECT_EQ(pool.Allocate(64), after);
  EXPECT_EQ(pool.ChunkCount(), chunks);
}

TEST(MemoryPoolTest, BigAllocationAfterReleaseDoesNotReuseASmallChunk) {
  MemoryPool pool(1024);
  const auto mark = pool.Current();
  auto* small = static_cast<unsigned char*>(pool.Allocate(512));
  pool.Release(mark);
  auto* big = static_cast<unsigned char*>(pool.Allocate(4096));
  std::memset(big, 1, 4096);  // would run over the small chunk's end if it were reused
  // The big block must lie wholly before or wholly after the 1024 bytes that start at small. The
  // whole chunk size is used here, not just the 512 bytes that were asked for.
  EXPECT_TRUE(big + 4096 <= small || big >= small + 1024);
}

TEST(MemoryPoolTest, AllocationsAreAlignedAndDisjoint) {
  MemoryPool pool(256);
  std::vector<std::pair<unsigned char*, size_t>> blocks;
  for (size_t i = 0; i < 200; ++i) {
    // Sizes run from 1 to 300 in scattered order: i = 0 gives 1, i = 1 gives 38 and i = 8 gives
    // 297, which is already more than the 256-byte chunk.
    const size_t bytes = 1 + (i * 37) % 300;
    auto* p = static_cast<unsigned char*>(pool.Allocate(bytes));
    ASSERT_TRUE(Aligned(p)) << "allocation " << i;
    // Every i is below 200 and fits a byte, so each block has a fill of its own and an overlap
    // between any two is seen in the check after the loop.
    std::memset(p, static_cast<int>(i), bytes);
    blocks.emplace_back(p, bytes);
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t k = 0; k < blocks[i].second; ++k)
      ASSERT_EQ(blocks[i].first[k], static_cast<unsigned char>(i)) << "allocation " << i << " byte " << k;
}

TEST(MemoryPoolTest, MakeConstructsInThePool) {
  struct Record {
    double Distance;
    int Count;
  };
  MemoryPool pool;
  Record* r = pool.Make<Record>(Record{2.5, 7});
  EXPECT_EQ(r->Distance, 2.5);
  EXPECT_EQ(r->Count, 7);
  EXPECT_TRUE(Aligned(r));
}

// ---------------------------------------------------------------------------
// Fatal errors

struct ErrnoCase {
  const char* Name;
  // Given by its macro in the cases, since the values differ between hosts.
  int HostErrno;
  // The runtime error number expected. Several host errors share one: 3 for a path that leads
  // nowhere, 4 when descriptors run out, 5 for the others listed.
  int Number;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << c.Name; }

class CreateErrorNumberTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(CreateErrorNumberTest, MapsHostError) { EXPECT_EQ(CreateErrorNumber(GetParam().HostErrno), GetParam().Number); }

INSTANTIATE_TEST_SUITE_P(Errors, CreateErrorNumberTest,
                         ::testing::Values(ErrnoCase{"ENOENT", ENOENT, 3}, ErrnoCase{"ENOTDIR", ENOTDIR, 3},
                                           ErrnoCase{"EMFILE", EMFILE, 4}, ErrnoCase{"ENFILE", ENFILE, 4},
                                           ErrnoCase{"EACCES", EACCES, 5}, ErrnoCase{"EPERM", EPERM, 5},
                                           ErrnoCase{"EROFS", EROFS, 5}, ErrnoCase{"EISDIR", EISDIR, 5},
                                           ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, 5}, ErrnoCase{"ELOOP", ELOOP, 5}),
                         testing::CaseName);

TEST(FatalErrorTest, RuntimeErrorCarriesTextAndStatus) {
  // The number is padded to three digits, so 3 is printed as 003 while 203 stays as it is.
  EXPECT_EQ(RuntimeErrorText(3, "TgaImage.Open"), "Runtime error 003 at TgaImage.Open.\n");
  EXPECT_EQ(RuntimeErrorText(203, "Lumivex"), "Runtime error 203 at Lumivex.\n");
  try {
    RuntimeError(101, "TgaImage.WriteLine");
    // Without this line, a RuntimeError that returned would skip the handler and the test would
    // pass having checked nothing.
    FAIL() << "RuntimeError returned";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Status, 101);
    EXPECT_EQ(error.Text, "Runtime error 101 at TgaImage.WriteLine.\n");
    EXPECT_STREQ(error.what(), "Runtime error 101 at TgaImage.WriteLine.\n");
  }
}

// Unlike RuntimeError, which uses its number as the status, FailWithLine has the fixed status 1
// and adds nothing to the text but the line end.
TEST(FatalErrorTest, FailWithLineEndsTheLineWithStatusOne) {
  try {
    FailWithLine("Error in viewpoint: aspect is zero");
    FAIL() << "FailWithLine returned";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Status, 1);
    EXPECT_EQ(error.Text, "Error in viewpoint: aspect is zero\n");
  }
}

TEST(FatalErrorTest, AllocateOrFailTurnsExhaustedHeapInto203) {
  EXPECT_EQ(AllocateOrFail("Test.Make", [] { return 42; }), 42);
  try {
    // The return type has to be spelled out: a lambda that only throws would be deduced to return
    // void.
    AllocateOrFail("Sphere.Init", []() -> int { throw std::bad_alloc(); });
    FAIL() << "no fatal condition";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Status, 203);
    EXPECT_EQ(error.Text, "Runtime error 203 at Sphere.Init.\n");
  }
}

// ---------------------------------------------------------------------------
// Files

TEST(OutputFileTest, CreateWriteClose) {
  TempDir dir;
  OutputFile file;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Write("x", 1));  // nothing open yet
  ASSERT_EQ(file.Create(dir.File("out")), 0);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Write("abc", 3));
  // An empty write to an open file succeeds and adds nothing, as the final content shows; on a
  // closed file, Write reports false.
  EXPECT_TRUE(file.Write("", 0));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.Read("out"), "abc");
}

// Create returns 0 or the host's errno unchanged; turning that into a runtime error number is left
// to CreateErrorNumber, which gives 3 for ENOENT and 5 for EISDIR.
TEST(OutputFileTest, CreateReportsTheHostError) {
  TempDir dir;
  OutputFile file;
  EXPECT_EQ(file.Create(dir.File("missing/out")), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Create(dir.Path()), EISDIR);
}

TEST(InputFileTest, ReadsEveryByteAcrossBufferRefills) {
  TempDir dir;
  std::string content(150000, '\0');
  // As 7 is odd, the pattern passes through all 256 byte values. Byte 255 must therefore come back
  // as 255 and not as -1, which would look like the end of the file.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 256);
  dir.Write("scene", content);
  InputFile file;
  ASSERT_TRUE(file.Open(dir.File("scene")));
  std::string read;
  for (int c; (c = file.Get()) >= 0;) {
    // The byte c is not yet appended, so read.size() is its index and the next byte is one further
    // on. At the last byte, index 149999, Peek must give -1.
    ASSERT_EQ(file.Peek(),
              read.size() + 1 < content.size() ? static_cast<unsigned char>(content[read.size() + 1]) : -1);
    read += static_cast<char>(c);
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 150000-byte strings.
  EXPECT_TRUE(read == content) << "read " << read.size() << " bytes";
  EXPECT_EQ(file.Get(), -1);
  EXPECT_EQ(file.Peek(), -1);
}

#ifndef _WIN32
// A file is read whole only while nothing of it has been taken and its size
// lies within the bounds; WholeSize tells beforehand what ReadWhole will do,
// and neither moves the position a byte-by-byte reading starts from.
TEST(InputFileTest, ReadWholeTakesUntakenFilesWithinTheBounds) {
  TempDir dir;
  std::string content;
  while (content.size() < 1000) content += "sphere { 1 2 3 4 }\n";
  // The loop stops at 53 lines of 19 bytes, 1007 in all; the cut to exactly 1000 lets the cases
  // test the bounds to the byte.
  content.resize(1000);
  dir.Write("scene", content);
  struct Case {
    // Both bounds are inclusive: 1000..1000 accepts the file, while a least of 1001 or a most of
    // 999 refuses it.
    size_t least, most;
    bool whole;
  };
  for (const Case& c :
       {Case{0, size_t{1} << 30, true}, Case{1000, 1000, true}, Case{1001, 5000, false}, Case{10, 999, false}}) {
    // Each case needs a newly opened file, because the Get further down rules out whole reading
    // for good.
    InputFile file;
    ASSERT_TRUE(file.Open(dir.File("scene")));
    const std::optional<size_t> size = file.WholeSize(c.least, c.most);
    EXPECT_EQ(size.has_value(), c.whole) << c.least << ".." << c.most;
    if (size) {
      EXPECT_EQ(*size, 1000u);
    }
    // Filled beforehand to show that a refused ReadWhole empties the string and an accepted one
    // replaces its content.
    std::string text = "left over";
    EXPECT_EQ(file.ReadWhole(text, c.least, c.most), c.whole) << c.least << ".." << c.most;
    EXPECT_EQ(text, c.whole ? content : "");
    EXPECT_EQ(file.Get(), 's');  // from the first byte all the same
    EXPECT_FALSE(file.WholeSize(0, size_t{1} << 30)) << "a byte has been taken";
    EXPECT_FALSE(file.ReadWhole(text, 0, size_t{1} << 30));
  }
}
#endif

TEST(InputFileTest, MissingFileAndDirectoryCannotBeOpened) {
  TempDir dir;
  InputFile file;
  EXPECT_FALSE(file.Open(dir.File("missing")));
  // POSIX lets a directory be opened for reading, so success of the host's open call alone does
  // not make it a usable input file.
  EXPECT_FALSE(file.Open(dir.Path()));
  EXPECT_FALSE(file.IsOpen());
}

TEST(SameFileTest, NamesAndLinks) {
  TempDir dir;
  dir.Write("a", "x");
  // The same content as "a", so that only the files' identity can tell the two apart.
  dir.Write("b", "x");
#ifdef _WIN32
  std::filesystem::create_hard_link(dir.File("a"), dir.File("link"));  // symbolic links need rights on Windows
#else
  std::filesystem::create_symlink(dir.File("a"), dir.File("link"));
#endif
  EXPECT_TRUE(SameFile(dir.File("a"), dir.File("a")));
  EXPECT_TRUE(SameFile(dir.File("a"), dir.File("link")));
  EXPECT_TRUE(SameFile(dir.File("a"), dir.Path() + "/./a"));
  EXPECT_FALSE(SameFile(dir.File("a"), dir.File("b")));
  EXPECT_FALSE(SameFile(dir.File("a"), dir.File("missing")));
  EXPECT_TRUE(SameFile("not-there", "not-there"));  // the same name, existing or not
}

#ifndef _WIN32
// ---------------------------------------------------------------------------
// The break key held by a hold

// Runs `steps` in a child with the break handler installed; the child
// writes each mark it reaches to a pipe. Returns the marks and the status.
std::pair<std::string, int> RunWithBreakHandler(void (*steps)(int marks)) {
  int marks[2];
  if (pipe(marks) != 0) return {"", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    close(marks[0]);
    // A child inherits its parent's signal mask and dispositions. Both are reset so that a SIGINT
    // blocked or ignored in the test runner cannot change the result.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    InstallBreakHandler();
    steps(marks[1]);
    // _exit skips the exit handlers and stream buffers copied from the test process. Status 0
    // means that the steps ran to their end without a break being taken.
    _exit(0);
  }
  // The parent's copy of the write end must go first; while it is open, the read loop below would
  // never see the end of the pipe.
  close(marks[1]);
  std::string seen;
  char c;
  while (read(marks[0], &c, 1) == 1) seen += c;
  close(marks[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  // A child killed by the signal itself gives -1, so SIGINT's default action cannot pass for the
  // handler's exit with 255.
  return {seen, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

// Writes straight to the pipe with no buffer, so a mark survives even if the process ends right
// after it. A failed write exits with a status that is neither 0 nor 255 and so fails the test.
void Mark(int marks, char c) {
  if (write(marks, &c, 1) != 1) _exit(121);
}

// A break during a hold, on the holding thread or another, ends the process
// with status 255 when the outermost hold ends, not before and not never; a
// break after the holds ends it at once.
TEST(BreakHoldTest, BreakIsTakenWhenTheLastHoldEnds) {
  struct Case {
    const char* Name;
    void (*Steps)(int);
    // The marks expected before the process ends; the step after the last of them must not be
    // reached.
    const char* Marks;
  };
  const Case cases[] = {
      {"OnTheHoldingThread",
       [](int m) {
         {
           const BreakHold hold;
           // The signal arrives at once but is only remembered: 'a' is still written, and the end
           // of the hold ends the process before 'b'.
           raise(SIGINT);
           Mark(m, 'a');
         }
         Mark(m, 'b');
       },
       "a"},
      {"NestedHolds",
       [](int m) {
         {
           const BreakHold outer;
           {
             // The end of the inner hold leaves the outer one in force, so 'b' is written as well
             // and only 'c' is cut off.
             const BreakHold inner;
             raise(SIGINT);
             Mark(m, 'a');
           }
           Mark(m, 'b');
         }
         Mark(m, 'c');
       },
       "ab"},
      {"OnAnotherThread",
       [](int m) {
         {
           const BreakHold hold;
           // raise signals the thread that calls it, so the break arrives on a thread that made no
           // hold itself. The join makes sure it has arrived before 'a' is written.
           std::thread([] { raise(SIGINT); }).join();
           Mark(m, 'a');
         }
         Mark(m, 'b');
       },
       "a"},
      {"AfterTheHold",
       [](int m) {
         { const BreakHold hold; }
         Mark(m, 'a');
         raise(SIGINT);
         Mark(m, 'b');
       },
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [marks, status] = RunWithBreakHandler(c.Steps);
    EXPECT_EQ(marks, c.Marks);
    EXPECT_EQ(status, 255);
  }
}
#endif

// ---------------------------------------------------------------------------
// Processors

// A team's thread, asking nothing itself, keeps 64 bits in a long double
// (1 + 2^-63 is not 1) and runs with the break key blocked: the team's start
// gives every thread both.
TEST(ProcessorsTest, TeamThreadsCarry64BitSignificandsAndBlockTheBreakKey) {
  bool extended = false;
  bool breakBlocked = false;
  {
    // The inner scope ends the team before the two flags are read; they are plain bools, written
    // on the team's thread.
    ThreadTeam team;
    team.Start(1, [&] {
      // volatile keeps the sum from being worked out at compile time. 1 + 2^-63 needs 64
      // significant bits; with the 53 of a double it would round to 1.
      volatile long double tiny = 0x1p-63L;
      extended = 1 + tiny != 1;
#ifdef _WIN32
      breakBlocked = true;  // the console's handler runs on a thread of its own
#else
      sigset_t mask;
      // With a null new set, pthread_sigmask changes nothing and only reports the thread's current
      // mask.
      breakBlocked = pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, SIGINT) == 1;
#endif
    });
    // If no thread had started, the flags would stay false for a reason that has nothing to do
    // with what is tested.
    ASSERT_FALSE(team.Empty());
  }
  EXPECT_TRUE(extended);
  EXPECT_TRUE(breakBlocked);
  EXPECT_GE(UsableProcessors(), 1u);
}

#ifndef _WIN32
// The k-th processor of the mask, counted round it.
int NthAllowedProcessor(const cpu_set_t& allowed, unsigned k) {
  // The mask must not be empty, or this divides by zero. With processors 2, 5 and 7 allowed, k = 4
  // gives place 1: processor 2 counts it down to 0 and processor 5 is returned.
  unsigned place = k % static_cast<unsigned>(CPU_COUNT(&allowed));
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && place-- == 0) return static_cast<int>(cpu);
  return -1;
}

// A thread kept on one processor is told that processor's place among the
// process's processors, whichever it is.
TEST(ProcessorsTest, ProcessorOfThisThreadIsItsPlaceInTheMask) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const unsigned count = static_cast<unsigned>(CPU_COUNT(&allowed));
  // The first, middle and last places; with a single processor all three are 0.
  for (const unsigned k : {0u, count / 2, count - 1}) {
    // Starts one past the last valid place, so a thread that could not be bound fails the
    // comparison instead of passing by chance.
    unsigned told = count;
    std::thread kept([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      // The thread's own mask now holds one processor, in which its place would be 0 every time.
      // The expected answer is k, its place in the process's mask.
      CPU_SET(static_cast<size_t>(NthAllowedProcessor(allowed, k)), &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) told = ProcessorOfThisThread();
    });
    kept.join();
    EXPECT_EQ(told, k);
  }
}

// A thread started on processor k (counted round the mask) runs there, and
// nowhere else, until it leaves it; then it may run on any the process may.
TEST(ProcessorsTest, ThreadStartsOnItsProcessorUntilItLeavesIt) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const unsigned count = static_cast<unsigned>(CPU_COUNT(&allowed));
  // The second value goes past the end to test the wrap: with 4 processors, 6 means place 2.
  for (const unsigned k : {1u, count + 2}) {
    struct Seen {
      cpu_set_t atStart, afterLeaving;
      int processor = -1;
    } seen{};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The processor is put into the attributes before the thread exists, so that it is there from
    // its start rather than moving there later.
    ASSERT_TRUE(StartOnProcessor(attributes, k));
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* into) -> void* {
                    auto& s = *static_cast<Seen*>(into);
                    // The processor and the mask have to be read before LeaveStartProcessor, which
                    // widens the mask again.
                    s.processor = sched_getcpu();
                    sched_getaffinity(0, sizeof s.atStart, &s.atStart);
                    LeaveStartProcessor();
                    sched_getaffinity(0, sizeof s.afterLeaving, &s.afterLeaving);
                    return nullptr;
                  },
                  &seen),
              0);
    // seen lives on this stack and is filled in by the thread, so it may be read only after the
    // join.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    const int wanted = NthAllowedProcessor(allowed, k);
    EXPECT_EQ(seen.processor, wanted) << "processor " << k;
    // One processor in the mask, together with the check that it is the wanted one, rules out
    // every other.
    EXPECT_EQ(CPU_COUNT(&seen.atStart), 1) << "processor " << k;
    EXPECT_TRUE(CPU_ISSET(static_cast<size_t>(wanted), &seen.atStart)) << "processor " << k;
    EXPECT_TRUE(CPU_EQUAL(&seen.afterLeaving, &allowed)) << "processor " << k;
  }
}
#endif
// ---------------------------------------------------------------------------
// Console

#ifdef _WIN32
std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[4096];
  DWORD ready = 0;
  // Peeking first matters because _read on an empty pipe would block; the loop ends as soon as
  // nothing is waiting.
  while (PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, 0, nullptr, &ready, nullptr) != 0 &&
         ready > 0) {
    const int n = _read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}
#else
std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  // Waits up to 200 ms for more, so late output is still caught and an empty answer means that
  // nothing came in that time. A hang-up without data ends the loop too.
  while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}
#endif

// A console made without a descriptor keeps its output in memory. Write adds no line end, so "a"
// and "b" share a line; the empty Line gives the blank one, and Clear leaves no trace.
TEST(ConsoleTest, CapturesLinesAndNoClearCodes) {
  Console console;
  console.Write("a");
  console.Line("b");
  console.Line();
  console.Clear();
  console.Line("c");
  EXPECT_EQ(console.Captured(), "ab\n\nc\n");
}

TEST(ConsoleTest, PipeGetsTextOnFlushWithoutClearCodes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // A pipe is not a terminal, so Clear must send nothing down it. The scope ends before the last
    // read, and the test closes both ends itself afterwards.
    Console console(fds[1]);
    console.Clear();
    console.Line("first");
    EXPECT_EQ(ReadAvailable(fds[0]), "");  // gathered until the flush
    console.Flush();
    EXPECT_EQ(ReadAvailable(fds[0]), "first\n");
    console.Line("second");
  }  // the rest is handed over when the console goes away
  EXPECT_EQ(ReadAvailable(fds[0]), "second\n");
  close(fds[0]);
  close(fds[1]);
}

TEST(ConsoleTest, TerminalIsClearedWithAnsiCodes) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a pseudo-terminal (the Windows console is not a descriptor pair)";
#else
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  // The slave can be opened only after both calls have succeeded. GTEST_SKIP returns from the
  // test, so each way out from here closes the master first.
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    GTEST_SKIP() << "pseudo-terminal not usable";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    close(master);
    GTEST_SKIP() << "pseudo-terminal slave not usable";
  }
  {
    Console console(slave);
    console.Clear();
    console.Write("x");
    console.Flush();
  }
  // ESC[H moves the cursor home and ESC[2J erases the screen. The text has no line end, which the
  // terminal's default output processing would turn into a carriage return and a line feed.
  EXPECT_EQ(ReadAvailable(master), "\x1b[H\x1b[2Jx");
  // The slave stays open until the master has been read, since on Linux a master whose slave is
  // closed reports a hang-up.
  close(slave);
  close(master);
#endif
}

}  // namespace
}  // namespace lumivex
