// Lumivex: the bounding volume hierarchy over the spheres.
#include "geometry/accelerated_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <stdexcept>

#include "geometry/bounds.h"
#include "geometry/sphere.h"
#include "geometry/sphere_grid.h"
#include "platform/fatal_error.h"
#include "platform/processors.h"
#include "platform/signals.h"
#include "platform/step_team.h"

namespace lumivex {
namespace {

constexpr std::uint32_t LeafSize = 4;
// Below this depth a node is split by the surface area heuristic; from it on
// by halving its count, so no scene builds a deeper tree than DepthLimit
// (halving 2^32 spheres reaches a leaf of LeafSize in 30 steps).
constexpr std::uint32_t HeuristicDepth = 64;
// The top levels of the tree are built on up to 2^MaxParallelBuildLevels
// threads, a half only when it holds enough spheres to pay for a thread.
constexpr unsigned MaxParallelBuildLevels = 3;
constexpr std::uint32_t ParallelBuildSize = 2048;
// The grid of GridParallelSize spheres or more is binned in parts of at
// least GridPartSize on the team's threads. The threads lent to the build
// are up by the time the binning begins (10,000 spheres: half a millisecond
// on one thread, some 0.2 ms on fifteen); below this size, splitting it
// only adds to the calling thread's work.
constexpr size_t GridParallelSize = 2000;
constexpr size_t GridPartSize = 512;
constexpr std::uint32_t DepthLimit = HeuristicDepth + 30;
// A quad spans two levels of the tree. The walk holds, for each level of
// quads above the one it tests, at most three waiting siblings, and the four
// it has just pushed.
constexpr std::uint32_t QuadLevelLimit = DepthLimit / 2 + 1;
constexpr std::uint32_t WalkStackSize = 3 * QuadLevelLimit + 1;
constexpr int Bins = 16;
// Spheres pre-tested together before their exact tests: a multiple of 64.
constexpr std::uint32_t PretestBatch = 128;
constexpr double Infinity = std::numeric_limits<double>::infinity();
// Coordinates beyond this stay out of the hierarchy, so no bound overflows.
constexpr double BoundLimit = 1e100;

// Why a skipped sphere is one the exact test cannot report hit is derived in
// docs/index-bounds.md; these are the quantities it names. Every bound a ray
// is tested against is widened by its margin:
//   MarginPerDistance * farthest + MarginPerCoordinate * (largestRadius + |O|_1) + SmallestMargin
constexpr Real MarginPerDistance = 1e-6L;
constexpr Real MarginPerCoordinate = 1e-14L;
constexpr Real SmallestMargin = 1e-300L;
// Rays whose |D|^2 lies farther than this from 1 are tested against every
// sphere: the exact test's distance to the centre is a distance for unit
// directions only, and the margin covers the difference up to this far.
constexpr Real DirectionTolerance = 1e-14L;
// The root box's half-diagonal is taken this much longer, which covers the
// rounding of its centre and of the diagonal's own sum.
constexpr Real HalfDiagonalSlack = 1.01L;
// The grid serves rays that start within GridReach half-diagonals of the
// root box's centre: their margin is at most (1 + GridReach) MarginPerDistance
// half-diagonals, and their |O|_1 at most |centre|_1 + GridStartReach
// half-diagonals (GridStartReach >= sqrt(3) GridReach).
constexpr int GridReach = 3;
constexpr Real GridWideningPerHalfDiagonal = 4e-6L;
constexpr Real GridStartReach = 6;
static_assert(GridWideningPerHalfDiagonal >= (1 + GridReach) * MarginPerDistance);
static_assert(GridStartReach * GridStartReach >= 3 * GridReach * GridReach);

// A sphere the ray starts at or outside of and leaves has no root beyond
// HitEpsilon; CertainlyMisses tells such spheres in double. Its bounds are
// derived beside it.
constexpr double MissRounding = 9 * 0x1p-53;        // of r^2 - |L|^2, relative to r^2 + |L|^2
constexpr double MissSlope = 0.78e-7;                // of the half-chord's excess over -tca
constexpr double MissFarthest = 3.4e8;               // |tca| at most this
constexpr double MissNearest = 1e-100;               // |tca| at least this: no value near underflow
constexpr double MissAlongSquared = 2.1e-27;         // tca^2 at least this times |L|^2

bool Moderate(double v) { return std::isfinite(v) && std::fabs(v) <= BoundLimit; }

double Down(Real v) { return NextDown(static_cast<double>(v)); }
double Up(Real v) { return NextUp(static_cast<double>(v)); }

}  // namespace

// What one search has found so far.
struct AcceleratedObjects::Search {
  explicit Search(TraceContext& trace) : context(trace) {}

