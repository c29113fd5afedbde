// Lumivex: the object list.
#include "geometry/object_list.h"

#include <algorithm>

namespace lumivex {

void ObjectList::AddShape(std::unique_ptr<Shape> shape, const Surface* surface) {
  owned.push_back(std::move(shape));
  Add(owned.back().get(), surface);
}

void ObjectList::Add(Shape* shape, const Surface* surface) {
  shape->SurfaceLink = surface;
  shape->Next = Next;
  Next = shape;
  ++members;
}

void* ObjectList::Storage(size_t bytes) {
  constexpr size_t align = alignof(std::max_align_t);
  bytes = (bytes + align - 1) & ~(align - 1);
  if (BlockBytes - blockUsed < bytes) {
    blocks.reserve(blocks.size() + 1);  // so that the block below is never lost
    blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(std::max(bytes, BlockBytes)));
    blockUsed = 0;
  }
  void* storage = blocks.back().get() + blockUsed;
  blockUsed += bytes;
  return storage;
}

std::uint32_t ObjectList::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  Real best = NearestLimit;
  bool selected = false;
  std::uint32_t total = 0;
  // Counted here and added once: both counters are whole numbers far below
  // 2^53, where a double adds them exactly, at once or one by one.
  std::uint64_t tested = 0, hit = 0;
  HitList* spare = nullptr;  // a list of this search's own, still empty
  for (Shape* m = Next; m != nullptr; m = m->Next) {
    ++tested;
    if (spare == nullptr) spare = context.Pool.Make<HitList>();
    HitList* hl = spare;
    const std::uint32_t n = m->Intersect(ray, hl, context);
    if (n == 0) {
      if (spare->Head != nullptr) spare = nullptr;  // kept for the next member only while empty
      continue;
    }
    spare = nullptr;
    total += n;
    ++hit;
    Hit* h = hl->Head;
    // Strictly nearer only: among equal distances the member met first wins.
    if (h->T < best) {
      list = hl;
      best = h->T;
      h->ShapeLink = m;
      selected = true;
    }
  }
  context.Stats.Intersects += static_cast<double>(tested);
  context.Stats.Hits += static_cast<double>(hit);
  // Counts of hits that were never selected (all at NearestLimit or farther)
  // are not reported: a non-zero answer always comes with a selected hit.
  return selected ? total : 0;
}

void ObjectList::Done() {
  Next = nullptr;
  members = 0;
  owned.clear();
  blocks.clear();
  blockUsed = BlockBytes;
}

}  // namespace lumivex
