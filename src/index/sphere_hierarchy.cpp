// Lumivex: the bounding volume hierarchy over the indexed spheres: its
// build, on the team's threads at the top, and its packing into quads.
#include "index/sphere_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/step_team.h"

namespace lumivex {
namespace {

// The top levels of the tree are built on up to 2^MaxParallelBuildLevels
// threads, a half only when it holds enough spheres to pay for a thread.
constexpr unsigned MaxParallelBuildLevels = 3;
constexpr std::uint32_t ParallelBuildSize = 2048;
constexpr int Bins = 16;
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Runs part(k) for k in [0, parts) on the team's threads, or in turn here.
template <class Part>
void RunParts(StepTeam* team, unsigned parts, const Part& part) {
  if (team != nullptr) return team->Run(parts, part);
  for (unsigned k = 0; k < parts; ++k) part(k);
}

}  // namespace

SphereHierarchy::SphereHierarchy(const std::vector<Ball>& balls, unsigned parallelLevels, StepTeam* team) {
  const auto count = static_cast<std::uint32_t>(balls.size());
  treeSpheres.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Ball& b = balls[i];
    treeSpheres.push_back({{b.x, b.y, b.z}, b.radius, BoxOfBall(b), i});
  }
  Subtree whole;
  whole.nodes.reserve(2 * static_cast<size_t>(count) + 1);
  BuildInParts(whole, parallelLevels, team);
  nodes = std::move(whole.nodes);
  treeDepth = whole.depth;
  treeOrder.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) treeOrder[k] = treeSpheres[k].index;
  std::vector<SortedSphere>().swap(treeSpheres);
  if (nodes[0].count == 0) {
    quads.reserve(nodes.size() / 2 + 1);
    Pack(0, 1);
  }
  // The bounds above hold by construction; a tree beyond them would
  // overflow the walk's stack, so it is refused rather than walked.
  if (treeDepth > DepthLimit || quadLevels > QuadLevelLimit)
    throw std::logic_error("sphere hierarchy deeper than its walk can hold");
}

unsigned SphereHierarchy::ParallelLevelsFor(unsigned threads, size_t spheres) {
  if (spheres < ParallelBuildSize) return 0;  // the root itself is not worth a thread
  unsigned levels = 0;
  while (levels < MaxParallelBuildLevels && (2u << levels) <= threads) ++levels;
  return levels;
}

// Packs inner node `node` and everything below it into quads; returns its quad.
// A quad holds the node's children, an inner child replaced by its own two.
std::uint32_t SphereHierarchy::Pack(std::uint32_t node, std::uint32_t level) {
  quadLevels = std::max(quadLevels, level);
  const std::uint32_t index = static_cast<std::uint32_t>(quads.size());
  quads.push_back(NodeQuad{});
  std::uint32_t slots[4];
  int used = 0;
  for (std::uint32_t child : {node + 1, nodes[node].first}) {
    if (nodes[child].count > 0) {
      slots[used++] = child;
    } else {
      slots[used++] = child + 1;
      slots[used++] = nodes[child].first;
    }
  }
  NodeQuad quad{};
  for (int k = 0; k < used; ++k) {
    const Node& box = nodes[slots[k]];
    for (int a = 0; a < 3; ++a) {
      quad.lo[k / 2][a][k % 2] = box.box.Low[a];
      quad.hi[k / 2][a][k % 2] = box.box.High[a];
    }
    quad.count[k] = box.count;
    quad.child[k] = box.count > 0 ? box.first : Pack(slots[k], level + 1);
    quad.used |= 1u << k;
  }
  quads[index] = quad;
  return index;
}

std::uint32_t SphereHierarchy::Build(Subtree& tree, std::uint32_t first, std::uint32_t count, std::uint32_t depth) {
  tree.depth = std::max(tree.depth, depth);
  const auto index = static_cast<std::uint32_t>(tree.nodes.size());
  tree.nodes.push_back(Node{});
  Node node{};
  for (std::uint32_t i = first; i < first + count; ++i) node.box.Enclose(treeSpheres[i].box);
  if (count <= LeafSize) {
    node.first = first;
    node.count = count;
    tree.nodes[index] = node;
    return index;
  }
  const std::uint32_t split = Split(first, count, depth);
  Build(tree, first, split - first, depth + 1);
  node.first = Build(tree, split, first + count - split, depth + 1);
  node.count = 0;
  tree.nodes[index] = node;
  return index;
}

