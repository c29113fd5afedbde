// Lumivex: the sphere index's facade: each ray routed to the grid, the
// hierarchy or every sphere, and the search for the nearest hit.
#include "index/accelerated_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "geometry/sphere.h"
#include "index/bounds.h"
#include "index/sphere_certain_hit.h"
#include "index/sphere_grid.h"
#include "index/sphere_hierarchy.h"
#include "index/sphere_pretest.h"
#include "platform/fatal_error.h"
#include "platform/step_team.h"

namespace lumivex {
namespace {

// The grid of GridParallelSize spheres or more is binned in parts of at
// least GridPartSize on the team's threads. The threads lent to the build
// are up by the time the binning begins (10,000 spheres: half a millisecond
// on one thread, some 0.2 ms on fifteen); below this size, splitting it
// only adds to the calling thread's work.
constexpr size_t GridParallelSize = 2000;
constexpr size_t GridPartSize = 512;
// Spheres pre-tested together before their exact tests: a multiple of 64.
constexpr std::uint32_t PretestBatch = 128;
// Coordinates beyond this stay out of the hierarchy, so no bound overflows.
constexpr double BoundLimit = 1e100;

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

bool Moderate(double v) { return std::isfinite(v) && std::fabs(v) <= BoundLimit; }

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
  // The nearest head hit as a double, +infinity while there is none: a
  // sphere whose roots both lie beyond it cannot be selected.
  double nearest = std::numeric_limits<double>::infinity();
  // Spheres counted as hit twice beyond `nearest` without their exact test.
  std::uint32_t certainHits = 0;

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
      nearest = t;
      bestOrder = order;
      bestList = hl;
    }
  }

  // What the exact tests of the spheres counted as certainly hit would have
  // added: each a hit, of a sphere, with two roots.
  void CountCertainHits() {
    context.Stats.Hits += certainHits;
    context.Stats.SphereHits += certainHits;
    total += 2 * certainHits;
  }
};

AcceleratedObjects::AcceleratedObjects(const ObjectList& objects, unsigned threads, StepTeam* team) {
  CollectMembers(objects);
  if (balls.empty()) return;
  buildLevels = SphereHierarchy::ParallelLevelsFor(threads, balls.size());
  MeasureRoot();
  BuildGrid(team);
  // Without a grid every ray walks the hierarchy: it is built before the first.
  if (grid == nullptr) BuildHierarchyOnce(team);
}

// Spheres with safe bounds are indexed, in list order; every other member is
// tested in list order. The root box takes every sphere's box in list order
// as the hierarchy's root takes it, so even the signs of its zero bounds are
// the root's.
void AcceleratedObjects::CollectMembers(const ObjectList& objects) {
  // The list's count of its members sizes the lists, without a walk over
  // a million shapes; the walk below counts them for the statistics.
  balls.reserve(objects.Members());
  exactSpheres.reserve(objects.Members());
  std::uint32_t order = 0;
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
    exactSpheres.push_back({sphere, order});
    root.Enclose(BoxOfBall(balls.back()));
    largestRadius = std::max(largestRadius, balls.back().radius);
  }
  memberCount = order;
}

// The root box's centre and half-diagonal.
void AcceleratedObjects::MeasureRoot() {
  Real diagonal = 0;
  for (int a = 0; a < 3; ++a) {
    centre[a] = static_cast<double>((Real(root.Low[a]) + root.High[a]) / 2);
    const Real half = (Real(root.High[a]) - root.Low[a]) / 2;
    diagonal += half * half;
  }
  halfDiagonal = DoubleAbove(real::sqrt(diagonal) * HalfDiagonalSlack);
}