  TraceContext& context;
  Real best = NearestLimit;
  std::uint32_t bestOrder = std::numeric_limits<std::uint32_t>::max();
  HitList* bestList = nullptr;
  std::uint32_t total = 0;
  std::uint32_t spheresTested = 0;

  // The exact test of one member, with the plain scan's selection: the
  // nearest head hit, and among equal distances the member met first.
  void Test(Shape* shape, std::uint32_t order, const Ray& ray) {
    HitList* hl = context.Pool.Make<HitList>();
    const std::uint32_t n = shape->Intersect(ray, hl, context);
    if (n == 0) return;
    context.Stats.Hits += 1;
    total += n;
    const double t = hl->Head->T;
    if (t < best || (t == best && bestList != nullptr && order < bestOrder)) {
      best = t;
      bestOrder = order;
      bestList = hl;
    }
  }
};

// The ray as the box and sphere pre-tests use it: every bound widened by
// `margin` (docs/index-bounds.md derives why that never skips a sphere the
// exact test reports hit).
struct AcceleratedObjects::RaySlab {
  double o[3] = {};
  double d[3] = {};
  bool axisAligned = false;  // some direction component is exactly 0: the grid cannot walk it
  double margin = 0;
  SlabRay widened;  // the start moved ahead by the margin for near sides, back for far sides

  bool MayMeet(const Bounds& box) const { return widened.Meets(box, margin); }