std::uint32_t SphereHierarchy::Split(std::uint32_t first, std::uint32_t count, std::uint32_t depth) {
  return depth < HeuristicDepth ? SplitPoint(first, count) : MedianSplit(first, count);
}

// The two halves of a node touch disjoint ranges of the spheres, so the
// halves of the top nodes are split, level by level, each on a thread of the
// team, and the subtrees below them built whole, each on one, into nodes
// numbered from 0 within it. Put together in the order of a build on one
// thread and renumbered, they are node for node what that build gives.
void SphereHierarchy::BuildInParts(Subtree& whole, unsigned parallelLevels, StepTeam* team) {
  std::vector<TopNode> top;
  top.emplace_back(0, static_cast<std::uint32_t>(treeSpheres.size()), 0, parallelLevels);
  std::vector<std::uint32_t> level{0};
  while (!level.empty()) {
    std::vector<std::uint32_t> splitting;
    for (const std::uint32_t t : level)
      if (top[t].levels > 0 && top[t].count >= ParallelBuildSize) splitting.push_back(t);
    level.clear();
    if (splitting.empty()) break;
    RunParts(team, static_cast<unsigned>(splitting.size()), [&](unsigned k) {
      TopNode& node = top[splitting[k]];
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) node.box.Enclose(treeSpheres[i].box);
      node.split = Split(node.first, node.count, node.depth);
    });
    for (const std::uint32_t t : splitting) {
      const TopNode node = top[t];
      top[t].lower = static_cast<std::uint32_t>(top.size());
      top.emplace_back(node.first, node.split - node.first, node.depth + 1, node.levels - 1);
      top.emplace_back(node.split, node.first + node.count - node.split, node.depth + 1, node.levels - 1);
      level.push_back(top[t].lower);
      level.push_back(top[t].lower + 1);
    }
  }
  if (top.size() == 1) {  // no node worth a thread: the whole tree on this one
    Build(whole, 0, top[0].count, 0);
    return;
  }
  std::vector<std::uint32_t> below;  // the top nodes built whole
  for (std::uint32_t t = 0; t < top.size(); ++t)
    if (top[t].lower == 0) below.push_back(t);
  RunParts(team, static_cast<unsigned>(below.size()), [&](unsigned k) {
    TopNode& node = top[below[k]];
    Build(node.subtree, node.first, node.count, node.depth);
  });
  PutTogether(whole, top, 0);
}

// Appends top node t and everything below it to `whole`, in the order of a
// build on one thread.
void SphereHierarchy::PutTogether(Subtree& whole, std::vector<TopNode>& top, std::uint32_t t) {
  TopNode& node = top[t];
  if (node.lower == 0) {
    const auto offset = static_cast<std::uint32_t>(whole.nodes.size());
    for (Node n : node.subtree.nodes) {
      if (n.count == 0) n.first += offset;  // an inner node's second child; a leaf's first sphere stays
      whole.nodes.push_back(n);
    }
    whole.depth = std::max(whole.depth, node.subtree.depth);
    std::vector<Node>().swap(node.subtree.nodes);
    return;
  }
  whole.depth = std::max(whole.depth, node.depth);
  const auto index = static_cast<std::uint32_t>(whole.nodes.size());
  whole.nodes.push_back(Node{node.box, 0, 0});
  PutTogether(whole, top, node.lower);
  whole.nodes[index].first = static_cast<std::uint32_t>(whole.nodes.size());
  PutTogether(whole, top, node.lower + 1);
}

