// Lumivex: the bounding volume hierarchy over the spheres.
#include "geometry/accelerated_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/sphere.h"

namespace lumivex {
namespace {

constexpr std::uint32_t LeafSize = 4;
constexpr int MaxStack = 128;
// Coordinates beyond this stay out of the hierarchy, so no bound overflows.
constexpr double BoundLimit = 1e100;

bool Moderate(double v) { return std::isfinite(v) && std::fabs(v) <= BoundLimit; }

double Down(Real v) { return std::nextafter(static_cast<double>(v), -std::numeric_limits<double>::infinity()); }
double Up(Real v) { return std::nextafter(static_cast<double>(v), std::numeric_limits<double>::infinity()); }

}  // namespace

// What one search has found so far.
struct AcceleratedObjects::Search {
  TraceContext& context;
  long double best = NearestLimit;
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

AcceleratedObjects::AcceleratedObjects(const ObjectList& objects) {
  std::uint32_t order = 0;
  for (Shape* m = objects.First(); m != nullptr; m = m->Next, ++order) {
    auto* sphere = dynamic_cast<Sphere*>(m);
    const bool bounded = sphere != nullptr && Moderate(sphere->Centre.x) && Moderate(sphere->Centre.y) &&
                         Moderate(sphere->Centre.z) && Moderate(sphere->Radius);
    if (!bounded) {
      linear.push_back({m, order});
      continue;
    }
    IndexedSphere s{sphere, order, {}, {}};
    const double r = std::fabs(sphere->Radius);
    const double c[3] = {sphere->Centre.x, sphere->Centre.y, sphere->Centre.z};
    for (int a = 0; a < 3; ++a) {
      // One step outwards covers the rounding of the sum.
      s.lo[a] = Down(Real(c[a]) - r);
      s.hi[a] = Up(Real(c[a]) + r);
    }
    largestRadius = std::max(largestRadius, r);
    spheres.push_back(s);
  }
  memberCount = order;
  if (spheres.empty()) return;
  nodes.reserve(2 * spheres.size() / LeafSize + 2);
  Build(0, static_cast<std::uint32_t>(spheres.size()));
  Real diagonal = 0;
  for (int a = 0; a < 3; ++a) {
    centre[a] = static_cast<double>((Real(nodes[0].lo[a]) + nodes[0].hi[a]) / 2);
    const Real half = (Real(nodes[0].hi[a]) - nodes[0].lo[a]) / 2;
    diagonal += half * half;
  }
  halfDiagonal = Up(std::sqrt(diagonal) * 1.01L);
}

std::uint32_t AcceleratedObjects::Build(std::uint32_t first, std::uint32_t count) {
  const std::uint32_t index = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(Node{});
  Node node{};
  for (int a = 0; a < 3; ++a) {
    node.lo[a] = std::numeric_limits<double>::infinity();
    node.hi[a] = -std::numeric_limits<double>::infinity();
  }
  for (std::uint32_t i = first; i < first + count; ++i)
    for (int a = 0; a < 3; ++a) {
      node.lo[a] = std::min(node.lo[a], spheres[i].lo[a]);
      node.hi[a] = std::max(node.hi[a], spheres[i].hi[a]);
    }
  if (count <= LeafSize) {
    node.first = first;
    node.count = count;
    nodes[index] = node;
    return index;
  }
  // Split at the median centre along the widest axis.
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis]) axis = a;
  const std::uint32_t half = count / 2;
  auto begin = spheres.begin() + first;
  std::nth_element(begin, begin + half, begin + count, [axis](const IndexedSphere& p, const IndexedSphere& q) {
    return Real(p.lo[axis]) + p.hi[axis] < Real(q.lo[axis]) + q.hi[axis];
  });
  Build(first, half);
  node.first = Build(first + half, count - half);
  node.count = 0;
  nodes[index] = node;
  return index;
}

std::uint32_t AcceleratedObjects::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.Intersects += memberCount;
  Search search{context};
  for (const Member& m : linear) search.Test(m.shape, m.order, ray);
  if (!spheres.empty()) TestCulled(ray, search);
  // Spheres skipped because they cannot be hit count as tested and missed.
  context.Stats.SphereIntersects += static_cast<double>(spheres.size() - search.spheresTested);
  if (search.bestList == nullptr) return 0;
  list = search.bestList;
  return search.total;
}

void AcceleratedObjects::TestAll(const Ray& ray, Search& search) const {
  for (const IndexedSphere& s : spheres) search.Test(s.sphere, s.order, ray);
  search.spheresTested = static_cast<std::uint32_t>(spheres.size());
}

// Skips the boxes that the ray provably misses. The exact sphere test can
// report a hit only where the ray passes within
//   |r| + 1.01 u |r| + 2.5 sqrt(u) |L| + u |L|   (u = 2^-53, L = centre - origin)
// of the centre, and only if that stretch of the ray lies at t > -u |L|.
// Each box is widened by a margin that is many times that excess, taken over
// the largest |L| any sphere can have for this ray; the widening also covers
// the rounding of the box test itself.
void AcceleratedObjects::TestCulled(const Ray& ray, Search& search) const {
  const Vector& O = ray.Origin;
  const Vector& d = ray.Direction;
  const Real dd = Real(d.x) * d.x + Real(d.y) * d.y + Real(d.z) * d.z;
  if (!Moderate(O.x) || !Moderate(O.y) || !Moderate(O.z) || !(dd > 0.999L && dd < 1.001L))
    return TestAll(ray, search);
  const double o[3] = {O.x, O.y, O.z};
  const double dir[3] = {d.x, d.y, d.z};
  Real toCentre = 0;
  for (int a = 0; a < 3; ++a) toCentre += (Real(o[a]) - centre[a]) * (Real(o[a]) - centre[a]);
  const Real farthest = std::sqrt(toCentre) + halfDiagonal;
  const double margin = Up(1e-6L * farthest + 1e-14L * largestRadius + 1e-300L);
  double inverse[3];
  for (int a = 0; a < 3; ++a) inverse[a] = dir[a] != 0 ? 1.0 / dir[a] : 0.0;

  std::uint32_t stack[MaxStack];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes[stack[--top]];
    double tNear = -std::numeric_limits<double>::infinity();
    double tFar = std::numeric_limits<double>::infinity();
    bool missed = false;
    for (int a = 0; a < 3 && !missed; ++a) {
      const double low = (node.lo[a] - o[a]) - margin;
      const double high = (node.hi[a] - o[a]) + margin;
      if (dir[a] == 0) {
        missed = low > 0 || high < 0;
        continue;
      }
      double t1 = low * inverse[a], t2 = high * inverse[a];
      if (t1 > t2) std::swap(t1, t2);
      tNear = std::max(tNear, t1);
      tFar = std::min(tFar, t2);
      missed = tNear > tFar || tFar < -margin;
    }
    if (missed) continue;
    if (node.count == 0) {
      stack[top++] = static_cast<std::uint32_t>(&node - nodes.data()) + 1;
      stack[top++] = node.first;
      continue;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
      search.Test(spheres[i].sphere, spheres[i].order, ray);
    search.spheresTested += node.count;
  }
}

}  // namespace lumivex
