// Lumivex tests: host faults for the binary, put in with LD_PRELOAD and
// chosen by environment variables, each off unless set:
//   LUMIVEX_SHIM_CLOSE_TGA=1         close() of a file whose name ends in .tga
//                                    closes it but reports EIO
//   LUMIVEX_SHIM_STDOUT_LIMIT=N      standard output takes N bytes, then EIO
//   LUMIVEX_SHIM_TGA_LIMIT=N         the .tga files take N bytes in all, then ENOSPC
//   LUMIVEX_SHIM_WORKER_NO_MEMORY=1  aligned allocations of 4 KiB or more
//                                    fail on every thread but the first
//   LUMIVEX_SHIM_WORKER_NO_HEAP=N    plain allocations (malloc) of N bytes or
//                                    more fail on every thread but the first
//   LUMIVEX_SHIM_NO_HEAP_AFTER_THREADS=K  once K threads have been started,
//                                    the next plain allocation of the thread
//                                    that started the K-th fails
//   LUMIVEX_SHIM_HEAP_FAILS_FROM=K   every heap allocation (malloc, calloc,
//                                    realloc, the aligned ones, counted over
//                                    all threads from the program's start)
//                                    from the K-th on fails
//   LUMIVEX_SHIM_HEAP_FULL_FROM=K    the heap is full from the K-th on: an
//                                    allocation succeeds only within what
//                                    has been freed since
//   LUMIVEX_SHIM_HEAP_FAILS_AT=K     the K-th heap allocation alone fails
//   LUMIVEX_SHIM_HEAP_COUNT=FILE     the number of heap allocations counted
//                                    (as above) is written to FILE at the end
//   LUMIVEX_SHIM_NOTHING_AFTER_REFUSAL=1  once any of the above has refused
//                                    an allocation, every later one fails too
// The C++ run time's own start (its reserve for exceptions, made before any
// code of the program runs) is not counted: without that reserve no
// exception could be thrown at all once the heap is gone.
//   LUMIVEX_SHIM_HELPER_NO_HEAP=N    plain allocations (malloc) of N bytes or
//                                    more fail on every thread but the first;
//                                    the first thread's own of that size each
//                                    wait (up to 20 ms) until another thread's
//                                    has failed, so that the parts of a step
//                                    it shares with helpers are taken by them
//                                    (the index build's top on the render
//                                    workers lent to it) and fail there
//   LUMIVEX_SHIM_SCENE_SIZE=D        fstat of a file whose name ends in .scn
//                                    reports its size D bytes larger (D < 0:
//                                    smaller), as if the file changed between
//                                    its size check and its read
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);
extern "C" size_t malloc_usable_size(void* block);

namespace {

long Setting(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? atol(value) : -1;
}

bool NameEndsIn(int fd, const char* end) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 4 && memcmp(target + n - 4, end, 4) == 0;
}

bool IsImage(int fd) { return NameEndsIn(fd, ".tga"); }

std::atomic<long> imageBytes{0};
std::atomic<long> stdoutBytes{0};

// What a limited write may still take of `wanted` bytes, or -1 (errno set).
ssize_t Room(std::atomic<long>& used, long limit, size_t wanted, int error) {
  const long before = used.load();
  if (before >= limit) {
    errno = error;
    return -1;
  }
  const long take = static_cast<long>(wanted) < limit - before ? static_cast<long>(wanted) : limit - before;
  used += take;
  return take;
}

bool OnWorker() { return syscall(SYS_gettid) != getpid(); }

bool RefuseWorker(size_t size) {
  static const long refuse = Setting("LUMIVEX_SHIM_WORKER_NO_MEMORY");
  return refuse == 1 && size >= 4096 && OnWorker();
}

bool RefuseWorkerHeap(size_t size) {
  static const long smallest = Setting("LUMIVEX_SHIM_WORKER_NO_HEAP");
  return smallest >= 0 && size >= static_cast<size_t>(smallest) && OnWorker();
}

long NoHeapAfterThreads() {
  static const long after = Setting("LUMIVEX_SHIM_NO_HEAP_AFTER_THREADS");
  return after;
}

std::atomic<long> helperRefusals{0};

// A helper's allocation fails; the first thread's waits a while for one to.
bool RefuseHelperHeap(size_t size) {
  static const long smallest = Setting("LUMIVEX_SHIM_HELPER_NO_HEAP");
  if (smallest < 0 || size < static_cast<size_t>(smallest)) return false;
  if (OnWorker()) {
    ++helperRefusals;
    return true;
  }
  const long before = helperRefusals.load();
  for (int waited = 0; waited < 20 && helperRefusals.load() == before; ++waited) usleep(1000);
  return false;
}

std::atomic<long> threadsStarted{0};
std::atomic<long> starterOfTheLast{0};  // the thread that started the K-th, once it has
std::atomic<bool> refusedAfterThreads{false};

bool RefuseAfterThreads() {
  const long starter = starterOfTheLast.load();
  return starter != 0 && starter == syscall(SYS_gettid) && !refusedAfterThreads.exchange(true);
}

std::atomic<long> heapAllocations{0};
std::atomic<bool> counting{false};
std::atomic<bool> heapFull{false};
std::atomic<long> freedSinceFull{0};  // bytes a full heap can give again

