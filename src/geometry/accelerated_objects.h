// Lumivex: a faster search over the object list's shapes that gives exactly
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

#include "geometry/bounds.h"
#include "geometry/object_list.h"

namespace lumivex {

class Sphere;
class SphereGrid;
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
  struct Member {
    Shape* shape;
    std::uint32_t order;  // position in the list: the plain scan meets lower first
  };
  // An indexed sphere as the hierarchy's build sorts them.
  struct IndexedSphere {
    double centre[3];
    double radius;  // |Radius|
    Bounds box;
    std::uint32_t index;  // in `balls` and `named`, the list's order: what the grid and the hierarchy's leaves name
  };
  // What the exact test of an indexed sphere needs.
  struct Named {
    Sphere* sphere;
    std::uint32_t order;  // in the list
  };
  struct Node {
    Bounds box;
    std::uint32_t first;  // leaf: first sphere; inner: index of the second child
    std::uint32_t count;  // spheres in a leaf, 0 for an inner node
  };
  // Up to four boxes (a node's children and grandchildren) side by side, so
  // that one pass tests them all; the form the search walks.
  using Lanes = double __attribute__((vector_size(16)));  // values of two boxes
  struct NodeQuad {
    Lanes lo[2][3], hi[2][3];  // [boxes 0-1, boxes 2-3][axis]
    std::uint32_t child[4];    // a leaf's first sphere, or the quad of an inner node
    std::uint32_t count[4];    // spheres of a leaf, 0 for an inner node
    unsigned used = 0;         // bit k: box k is present
  };
  struct Search;
  struct RaySlab;

  // Nodes of a part of the tree, numbered from 0 within it.
  struct Subtree {
    std::vector<Node> nodes;
    std::uint32_t depth = 0;  // of its deepest node, counted from the root of the whole
  };
  void CollectMembers(const ObjectList& objects);
  void MeasureRoot();
  Bounds BoxOf(std::uint32_t i) const;
  void BuildGrid(StepTeam* team);
  void BuildHierarchyOnce() const;
  void BuildHierarchy();
  std::uint32_t Build(Subtree& tree, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                      unsigned parallelLevels);
  std::uint32_t BuildHalvesApart(Subtree& tree, std::uint32_t first, std::uint32_t split, std::uint32_t end,
                                 std::uint32_t depth, unsigned parallelLevels);
  std::uint32_t SplitPoint(std::uint32_t first, std::uint32_t count);
  std::uint32_t MedianSplit(std::uint32_t first, std::uint32_t count);
  std::uint32_t Pack(std::uint32_t node, std::uint32_t level);
  template <class SphereOf, class IsNew>
  void TestNamed(const std::uint32_t* items, std::uint32_t count, const RaySlab& slab, const Ray& ray,
                 Search& search, SphereOf sphere, IsNew isNew) const;
  bool MayHit(std::uint32_t i, const RaySlab& slab) const;
  bool CertainlyMisses(std::uint32_t i, const RaySlab& slab) const;
  void TestSphere(std::uint32_t i, const RaySlab& slab, const Ray& ray, Search& search) const;
  unsigned MayHitPair(std::uint32_t i, std::uint32_t j, const RaySlab& slab) const;
  void WalkGrid(const RaySlab& slab, const Ray& ray, Search& search) const;
  void TestAll(const Ray& ray, Search& search) const;
  void TestCulled(const Ray& ray, Search& search) const;
  static bool NearUnitLength(const Vector& direction);
  double Margin(const double origin[3]) const;

  std::vector<Member> linear;
  std::vector<Named> named;  // the indexed spheres, in list order
  Bounds root;               // of every indexed sphere's box

  // The hierarchy: written by its build, which runs under `hierarchyOnce`
  // (in the constructor, or in the first search that needs it) until one
  // succeeds; searches read it only after that.
  mutable std::once_flag hierarchyOnce;
  std::atomic<bool> built{false};
  unsigned buildLevels = 0;         // 2^levels threads build the top of the tree
  std::vector<IndexedSphere> treeSpheres;  // the spheres as the build orders them; freed after it
  std::vector<std::uint32_t> treeOrder;    // a leaf's spheres: named[treeOrder[first .. first + count)]
  std::vector<Node> nodes;     // the hierarchy as built
  std::vector<NodeQuad> quads;  // the same, packed four boxes to a node
  struct Ball {
    double x, y, z, radius;
  };
  std::vector<Ball> balls;  // the indexed spheres' centres and |radius|, in list order, close together for the pre-test
  double centre[3] = {0, 0, 0};  // of the root box
  double halfDiagonal = 0;
  double largestRadius = 0;
  std::uint32_t memberCount = 0;
  std::uint32_t treeDepth = 0;   // of the deepest node, the root's being 0
  std::uint32_t quadLevels = 0;  // levels of quads, the root quad's being 1
  std::unique_ptr<SphereGrid> grid;  // for scenes of many evenly spread spheres
};

}  // namespace lumivex