  // Tests the boxes of a quad; bit k of the answer is set when box k may be met.
  unsigned MayMeet(const NodeQuad& q) const {
    unsigned hit = 0;
    for (int h = 0; h < 2; ++h) {
      Lanes tNear = {-Infinity, -Infinity}, tFar = {Infinity, Infinity};
      widened.Clip(q.lo[h], q.hi[h], tNear, tFar);
      for (int l = 0; l < 2; ++l)
        if (tNear[l] <= tFar[l] && tFar[l] >= -margin) hit |= 1u << (2 * h + l);
    }
    return hit & q.used;
  }
};

AcceleratedObjects::AcceleratedObjects(const ObjectList& objects, unsigned threads, StepTeam* team) {
  CollectMembers(objects);
  if (balls.empty()) return;
  while (buildLevels < MaxParallelBuildLevels && (2u << buildLevels) <= threads) ++buildLevels;
  MeasureRoot();
  BuildGrid(team);
  // Without a grid every ray walks the hierarchy: it is built before the first.
  if (grid == nullptr) BuildHierarchyOnce();
}

// Spheres with safe bounds are indexed, in list order; every other member is
// tested in list order. The root box takes every sphere's box in list order
// as the hierarchy's root takes it, so even the signs of its zero bounds are
// the root's.
void AcceleratedObjects::CollectMembers(const ObjectList& objects) {
  std::uint32_t order = 0;
  for (Shape* m = objects.First(); m != nullptr; m = m->Next) ++order;
  memberCount = order;
  balls.reserve(order);
  named.reserve(order);
  order = 0;
  for (Shape* m = objects.First(); m != nullptr; m = m->Next, ++order) {
    // Sphere is final: its type compared is a dynamic_cast without the walk
    // over base classes.
    auto* sphere = typeid(*m) == typeid(Sphere) ? static_cast<Sphere*>(m) : nullptr;
    const bool bounded = sphere != nullptr && Moderate(sphere->Centre.x) && Moderate(sphere->Centre.y) &&
                         Moderate(sphere->Centre.z) && Moderate(sphere->Radius);
    if (!bounded) {
      linear.push_back({m, order});
      continue;
    }
    balls.push_back({sphere->Centre.x, sphere->Centre.y, sphere->Centre.z, std::fabs(sphere->Radius)});
    named.push_back({sphere, order});
    root.Enclose(BoxOf(static_cast<std::uint32_t>(balls.size() - 1)));
    largestRadius = std::max(largestRadius, balls.back().radius);
  }
}

// Sphere i's box, made from its ball whenever it is needed, so that the index
// holds no box for a sphere: a scene of many spheres then touches less new
// memory before its first ray.
Bounds AcceleratedObjects::BoxOf(std::uint32_t i) const {
  const Ball& b = balls[i];
  const double c[3] = {b.x, b.y, b.z};
  Bounds box;
  for (int a = 0; a < 3; ++a) {
    // One step outwards covers the rounding of the sum.
    box.Low[a] = Down(Real(c[a]) - b.radius);
    box.High[a] = Up(Real(c[a]) + b.radius);
  }
  return box;
}

// The root box's centre and half-diagonal.
void AcceleratedObjects::MeasureRoot() {
  Real diagonal = 0;
  for (int a = 0; a < 3; ++a) {
    centre[a] = static_cast<double>((Real(root.Low[a]) + root.High[a]) / 2);
    const Real half = (Real(root.High[a]) - root.Low[a]) / 2;
    diagonal += half * half;
  }
  halfDiagonal = Up(real::sqrt(diagonal) * HalfDiagonalSlack);
}

void AcceleratedObjects::BuildGrid(StepTeam* team) {
  // The grid's widening is the widest margin of a ray that starts within
  // GridReach half-diagonals of the centre.
  const Real centreSize = real::fabs(Real(centre[0])) + real::fabs(Real(centre[1])) + real::fabs(Real(centre[2]));
  const double widening =
      Up(GridWideningPerHalfDiagonal * halfDiagonal +
         MarginPerCoordinate * (largestRadius + centreSize + GridStartReach * Real(halfDiagonal)) + SmallestMargin);
  // A part for each of the team's threads, each of at least GridPartSize spheres.
  const size_t count = balls.size();
  const unsigned parts = team != nullptr && count >= GridParallelSize
                             ? static_cast<unsigned>(std::min<size_t>(team->Threads(), count / GridPartSize))
                             : 1;
  const SphereGrid::BoxSource box = [this](size_t i) { return BoxOf(static_cast<std::uint32_t>(i)); };
  grid = std::make_unique<SphereGrid>(count, box, root, widening, team, parts);
  if (!grid->Worthwhile()) grid.reset();
}

// The first caller builds the hierarchy while any other waits for it; a build
// that fails (memory ran out) leaves none, and the next caller tries again.
void AcceleratedObjects::BuildHierarchyOnce() const {
  if (built.load(std::memory_order_acquire)) return;
  std::call_once(hierarchyOnce, [this] {
    // The only write to the index after its construction, made once.
    auto* self = const_cast<AcceleratedObjects*>(this);
    AllocateOrFail("AcceleratedObjects.Build", [self] { self->BuildHierarchy(); });
    self->built.store(true, std::memory_order_release);
  });
}

void AcceleratedObjects::BuildHierarchy() {
  const auto count = static_cast<std::uint32_t>(balls.size());
  // The build starts from the list's order whenever it runs, so the tree is
  // always the same.
  treeSpheres.clear();
  treeSpheres.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Ball& b = balls[i];
    treeSpheres.push_back({{b.x, b.y, b.z}, b.radius, BoxOf(i), i});
  }
  quads.clear();
  quadLevels = 0;
  Subtree whole;
  whole.nodes.reserve(2 * static_cast<size_t>(count) + 1);
  Build(whole, 0, count, 0, buildLevels);
  nodes = std::move(whole.nodes);
  treeDepth = whole.depth;
  treeOrder.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) treeOrder[k] = treeSpheres[k].index;
  std::vector<IndexedSphere>().swap(treeSpheres);
  if (nodes[0].count == 0) {
    quads.reserve(nodes.size() / 2 + 1);
    Pack(0, 1);
  }
  // The bounds above hold by construction; a tree beyond them would
  // overflow the walk's stack, so it is refused rather than walked.
  if (treeDepth > DepthLimit || quadLevels > QuadLevelLimit)
    throw std::logic_error("sphere hierarchy deeper than its walk can hold");
}