// Chooses where to split by the surface area heuristic over binned centres,
// and orders the spheres so that the split is a position in the array.
std::uint32_t SphereHierarchy::SplitPoint(std::uint32_t first, std::uint32_t count) {
  double bestCost = Infinity;
  int bestAxis = -1;
  double bestPlane = 0;
  for (int axis = 0; axis < 3; ++axis) {
    double cmin = Infinity, cmax = -Infinity;
    for (std::uint32_t i = first; i < first + count; ++i) {
      cmin = std::min(cmin, treeSpheres[i].centre[axis]);
      cmax = std::max(cmax, treeSpheres[i].centre[axis]);
    }
    // Centres closer than a double can span give no useful cut (and an infinite scale).
    if (!(cmax > cmin) || !std::isfinite(Bins / (cmax - cmin))) continue;
    struct Bin {
      Bounds box;
      std::uint32_t n = 0;
    } bins[Bins];
    const double scale = Bins / (cmax - cmin);
    auto binOf = [&](const SortedSphere& s) {
      const double bin = (s.centre[axis] - cmin) * scale;
      return bin >= Bins - 1 ? Bins - 1 : bin > 0 ? static_cast<int>(bin) : 0;
    };
    for (std::uint32_t i = first; i < first + count; ++i) {
      Bin& b = bins[binOf(treeSpheres[i])];
      ++b.n;
      b.box.Enclose(treeSpheres[i].box);
    }
    // The bins below each cut from one sweep up, those above it from one
    // sweep down. A side's box is the minima and maxima of its bins' bounds,
    // the same whatever order they are taken in (but for the sign of a zero
    // bound, which no cost can show: x - 0 and x - (-0) are equal, and so is
    // every area and sum made from them), so the costs and the cut chosen are
    // those of enclosing every side afresh.
    Bin below[Bins + 1], above[Bins + 1];  // below[cut]: bins [0, cut); above[cut]: bins [cut, Bins)
    for (int k = 0; k < Bins; ++k) {
      below[k + 1] = below[k];
      below[k + 1].n += bins[k].n;
      below[k + 1].box.Enclose(bins[k].box);
    }
    for (int k = Bins - 1; k >= 0; --k) {
      above[k] = above[k + 1];
      above[k].n += bins[k].n;
      above[k].box.Enclose(bins[k].box);
    }
    for (int cut = 1; cut < Bins; ++cut) {
      const Bin& left = below[cut];
      const Bin& right = above[cut];
      if (left.n == 0 || right.n == 0) continue;
      const double cost = left.box.HalfArea() * left.n + right.box.HalfArea() * right.n;
      if (cost < bestCost) {
        bestCost = cost;
        bestAxis = axis;
        bestPlane = cmin + cut / scale;
      }
    }
  }
  auto begin = treeSpheres.begin() + first, end = begin + count;
  if (bestAxis >= 0) {
    auto middle = std::partition(begin, end, [&](const SortedSphere& s) { return s.centre[bestAxis] < bestPlane; });
    if (middle != begin && middle != end) return static_cast<std::uint32_t>(middle - treeSpheres.begin());
  }
  // All centres together (or a degenerate cut): halve the range in array order.
  return first + count / 2;
}

// Halves the range, the lower centres on the axis they spread most along
// first: a split that bounds the depth whatever the centres are.
std::uint32_t SphereHierarchy::MedianSplit(std::uint32_t first, std::uint32_t count) {
  int axis = 0;
  double widest = -1;
  for (int a = 0; a < 3; ++a) {
    double cmin = Infinity, cmax = -Infinity;
    for (std::uint32_t i = first; i < first + count; ++i) {
      cmin = std::min(cmin, treeSpheres[i].centre[a]);
      cmax = std::max(cmax, treeSpheres[i].centre[a]);
    }
    if (cmax - cmin > widest) {
      widest = cmax - cmin;
      axis = a;
    }
  }
  auto begin = treeSpheres.begin() + first;
  std::nth_element(begin, begin + count / 2, begin + count,
                   [axis](const SortedSphere& a, const SortedSphere& b) { return a.centre[axis] < b.centre[axis]; });
  return first + count / 2;
}

}  // namespace lumivex
