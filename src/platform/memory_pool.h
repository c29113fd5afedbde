// Lumivex: a bump arena with mark and release, for the short-lived records of
// one trace (hit lists and hits). Chunks are kept after a release and reused,
// so once a trace has reached its deepest point nothing more comes from the heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace lumivex {

class MemoryPool {
 public:
  /// A point to release back to.
  struct Mark {
    size_t Chunk;
    size_t Used;
  };

  explicit MemoryPool(size_t chunk_bytes = 64 * 1024);
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  /// Storage for `bytes`, aligned for any scalar; run-time error 203 when the heap is exhausted.
  void* Allocate(size_t bytes);

  /// Constructs a T in the pool. T must be trivially destructible: a release
  /// runs no destructors.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return ::new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
  }

  Mark Current() const { return {chunk, used}; }
  /// Gives back everything allocated after the mark.
  void Release(Mark mark) {
    chunk = mark.Chunk;
    used = mark.Used;
  }

  /// Number of heap chunks the pool has taken so far.
  size_t ChunkCount() const { return chunks.size(); }

 private:
  void* AllocateSlow(size_t bytes);

  size_t chunkBytes;
  std::vector<std::pair<std::byte*, size_t>> chunks;  // storage and its size
  size_t chunk = 0;                                   // index of the chunk in use
  size_t used = 0;                                    // bytes used in it
};

inline void* MemoryPool::Allocate(size_t bytes) {
  constexpr size_t align = alignof(std::max_align_t);
  bytes = (bytes + align - 1) & ~(align - 1);
  if (chunk < chunks.size() && chunks[chunk].second - used >= bytes) {
    void* p = chunks[chunk].first + used;
    used += bytes;
    return p;
  }
  return AllocateSlow(bytes);
}

}  // namespace lumivex