AcceleratedObjects::~AcceleratedObjects() = default;

// Packs inner node `node` and everything below it into quads; returns its quad.
// A quad holds the node's children, an inner child replaced by its own two.
std::uint32_t AcceleratedObjects::Pack(std::uint32_t node, std::uint32_t level) {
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

std::uint32_t AcceleratedObjects::Build(Subtree& tree, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t depth, unsigned parallelLevels) {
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
  const std::uint32_t split = depth < HeuristicDepth ? SplitPoint(first, count) : MedianSplit(first, count);
  if (parallelLevels == 0 || count < ParallelBuildSize) {
    Build(tree, first, split - first, depth + 1, 0);
    node.first = Build(tree, split, first + count - split, depth + 1, 0);
  } else {
    node.first = BuildHalvesApart(tree, first, split, first + count, depth + 1, parallelLevels - 1);
  }
  node.count = 0;
  tree.nodes[index] = node;
  return index;
}

// The two halves of a node touch disjoint ranges of the spheres, so the
// upper one can be built on a thread of its own, into a subtree numbered
// from 0; put after the lower one and renumbered, it is node for node what
// building both in turn gives. Returns the upper half's index.
std::uint32_t AcceleratedObjects::BuildHalvesApart(Subtree& tree, std::uint32_t first, std::uint32_t split,
                                                   std::uint32_t end, std::uint32_t depth, unsigned parallelLevels) {
  Subtree upper;
  std::exception_ptr upperError;
  const auto buildUpper = [&] {
    try {
      Build(upper, split, end - split, depth, parallelLevels);
    } catch (...) {
      upperError = std::current_exception();
    }
  };
  std::thread helper;
  {
    BreakDeferral startWithBreakBlocked;  // only the thread that writes the files takes the break key
    try {
      helper = std::thread([&] {
        BlockBreakOnThisThread();
        UseExtendedPrecision();
        buildUpper();
      });
    } catch (const std::system_error&) {
      // no thread to spare: the upper half is built below, after the lower
    }
  }
  try {
    Build(tree, first, split - first, depth, parallelLevels);
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  else buildUpper();
  if (upperError) std::rethrow_exception(upperError);
  const auto upperIndex = static_cast<std::uint32_t>(tree.nodes.size());
  for (Node n : upper.nodes) {
    if (n.count == 0) n.first += upperIndex;  // an inner node's second child; a leaf's first sphere stays
    tree.nodes.push_back(n);
  }
  tree.depth = std::max(tree.depth, upper.depth);
  return upperIndex;
}

// Chooses where to split by the surface area heuristic over binned centres,
// and orders the spheres so that the split is a position in the array.
std::uint32_t AcceleratedObjects::SplitPoint(std::uint32_t first, std::uint32_t count) {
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
    auto binOf = [&](const IndexedSphere& s) {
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
    auto middle = std::partition(begin, end, [&](const IndexedSphere& s) { return s.centre[bestAxis] < bestPlane; });
    if (middle != begin && middle != end) return static_cast<std::uint32_t>(middle - treeSpheres.begin());
  }
  // All centres together (or a degenerate cut): halve the range in array order.
  return first + count / 2;
}

// Halves the range, the lower centres on the axis they spread most along
// first: a split that bounds the depth whatever the centres are.
std::uint32_t AcceleratedObjects::MedianSplit(std::uint32_t first, std::uint32_t count) {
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
  std::nth_element(begin, begin + count / 2, begin + count, [axis](const IndexedSphere& a, const IndexedSphere& b) {
    return a.centre[axis] < b.centre[axis];
  });
  return first + count / 2;
}

std::uint32_t AcceleratedObjects::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.Intersects += memberCount;
  Search search(context);
  for (const Member& m : linear) search.Test(m.shape, m.order, ray);
  if (!balls.empty()) TestCulled(ray, search);
  // Spheres skipped because they cannot be hit count as tested and missed.
  context.Stats.SphereIntersects += static_cast<double>(balls.size() - search.spheresTested);
  if (search.bestList == nullptr) return 0;
  list = search.bestList;
  return search.total;
}

void AcceleratedObjects::TestAll(const Ray& ray, Search& search) const {
  for (const Named& s : named) search.Test(s.sphere, s.order, ray);
  search.spheresTested = static_cast<std::uint32_t>(named.size());
}

void AcceleratedObjects::TestCulled(const Ray& ray, Search& search) const {
  const Vector& O = ray.Origin;
  const Vector& D = ray.Direction;
  if (!Moderate(O.x) || !Moderate(O.y) || !Moderate(O.z) || !NearUnitLength(D)) return TestAll(ray, search);
  RaySlab slab;
  slab.o[0] = O.x, slab.o[1] = O.y, slab.o[2] = O.z;
  slab.d[0] = D.x, slab.d[1] = D.y, slab.d[2] = D.z;
  slab.margin = Margin(slab.o);
  slab.axisAligned = slab.d[0] == 0 || slab.d[1] == 0 || slab.d[2] == 0;
  slab.widened = SlabRay::Widened(slab.o, slab.d, slab.margin);
  if (grid != nullptr && !slab.axisAligned && slab.margin <= grid->Widening())
    return WalkGrid(slab, ray, search);
  if (!slab.MayMeet(root)) return;
  BuildHierarchyOnce();
  // The spheres of the leaves met are gathered, and pre-tested a batch at a
  // time once the walk is over or the batch full.
  const auto index = [](std::uint32_t sphere) { return sphere; };
  const auto once = [](std::uint32_t) { return 1u; };  // a hierarchy names each sphere in one leaf
  std::uint32_t batch[PretestBatch];
  std::uint32_t filled = 0;
  const auto gather = [&](std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = first; i < first + count; ++i) {
      if (filled == PretestBatch) {
        TestNamed(batch, filled, slab, ray, search, index, once);
        filled = 0;
      }
      batch[filled++] = treeOrder[i];
    }
  };
  if (nodes[0].count > 0) {
    gather(nodes[0].first, nodes[0].count);
  } else {
    std::uint32_t stack[WalkStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const NodeQuad& quad = quads[stack[--top]];
      const unsigned met = slab.MayMeet(quad);
      for (int k = 0; k < 4; ++k) {
        if ((met & (1u << k)) == 0) continue;
        if (quad.count[k] > 0) gather(quad.child[k], quad.count[k]);
        else stack[top++] = quad.child[k];
      }
    }
  }
  TestNamed(batch, filled, slab, ray, search, index, once);
}

