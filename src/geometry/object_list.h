// Lumivex: the scene's composite shape and its nearest-hit search.
#pragma once

#include <memory>

#include "geometry/shape.h"

namespace lumivex {

/// No hit at this distance or farther is ever selected.
inline constexpr long double NearestLimit = 1e38L;

/// The scene's shapes, newest first, owned by the list. Its Intersect is the
/// plain search: every member is tested, in chain order.
class ObjectList final : public Shape {
 public:
  ObjectList() = default;
  ~ObjectList() override { Done(); }
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  /// Puts the shape first in the chain and links it to the surface; the list owns it.
  void AddShape(std::unique_ptr<Shape> shape, const Surface* surface);

  /// The nearest hit over all members. Returns non-zero exactly when a hit
  /// was selected; `list` then designates a list whose Head is that hit.
  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;

  /// Destroys every member and leaves the list empty.
  void Done();

  /// The first member (the shape added last), or none.
  Shape* First() const { return Next; }
};

}  // namespace lumivex
