// Lumivex: the fast engine's grid walk against the plain scan for spheres
// just above a cell boundary. A sphere of radius 1e-12 is "hit", in the
// exact test's rounded arithmetic, by rays passing within some 1e-8 of its
// centre; a ray just below the boundary, grazing the low side of the cell
// above, meets such a sphere while the walk stays in the cell below. The
// grid must hold the sphere in that cell too (its box widened on the low
// side), or the fast engine misses what the plain scan reports; and the
// same with the sides exchanged.
//
// The layout fixes the boundary without knowing the grid's rules in
// detail: the spheres' bounds are symmetric about y = 0 and the lattice
// gives an even number of cells along y, so the middle boundary is y = 0
// (to within a rounding of the cell size). If the layout stops giving such a
// grid, the cases still compare the two searches; the mutation run tells
// whether they still reach the boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/object_list.h"
#include "geometry/sphere.h"
#include "geometry_fixture.h"
#include "index/accelerated_objects.h"

namespace lumivex {
namespace {

using testing::TraceBench;
using testing::Unit;

struct Found {
  std::uint32_t Count = 0;
  double T = 0;
  const Shape* On = nullptr;
};

Found Search(Shape& shapes, const Ray& ray) {
  TraceBench bench;
  HitList hits;
  HitList* handle = &hits;
  Found found;
  found.Count = shapes.Intersect(ray, handle, bench.Context);
  if (found.Count != 0 && handle->Head != nullptr) {
    found.T = handle->Head->T;
    found.On = handle->Head->ShapeLink;
  }
  return found;
}

TEST(GridBoundaryTest, TinySpheresJustAboveACellBoundaryAreFoundFromBelow) {
  ObjectList list;
  // The lattice: 5 x 5 x 5 spheres of radius 0.1 at the whole numbers from
  // -2 to 2, so the bounds are symmetric and, with the probes, the grid has
  // 6 cells along each axis: its middle boundary along y is y = 0.
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k)
        list.AddShape(std::make_unique<Sphere>(Vector{double(i), double(j), double(k)}, 0.1), nullptr);
  // Probes: tiny spheres at heights from 1e-10 to 1e-8 above y = 0 (and as
  // many below it), spread along x at z between the lattice planes.
  std::vector<Vector> probes;
  for (double side : {1.0, -1.0})
    for (int i = 0; i < 30; ++i) {
      const double height = side * 1e-10 * std::pow(10.0, i / 15.0);
      probes.push_back({-1.9 + 0.13 * i, height, (side > 0 ? 0.5 : -0.5) + 0.001 * i});
      list.AddShape(std::make_unique<Sphere>(probes.back(), 1e-12), nullptr);
    }
  AcceleratedObjects index(list);
  ASSERT_TRUE(index.Worthwhile());

  int hitByScan = 0;
  for (const Vector& p : probes) {
    for (double beyond : {0.0, 0.5, 1.0, 2.0}) {
      // Almost along +x (no direction component exactly 0: the walk is for
      // such rays), from inside the bounds, just across the boundary from
      // the probe.
      const double y = beyond == 0 ? (p.y > 0 ? -1e-11 : 1e-11) : -beyond * p.y;
      const Ray ray{{-2.05, y, p.z}, Unit(Vector{1, 1e-17, 1e-17})};
      const Found plain = Search(list, ray);
      const Found fast = Search(index, ray);
      SCOPED_TRACE("probe at y = " + std::to_string(p.y) + ", ray at y = " + std::to_string(y));
      EXPECT_EQ(fast.Count, plain.Count);
      EXPECT_EQ(fast.T, plain.T);
      EXPECT_EQ(fast.On, plain.On);
      if (plain.Count != 0) ++hitByScan;
    }
  }
  EXPECT_GT(hitByScan, 20) << "the rays must meet the probes, or nothing is tested";
}

}  // namespace
}  // namespace lumivex
