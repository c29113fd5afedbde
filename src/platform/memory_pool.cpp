// Lumivex: a bump arena with mark and release.
#include "platform/memory_pool.h"

#include "platform/fatal_error.h"

namespace lumivex {

MemoryPool::MemoryPool(size_t chunk_bytes) : chunkBytes(chunk_bytes) {}

MemoryPool::~MemoryPool() {
  for (auto& [storage, size] : chunks) ::operator delete(storage, std::align_val_t(alignof(std::max_align_t)));
}

void* MemoryPool::AllocateSlow(size_t bytes) {
  // Move on to the next kept chunk that is big enough, or take a new one.
  size_t next = chunks.empty() ? 0 : chunk + 1;
  while (next < chunks.size() && chunks[next].second < bytes) ++next;
  if (next >= chunks.size()) {
    size_t size = bytes > chunkBytes ? bytes : chunkBytes;
    void* storage = ::operator new(size, std::align_val_t(alignof(std::max_align_t)), std::nothrow);
    if (storage == nullptr) OutOfMemory("MemoryPool.Allocate");
    try {
      chunks.emplace_back(static_cast<std::byte*>(storage), size);
    } catch (const std::bad_alloc&) {
      ::operator delete(storage, std::align_val_t(alignof(std::max_align_t)));
      OutOfMemory("MemoryPool.Allocate");
    }
    next = chunks.size() - 1;
  }
  chunk = next;
  used = bytes;
  return chunks[chunk].first;
}

}  // namespace lumivex
