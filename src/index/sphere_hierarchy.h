// Lumivex: the bounding volume hierarchy over the indexed spheres: its build
// (each node split by the surface area heuristic over binned centres, the
// top levels on several threads), the tree packed four boxes to a node, and
// the walk that names the spheres of every leaf a ray may meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "index/bounds.h"
#include "index/sphere_pretest.h"

namespace lumivex {

class StepTeam;

class SphereHierarchy {
 public:
  /// Builds the tree over `balls`, the indexed spheres in list order. The
  /// build starts from the list's order, so the tree is always the same;
  /// its top `parallelLevels` levels are split, and the subtrees below them
  /// built, as parts of the team's steps (in turn without a team), node for
  /// node as on one thread.
  SphereHierarchy(const std::vector<Ball>& balls, unsigned parallelLevels, StepTeam* team);

  /// The levels of the tree over `spheres` spheres that `threads` threads
  /// build in parallel.
  static unsigned ParallelLevelsFor(unsigned threads, size_t spheres);

  /// Calls visit(sphere) for the index, in `balls`, of every sphere of
  /// every leaf whose box the ray may meet, each once.
  template <class Visit>
  void Walk(const PretestRay& slab, Visit visit) const;

 private:
  struct Node {
    Bounds box;
    std::uint32_t first;  // leaf: first sphere; inner: index of the second child
    std::uint32_t count;  // spheres in a leaf, 0 for an inner node
  };
  // Up to four boxes (a node's children and grandchildren) side by side, so
  // that one pass tests them all; the form the walk reads.
  using Lanes = double __attribute__((vector_size(16)));  // values of two boxes
  struct NodeQuad {
    Lanes lo[2][3], hi[2][3];  // [boxes 0-1, boxes 2-3][axis]
    std::uint32_t child[4];    // a leaf's first sphere, or the quad of an inner node
    std::uint32_t count[4];    // spheres of a leaf, 0 for an inner node
    unsigned used = 0;         // bit k: box k is present
  };
  // An indexed sphere as the build sorts them.
  struct SortedSphere {
    double centre[3];
    double radius;  // |Radius|
    Bounds box;
    std::uint32_t index;  // in the balls, the list's order: what the leaves name
  };
  // Nodes of a part of the tree, numbered from 0 within it.
  struct Subtree {
    std::vector<Node> nodes;
    std::uint32_t depth = 0;  // of its deepest node, counted from the root of the whole
  };
  // A node of the top of the tree, split on a thread of the team, or a
  // subtree below those, built whole on one.
  struct TopNode {
    TopNode(std::uint32_t from, std::uint32_t spheres, std::uint32_t at, unsigned topLevels)
        : first(from), count(spheres), depth(at), levels(topLevels) {}
    std::uint32_t first, count, depth;
    unsigned levels;  // of the top below and with it
    Bounds box;       // once split
    std::uint32_t split = 0;
    std::uint32_t lower = 0;  // a split node's halves: top[lower], top[lower + 1]; 0 for a subtree
    Subtree subtree;          // once built
  };

  // Below this depth a node is split by the surface area heuristic; from it on
  // by halving its count, so no scene builds a deeper tree than DepthLimit
  // (halving 2^32 spheres reaches a leaf of LeafSize in 30 steps).
  static constexpr std::uint32_t LeafSize = 4;
  static constexpr std::uint32_t HeuristicDepth = 64;
  static constexpr std::uint32_t DepthLimit = HeuristicDepth + 30;
  // A quad spans two levels of the tree. The walk holds, for each level of
  // quads above the one it tests, at most three waiting siblings, and the four
  // it has just pushed.
  static constexpr std::uint32_t QuadLevelLimit = DepthLimit / 2 + 1;
  static constexpr std::uint32_t WalkStackSize = 3 * QuadLevelLimit + 1;

  void BuildInParts(Subtree& whole, unsigned parallelLevels, StepTeam* team);
  static void PutTogether(Subtree& whole, std::vector<TopNode>& top, std::uint32_t t);
  std::uint32_t Build(Subtree& tree, std::uint32_t first, std::uint32_t count, std::uint32_t depth);
  std::uint32_t Split(std::uint32_t first, std::uint32_t count, std::uint32_t depth);
  std::uint32_t SplitPoint(std::uint32_t first, std::uint32_t count);
  std::uint32_t MedianSplit(std::uint32_t first, std::uint32_t count);
  std::uint32_t Pack(std::uint32_t node, std::uint32_t level);
  // Tests the boxes of a quad; bit k of the answer is set when box k may be met.
  static unsigned MayMeet(const NodeQuad& q, const PretestRay& slab);

  std::vector<SortedSphere> treeSpheres;  // the spheres as the build orders them; freed after it
  std::vector<std::uint32_t> treeOrder;   // a leaf's spheres: treeOrder[first .. first + count)
  std::vector<Node> nodes;                // the hierarchy as built
  std::vector<NodeQuad> quads;            // the same, packed four boxes to a node
  std::uint32_t treeDepth = 0;            // of the deepest node, the root's being 0
  std::uint32_t quadLevels = 0;           // levels of quads, the root quad's being 1
};

inline unsigned SphereHierarchy::MayMeet(const NodeQuad& q, const PretestRay& slab) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  unsigned hit = 0;
  for (int h = 0; h < 2; ++h) {
    Lanes tNear = {-Infinity, -Infinity}, tFar = {Infinity, Infinity};
    slab.widened.Clip(q.lo[h], q.hi[h], tNear, tFar);
    for (int l = 0; l < 2; ++l)
      if (tNear[l] <= tFar[l] && tFar[l] >= -slab.margin) hit |= 1u << (2 * h + l);
  }
  return hit & q.used;
}

template <class Visit>
void SphereHierarchy::Walk(const PretestRay& slab, Visit visit) const {
  const auto leaf = [&](std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = first; i < first + count; ++i) visit(treeOrder[i]);
  };
  if (nodes[0].count > 0) {
    leaf(nodes[0].first, nodes[0].count);
    return;
  }
  std::uint32_t stack[WalkStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const NodeQuad& quad = quads[stack[--top]];
    const unsigned met = MayMeet(quad, slab);
    for (int k = 0; k < 4; ++k) {
      if ((met & (1u << k)) == 0) continue;
      if (quad.count[k] > 0) leaf(quad.child[k], quad.count[k]);
      else stack[top++] = quad.child[k];
    }
  }
}

}  // namespace lumivex