void AcceleratedObjects::BuildGrid(StepTeam* team) {
  // The grid's widening is the widest margin of a ray that starts within
  // GridReach half-diagonals of the centre.
  const Real centreSize = real::fabs(Real(centre[0])) + real::fabs(Real(centre[1])) + real::fabs(Real(centre[2]));
  const double widening = DoubleAbove(
      GridWideningPerHalfDiagonal * halfDiagonal +
      MarginPerCoordinate * (largestRadius + centreSize + GridStartReach * Real(halfDiagonal)) + SmallestMargin);
  // A part for each of the team's threads, each of at least GridPartSize spheres.
  const size_t count = balls.size();
  const unsigned parts = team != nullptr && count >= GridParallelSize
                             ? static_cast<unsigned>(std::min<size_t>(team->Threads(), count / GridPartSize))
                             : 1;
  const SphereGrid::BoxSource box = [this](size_t i) { return BoxOfBall(balls[i]); };
  grid = std::make_unique<SphereGrid>(count, box, root, widening, team, parts);
  if (!grid->Worthwhile()) grid.reset();
}

// The first caller builds the hierarchy while any other waits for it; a build
// that fails (memory ran out) leaves none, and the next caller tries again.
// A lock rather than std::call_once: an exception leaving a call_once
// unwinds through the C library's pthread_once, which needs memory to load
// its unwinder, and aborts when memory is what ran out.
void AcceleratedObjects::BuildHierarchyOnce(StepTeam* team) const {
  if (built.load(std::memory_order_acquire)) return;
  const std::lock_guard guard(hierarchyLock);
  if (built.load(std::memory_order_relaxed)) return;
  // The only write to the index after its construction, made once.
  auto* self = const_cast<AcceleratedObjects*>(this);
  AllocateOrFail("AcceleratedObjects.Build", [self, team] { self->BuildHierarchy(team); });
  self->built.store(true, std::memory_order_release);
}

// The top of the tree is built on the team's threads; without one (the
// build of the first search that needs it) on a team of the build's own.
void AcceleratedObjects::BuildHierarchy(StepTeam* team) {
  if (team == nullptr && buildLevels > 0) {
    StepTeam own((1u << buildLevels) - 1);
    hierarchy = std::make_unique<SphereHierarchy>(balls, buildLevels, &own);
  } else {
    hierarchy = std::make_unique<SphereHierarchy>(balls, buildLevels, team);
  }
}

AcceleratedObjects::~AcceleratedObjects() = default;

std::uint32_t AcceleratedObjects::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.Intersects += memberCount;
  Search search(context);
  for (const ListedShape& m : linear) search.Test(m.shape, m.order, ray);
  if (!balls.empty()) TestCulled(ray, search);
  search.CountCertainHits();
  // Spheres skipped because they cannot be hit count as tested and missed.
  context.Stats.SphereIntersects += static_cast<double>(balls.size() - search.spheresTested);
  if (search.bestList == nullptr) return 0;
  list = search.bestList;
  return search.total;
}

void AcceleratedObjects::TestAll(const Ray& ray, Search& search) const {
  for (const ExactSphere& s : exactSpheres) search.Test(s.sphere, s.order, ray);
  search.spheresTested = static_cast<std::uint32_t>(exactSpheres.size());
}

void AcceleratedObjects::TestCulled(const Ray& ray, Search& search) const {
  const Vector& O = ray.Origin;
  const Vector& D = ray.Direction;
  if (!Moderate(O.x) || !Moderate(O.y) || !Moderate(O.z) || !NearUnitLength(D)) return TestAll(ray, search);
  PretestRay slab;
  slab.o[0] = O.x, slab.o[1] = O.y, slab.o[2] = O.z;
  slab.d[0] = D.x, slab.d[1] = D.y, slab.d[2] = D.z;
  slab.margin = Margin(slab.o, centre, halfDiagonal, largestRadius);
  slab.axisAligned = slab.d[0] == 0 || slab.d[1] == 0 || slab.d[2] == 0;
  slab.widened = SlabRay::Widened(slab.o, slab.d, slab.margin);
  if (grid != nullptr && !slab.axisAligned && slab.margin <= grid->Widening()) return WalkGrid(slab, ray, search);
  if (!slab.MayMeet(root)) return;
  BuildHierarchyOnce();
  // The spheres of the leaves met are gathered, and pre-tested a batch at a
  // time once the walk is over or the batch full.
  const auto index = [](std::uint32_t sphere) { return sphere; };
  const auto once = [](std::uint32_t) { return 1u; };  // a hierarchy names each sphere in one leaf
  std::uint32_t batch[PretestBatch];
  std::uint32_t filled = 0;
  hierarchy->Walk(slab, [&](std::uint32_t sphere) {
    if (filled == PretestBatch) {
      TestNamed(batch, filled, slab, ray, search, index, once);
      filled = 0;
    }
    batch[filled++] = sphere;
  });
  TestNamed(batch, filled, slab, ray, search, index, once);
}

