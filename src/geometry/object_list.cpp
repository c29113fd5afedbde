// Lumivex: the object list.
#include "geometry/object_list.h"

namespace lumivex {

void ObjectList::AddShape(std::unique_ptr<Shape> shape, const Surface* surface) {
  shape->SurfaceLink = surface;
  shape->Next = Next;
  Next = shape.release();  // the chain owns its members from here; Done destroys them
}

std::uint32_t ObjectList::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  long double best = NearestLimit;
  bool selected = false;
  std::uint32_t total = 0;
  for (Shape* m = Next; m != nullptr; m = m->Next) {
    context.Stats.Intersects += 1;
    HitList* hl = context.Pool.Make<HitList>();
    const std::uint32_t n = m->Intersect(ray, hl, context);
    if (n == 0) continue;
    total += n;
    context.Stats.Hits += 1;
    Hit* h = hl->Head;
    // Strictly nearer only: among equal distances the member met first wins.
    if (h->T < best) {
      list = hl;
      best = h->T;
      h->ShapeLink = m;
      selected = true;
    }
  }
  // Counts of hits that were never selected (all at NearestLimit or farther)
  // are not reported: a non-zero answer always comes with a selected hit.
  return selected ? total : 0;
}

void ObjectList::Done() {
  while (Next != nullptr) {
    Shape* rest = Next->Next;
    delete Next;
    Next = rest;
  }
}

}  // namespace lumivex