// True when |D|^2, summed in long double, lies within DirectionTolerance of
// 1. Summed in double it is within 3.1 units in the last place of 1 of the
// long double sum for the directions this decides (|D|^2 near 1), so a
// double sum within half the tolerance answers alone, and only the others
// are summed again in long double.
bool AcceleratedObjects::NearUnitLength(const Vector& D) {
  const double quick = D.x * D.x + D.y * D.y + D.z * D.z;
  if (std::fabs(quick - 1) <= 0.5e-14) return true;
  const Real dd = Real(D.x) * D.x + Real(D.y) * D.y + Real(D.z) * D.z;
  return real::fabs(dd - 1) <= DirectionTolerance;
}

// The ray's margin: at least
//   MarginPerDistance * farthest + MarginPerCoordinate * (largestRadius + |O|_1) + SmallestMargin,
// farthest = |O - centre| + halfDiagonal, which bounds how far any centre
// lies from the start (docs/index-bounds.md, step 4). Summed in doubles,
// each of the dozen steps off by at most half a unit in the last place, and
// the sum taken 2^-40 of itself larger, which covers them all; the constants
// as doubles are within half a unit of their long double values.
double AcceleratedObjects::Margin(const double o[3]) const {
  double toCentre = 0;
  for (int a = 0; a < 3; ++a) toCentre += (o[a] - centre[a]) * (o[a] - centre[a]);
  const double farthest = std::sqrt(toCentre) + halfDiagonal;
  // The coordinate term covers the rounding of the start moved by the margin.
  const double start = std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]);
  const double sum = static_cast<double>(MarginPerDistance) * farthest +
                     static_cast<double>(MarginPerCoordinate) * (largestRadius + start) +
                     static_cast<double>(SmallestMargin);
  return Up(sum + sum * 0x1p-40);
}

