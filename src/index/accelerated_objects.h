// Lumivex: the sphere index's facade: a faster search over the object list's shapes that gives exactly
// the plain search's answers and counts.
//
// Spheres go into a uniform grid when they are many and evenly spread, and
// into a bounding volume hierarchy for the rays the grid cannot walk; every
// other shape (and any sphere too large or too far out for safe bounds) is
// tested in list order. With a grid, the hierarchy is built the first time a
// ray needs it, which on most such scenes is never.
// Every shape the exact test could report hit along the ray is tested, so the
// hit counters match the plain scan; only shapes that provably cannot be hit
// are skipped, and they are counted as tested and missed. docs/index-bounds.md
// derives why the bounds used are wide enough.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/object_list.h"
#include "index/bounds.h"
#include "index/sphere_pretest.h"

namespace lumivex {

class Sphere;
class SphereGrid;
class SphereHierarchy;
class StepTeam;

class AcceleratedObjects final : public Shape {
 public:
  /// Indexes the list's members as they are now; the list must not change afterwards.
  /// The top of the hierarchy is built on up to `threads` threads, and the
  /// grid binned on the team's threads, if any; the index is the same on any
  /// number, and the tree whether it is built now or later.
  explicit AcceleratedObjects(const ObjectList& objects, unsigned threads = 1, StepTeam* team = nullptr);
  ~AcceleratedObjects() override;

  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;

  /// True when the index beats the plain scan: with a handful of spheres,
  /// testing them all costs less than finding which to test.
  bool Worthwhile() const { return balls.size() >= 16; }

  /// Number of spheres indexed and of shapes tested in list order.
  size_t IndexedCount() const { return balls.size(); }
  size_t LinearCount() const { return linear.size(); }
  /// True when rays that start near the spheres walk a grid rather than the hierarchy.
  bool WalksGrid() const { return grid != nullptr; }

  /// True once the hierarchy is built: at once when there is no grid, else
  /// when the first ray the grid cannot walk needs it.
  bool HierarchyBuilt() const { return built.load(std::memory_order_acquire); }

 private:
  // A shape tested in list order.
  struct ListedShape {
    Shape* shape;
    std::uint32_t order;  // position in the list: the plain scan meets lower first
  };
  // What the exact test of an indexed sphere needs.
  struct ExactSphere {
    Sphere* sphere;
    std::uint32_t order;  // in the list
  };
  struct Search;

  void CollectMembers(const ObjectList& objects);
  void MeasureRoot();
  void BuildGrid(StepTeam* team);
  void BuildHierarchyOnce() const;
  void BuildHierarchy();
  template <class SphereOf, class IsNew>
  void TestNamed(const std::uint32_t* items, std::uint32_t count, const PretestRay& slab, const Ray& ray,
                 Search& search, SphereOf sphere, IsNew isNew) const;
  void TestSphere(std::uint32_t i, const PretestRay& slab, const Ray& ray, Search& search) const;
  void WalkGrid(const PretestRay& slab, const Ray& ray, Search& search) const;
  void TestAll(const Ray& ray, Search& search) const;
  void TestCulled(const Ray& ray, Search& search) const;

  std::vector<ListedShape> linear;
  std::vector<ExactSphere> exactSpheres;  // the indexed spheres, in list order
  std::vector<Ball> balls;                // the same, close together for the pre-test
  Bounds root;                            // of every indexed sphere's box

  // The hierarchy: made by its build, which runs under `hierarchyOnce`
  // (in the constructor, or in the first search that needs it) until one
  // succeeds; searches read it only after that.
  mutable std::once_flag hierarchyOnce;
  std::atomic<bool> built{false};
  unsigned buildLevels = 0;  // 2^levels threads build the top of the tree
  std::unique_ptr<SphereHierarchy> hierarchy;

  double centre[3] = {0, 0, 0};  // of the root box
  double halfDiagonal = 0;
  double largestRadius = 0;
  std::uint32_t memberCount = 0;
  std::unique_ptr<SphereGrid> grid;  // for scenes of many evenly spread spheres
};

}  // namespace lumivex