// Runs after the libraries this one needs (the C++ run time among them)
// are set up, and before the program's own start.
__attribute__((constructor)) void StartCounting() { counting = true; }

const char* CountFile() {
  static const char* file = getenv("LUMIVEX_SHIM_HEAP_COUNT");
  return file;
}

__attribute__((destructor)) void WriteCount() {
  if (CountFile() == nullptr) return;
  const long count = heapAllocations.load();
  if (FILE* out = fopen(CountFile(), "w")) {
    fprintf(out, "%ld\n", count);
    fclose(out);
  }
}

std::atomic<bool> refusedOnce{false};

// Whether an allocation fails for good, now that one has.
bool NothingAfterRefusal() {
  static const long nothing = Setting("LUMIVEX_SHIM_NOTHING_AFTER_REFUSAL");
  return nothing == 1 && refusedOnce.load();
}

// Notes a refusal for NothingAfterRefusal.
bool Refused(bool refused) {
  if (refused) refusedOnce = true;
  return refused;
}

// Whether this heap allocation of `size` bytes, counted among all, fails.
bool RefuseCounted(size_t size) {
  static const long from = Setting("LUMIVEX_SHIM_HEAP_FAILS_FROM");
  static const long at = Setting("LUMIVEX_SHIM_HEAP_FAILS_AT");
  static const long full = Setting("LUMIVEX_SHIM_HEAP_FULL_FROM");
  if ((from < 0 && at < 0 && full < 0 && CountFile() == nullptr) || !counting.load()) return false;
  const long k = ++heapAllocations;
  if (k == at || (from >= 0 && k >= from)) return true;
  if (full < 0 || k < full) return false;
  heapFull = true;
  const long wanted = static_cast<long>(size);
  for (long room = freedSinceFull.load(); room >= wanted;)
    if (freedSinceFull.compare_exchange_weak(room, room - wanted)) return false;
  return true;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const int result = real(thread, attributes, start, argument);
  if (result == 0 && ++threadsStarted == NoHeapAfterThreads()) starterOfTheLast = syscall(SYS_gettid);
  return result;
}

extern "C" int close(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
  static const long failImage = Setting("LUMIVEX_SHIM_CLOSE_TGA");
  const bool image = failImage == 1 && IsImage(fd);
  const int result = real(fd);
  if (image && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}

extern "C" ssize_t write(int fd, const void* data, size_t bytes) {
  static auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  static const long stdoutLimit = Setting("LUMIVEX_SHIM_STDOUT_LIMIT");
  static const long imageLimit = Setting("LUMIVEX_SHIM_TGA_LIMIT");
  ssize_t room = static_cast<ssize_t>(bytes);
  if (fd == 1 && stdoutLimit >= 0) room = Room(stdoutBytes, stdoutLimit, bytes, EIO);
  else if (imageLimit >= 0 && IsImage(fd)) room = Room(imageBytes, imageLimit, bytes, ENOSPC);
  if (room < 0) return -1;
  return real(fd, data, static_cast<size_t>(room));
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  if (NothingAfterRefusal() || Refused(RefuseWorker(size) || RefuseCounted(size + alignment))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  if (NothingAfterRefusal() || Refused(RefuseWorker(size) || RefuseCounted(size + alignment))) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

extern "C" void* memalign(size_t alignment, size_t size) {
  if (NothingAfterRefusal() || Refused(RefuseWorker(size) || RefuseCounted(size + alignment))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

// The size a scene file is said to have: its own, moved by the setting.
void ShiftSceneSize(int fd, struct stat* info) {
  static const char* const setting = getenv("LUMIVEX_SHIM_SCENE_SIZE");
  static const long shift = setting != nullptr ? atol(setting) : 0;  // may be negative
  if (shift != 0 && S_ISREG(info->st_mode) && NameEndsIn(fd, ".scn")) info->st_size += shift;
}

extern "C" int fstat(int fd, struct stat* info) {
  static auto real = reinterpret_cast<int (*)(int, struct stat*)>(dlsym(RTLD_NEXT, "fstat"));
  const int result = real(fd, info);
  if (result == 0) ShiftSceneSize(fd, info);
  return result;
}

extern "C" int fstat64(int fd, struct stat64* info) {
  static auto real = reinterpret_cast<int (*)(int, struct stat64*)>(dlsym(RTLD_NEXT, "fstat64"));
  const int result = real(fd, info);
  if (result == 0) ShiftSceneSize(fd, reinterpret_cast<struct stat*>(info));
  return result;
}

extern "C" void* malloc(size_t size) {
  if (NothingAfterRefusal() ||
      Refused(RefuseWorkerHeap(size) || RefuseAfterThreads() || RefuseHelperHeap(size) || RefuseCounted(size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  if (NothingAfterRefusal() || Refused(RefuseCounted(count * size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) {
  if (block != nullptr && size == 0) return __libc_realloc(block, size);  // a free
  if (NothingAfterRefusal() || Refused(RefuseCounted(size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

extern "C" void free(void* block) {
  if (block != nullptr && heapFull.load()) freedSinceFull += static_cast<long>(malloc_usable_size(block));
  __libc_free(block);
}
