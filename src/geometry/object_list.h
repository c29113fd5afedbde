// Lumivex: the scene's composite shape and its nearest-hit search.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/shape.h"

namespace lumivex {

/// No hit at this distance or farther is ever selected.
inline constexpr Real NearestLimit = 1e38L;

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

  /// Makes a shape in the list's own storage, not yet in the chain (Add puts
  /// it there). The storage is given back as a whole by Done, without the
  /// shape's destructor: T must hold nothing but its values. A scene's
  /// thousands of shapes then take a few heap blocks, close together, and
  /// are freed at once.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(std::is_base_of_v<Shape, T> && alignof(T) <= alignof(std::max_align_t));
    return ::new (Storage(sizeof(T))) T(std::forward<Args>(args)...);
  }

  /// Puts a shape made by Make first in the chain and links it to the surface.
  void Add(Shape* shape, const Surface* surface);

  /// The nearest hit over all members. Returns non-zero exactly when a hit
  /// was selected; `list` then designates a list whose Head is that hit.
  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;

  /// Destroys the members added by AddShape, gives back the storage of those
  /// made by Make, and leaves the list empty.
  void Done();

  /// The first member (the shape added last), or none.
  Shape* First() const { return Next; }
  /// The members in the chain.
  size_t Members() const { return members; }

 private:
  void* Storage(size_t bytes);

  std::vector<std::unique_ptr<Shape>> owned;  // the members added by AddShape
  static constexpr size_t BlockBytes = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> blocks;  // the storage of the members made by Make
  size_t blockUsed = BlockBytes;                     // bytes taken from the last block
  size_t members = 0;
};

}  // namespace lumivex