// The ray's distance from each centre against the widened radius, and the
// far end of that stretch against the ray's start; the exact test for the
// spheres that pass.
inline bool AcceleratedObjects::MayHit(std::uint32_t i, const RaySlab& slab) const {
  const Ball& b = balls[i];
  const double lx = b.x - slab.o[0], ly = b.y - slab.o[1], lz = b.z - slab.o[2];
  const double tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  const double LL = lx * lx + ly * ly + lz * lz;
  const double reach = b.radius + slab.margin;
  return tca + reach >= -slab.margin && LL - tca * tca <= reach * reach;
}

// MayHit of two spheres side by side, lane by lane the same operations in
// the same order, so each answer is MayHit's; bit 0 for i, bit 1 for j.
inline unsigned AcceleratedObjects::MayHitPair(std::uint32_t i, std::uint32_t j, const RaySlab& slab) const {
  using Pair = double __attribute__((vector_size(16)));
  const Ball& a = balls[i];
  const Ball& b = balls[j];
  const Pair lx = Pair{a.x, b.x} - slab.o[0], ly = Pair{a.y, b.y} - slab.o[1], lz = Pair{a.z, b.z} - slab.o[2];
  const Pair tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  const Pair LL = lx * lx + ly * ly + lz * lz;
  const Pair reach = Pair{a.radius, b.radius} + slab.margin;
  const auto may = (tca + reach >= -slab.margin) & (LL - tca * tca <= reach * reach);
  return (may[0] != 0 ? 1u : 0u) | (may[1] != 0 ? 2u : 0u);
}