// The exact test of sphere i, unless it certainly misses, or is certainly
// hit twice beyond the nearest hit so far; a sphere passed over counts as
// tested, and as missed or hit as the exact test would count it.
inline void AcceleratedObjects::TestSphere(std::uint32_t i, const PretestRay& slab, const Ray& ray,
                                           Search& search) const {
  const Ball& b = balls[i];
  if (CertainlyMisses(b, slab)) return;
  // Until a hit is held nothing can be beyond it, and the test is not worth its cost.
  if (search.bestList != nullptr &&
      CertainlyHitsBeyond(b.x - slab.o[0], b.y - slab.o[1], b.z - slab.o[2], slab.d, b.radius, search.nearest)) {
    ++search.certainHits;
    return;
  }
  search.Test(exactSpheres[i].sphere, exactSpheres[i].order, ray);
  ++search.spheresTested;
}

// Pre-tests the spheres items[0 .. count) name (sphere(item), their index;
// isNew(item), 0 for a sphere tested before), two at a time, keeps the
// answers as bits, and runs the exact tests after them, in order: the
// pre-tests then stream with no branch on their answers. The spheres tested
// before are left out first, with no branch either, so that none takes a
// pre-test.
template <class SphereOf, class IsNew>
void AcceleratedObjects::TestNamed(const std::uint32_t* items, std::uint32_t count, const PretestRay& slab,
                                   const Ray& ray, Search& search, SphereOf sphere, IsNew isNew) const {
  std::uint32_t fresh[PretestBatch];
  for (std::uint32_t base = 0; base < count; base += PretestBatch) {
    const std::uint32_t* chunk = items + base;
    const std::uint32_t taken = std::min(count - base, PretestBatch);
    std::uint32_t n = 0;
    for (std::uint32_t k = 0; k < taken; ++k) {
      fresh[n] = sphere(chunk[k]);
      n += isNew(chunk[k]);
    }
    std::uint64_t passed[PretestBatch / 64] = {};
    std::uint32_t k = 0;
    for (; k + 2 <= n; k += 2) {
      const unsigned may = MayHitPair(balls[fresh[k]], balls[fresh[k + 1]], slab);
      passed[k / 64] |= std::uint64_t{may} << (k % 64);  // k is even: both bits in one word
    }
    if (k < n && MayHit(balls[fresh[k]], slab)) passed[k / 64] |= std::uint64_t{1} << (k % 64);
    for (std::uint32_t w = 0; w < PretestBatch / 64; ++w)
      for (std::uint64_t bits = passed[w]; bits != 0; bits &= bits - 1)
        TestSphere(fresh[64 * w + static_cast<std::uint32_t>(std::countr_zero(bits))], slab, ray, search);
  }
}

// The grid names a sphere once for every cell of the walk it lies in, and
// marks it new in the first; the exact test runs there.
void AcceleratedObjects::WalkGrid(const PretestRay& slab, const Ray& ray, Search& search) const {
  SlabRay exact = slab.widened;  // the grid widened its boxes itself
  std::copy(std::begin(slab.o), std::end(slab.o), exact.StartForNear);
  std::copy(std::begin(slab.o), std::end(slab.o), exact.StartForFar);
  grid->Walk(exact, slab.o, slab.d, [&](const std::uint32_t* items, std::uint32_t count) {
    TestNamed(items, count, slab, ray, search, SphereGrid::IndexOf,
              [](std::uint32_t item) { return item > SphereGrid::IndexMask ? 1u : 0u; });
  });
}

}  // namespace lumivex