// True when the exact test certainly reports sphere i missed: the ray runs
// away from its centre (tca < 0) from a start on the sphere or outside it,
// or so little inside that the far root stays below HitEpsilon. Only rays
// the index culls come here (|D|^2 within 1e-14 of 1, moderate start and
// sphere). With u = 2^-53, the exact test's stored tca (T), |L|^2 and r^2
// against the doubles here (tF, lF, rF, from the same L):
//   |T - tF| <= 4.02u sqrt(|L|^2), at most |tF| / 100 as tF^2 >= 2.1e-27 lF;
//   X = (r^2 - |L|^2) + the rounding of the disc <= (rF - lF) + 7.2u (rF + lF),
//   and the sum as computed below is at most 0.78e-7 |tF| (1 + 3.1u), so
//   X <= 0.8e-7 |T|;
//   so s <= (|T| + max(X, 0) / (2 |T|)) (1 + 1.01u), and the far root
//   t1 = T + s <= 0.4e-7 + 1.01u |T| (1 + ...) <= 0.8e-7 < HitEpsilon, as
//   |T| <= 1.01 * 3.4e8; the near root is below it.
// |tF| >= 1e-100 keeps every quantity that decides far from underflow,
// where the errors are absolute: those add some 1e-323, below the slack.
inline bool AcceleratedObjects::CertainlyMisses(std::uint32_t i, const RaySlab& slab) const {
  const Ball& b = balls[i];
  const double lx = b.x - slab.o[0], ly = b.y - slab.o[1], lz = b.z - slab.o[2];
  const double tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  if (!(tca <= -MissNearest && tca >= -MissFarthest)) return false;
  const double LL = lx * lx + ly * ly + lz * lz;
  if (!(tca * tca >= MissAlongSquared * LL)) return false;
  const double RR = b.radius * b.radius;
  return (RR - LL) + MissRounding * (RR + LL) <= MissSlope * -tca;
}

// The exact test of sphere i, unless it certainly misses; a sphere passed
// over counts as tested and missed, as the exact test would count it.
inline void AcceleratedObjects::TestSphere(std::uint32_t i, const RaySlab& slab, const Ray& ray,
                                           Search& search) const {
  if (CertainlyMisses(i, slab)) return;
  search.Test(named[i].sphere, named[i].order, ray);
  ++search.spheresTested;
}

// Pre-tests the spheres items[0 .. count) name (sphere(item), their index;
// isNew(item), 0 for a sphere tested before), two at a time, keeps the
// answers as bits, and runs the exact tests after them, in order: the
// pre-tests then stream with no branch on their answers.
template <class SphereOf, class IsNew>
void AcceleratedObjects::TestNamed(const std::uint32_t* items, std::uint32_t count, const RaySlab& slab,
                                   const Ray& ray, Search& search, SphereOf sphere, IsNew isNew) const {
  for (std::uint32_t base = 0; base < count; base += PretestBatch) {
    const std::uint32_t* chunk = items + base;
    const std::uint32_t n = std::min(count - base, PretestBatch);
    std::uint64_t passed[PretestBatch / 64] = {};
    std::uint32_t k = 0;
    for (; k + 2 <= n; k += 2) {
      const unsigned may =
          MayHitPair(sphere(chunk[k]), sphere(chunk[k + 1]), slab) & (isNew(chunk[k]) | isNew(chunk[k + 1]) << 1);
      passed[k / 64] |= std::uint64_t{may} << (k % 64);  // k is even: both bits in one word
    }
    if (k < n && isNew(chunk[k]) && MayHit(sphere(chunk[k]), slab)) passed[k / 64] |= std::uint64_t{1} << (k % 64);
    for (std::uint32_t w = 0; w < PretestBatch / 64; ++w)
      for (std::uint64_t bits = passed[w]; bits != 0; bits &= bits - 1)
        TestSphere(sphere(chunk[64 * w + static_cast<std::uint32_t>(std::countr_zero(bits))]), slab, ray, search);
  }
}

// The grid names a sphere once for every cell of the walk it lies in, and
// marks it new in the first; the exact test runs there.
void AcceleratedObjects::WalkGrid(const RaySlab& slab, const Ray& ray, Search& search) const {
  SlabRay exact = slab.widened;  // the grid widened its boxes itself
  std::copy(std::begin(slab.o), std::end(slab.o), exact.StartForNear);
  std::copy(std::begin(slab.o), std::end(slab.o), exact.StartForFar);
  grid->Walk(exact, slab.o, slab.d, [&](const std::uint32_t* items, std::uint32_t count) {
    TestNamed(items, count, slab, ray, search, SphereGrid::BoxOf,
              [](std::uint32_t item) { return item > SphereGrid::IndexMask ? 1u : 0u; });
  });
}

}  // namespace lumivex
