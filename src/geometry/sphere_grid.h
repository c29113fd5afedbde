// Lumivex: a uniform grid over sphere boxes, walked cell by cell along a ray.
// It only names candidates: a sphere may be named more than once per walk,
// and the caller runs the exact test.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/bounds.h"
#include "geometry/vector.h"

namespace lumivex {

class SphereGrid {
 public:
  /// Bins the boxes, widened by `widening_`, into a grid over `within`. Boxes
  /// that would cover too many cells are kept aside and named on every walk.
  SphereGrid(const std::vector<const Bounds*>& boxes, const Bounds& within, double widening_);

  /// True when walking is likely to beat a hierarchy for these boxes.
  bool Worthwhile() const { return worthwhile; }
  /// The widening the boxes were binned with: a walk is sound only for rays
  /// that need no more than this.
  double Widening() const { return widening; }

  /// Names every box index whose widened box the ray (from t = -widening on)
  /// may pass through, a run at a time: visit(first, count) for the indices
  /// first[0 .. count). `direction` must have no zero component; `ray` is
  /// the same ray for the slab test, unwidened.
  template <class Visit>
  void Walk(const SlabRay& ray, const double origin[3], const double direction[3], Visit visit) const;

 private:
  int CellOf(double coordinate, int axis) const;
  /// Where a cell's items begin in cellStart; every coordinate is within dims.
  std::uint32_t CellIndex(const int cell[3]) const {
    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    return (u(cell[2]) * u(dims[1]) + u(cell[1])) * u(dims[0]) + u(cell[0]);
  }

  double low[3];
  double cellSize[3];
  double inverseCell[3];
  int dims[3];
  std::vector<std::uint32_t> cellStart;  // cell c holds items[cellStart[c] .. cellStart[c + 1])
  std::vector<std::uint32_t> items;
  std::vector<std::uint32_t> wide;  // boxes named on every walk
  double widening;
  Bounds bounds;  // the boxes' bounds, widened twice: every widened box lies inside with room to spare
  bool worthwhile = false;
};

inline int SphereGrid::CellOf(double coordinate, int axis) const {
  const double cell = (coordinate - low[axis]) * inverseCell[axis];
  if (!(cell >= 0)) return 0;
  if (cell >= dims[axis] - 1) return dims[axis] - 1;
  return static_cast<int>(cell);
}

template <class Visit>
void SphereGrid::Walk(const SlabRay& ray, const double origin[3], const double direction[3], Visit visit) const {
  if (!wide.empty()) visit(wide.data(), static_cast<std::uint32_t>(wide.size()));
  // The stretch of the ray inside the grid's bounds.
  double tEnter = -widening, tLeave = 1e308;
  ray.Clip(bounds.Low, bounds.High, tEnter, tLeave);
  if (tEnter > tLeave) return;
  const double* inverse = ray.Inverse;
  int cell[3], step[3], stop[3];
  std::uint32_t stride[3];  // what a step along the axis adds to the cell's index, modulo 2^32
  double tNext[3], tDelta[3];
  for (int a = 0; a < 3; ++a) {
    cell[a] = CellOf(origin[a] + tEnter * direction[a], a);
    step[a] = direction[a] > 0 ? 1 : -1;
    stop[a] = direction[a] > 0 ? dims[a] : -1;
    const double boundary = low[a] + (cell[a] + (direction[a] > 0 ? 1 : 0)) * cellSize[a];
    tNext[a] = (boundary - origin[a]) * inverse[a];
    tDelta[a] = cellSize[a] * (inverse[a] > 0 ? inverse[a] : -inverse[a]);
  }
  const std::uint32_t unit[3] = {1, static_cast<std::uint32_t>(dims[0]),
                                 static_cast<std::uint32_t>(dims[0]) * static_cast<std::uint32_t>(dims[1])};
  for (int a = 0; a < 3; ++a) stride[a] = direction[a] > 0 ? unit[a] : 0u - unit[a];
  const std::uint32_t* start = cellStart.data();
  // The cell's index follows its coordinates step by step; a step that
  // leaves the grid ends the walk before the index is used.
  for (std::uint32_t c = CellIndex(cell);;) {
    if (start[c + 1] > start[c]) visit(items.data() + start[c], start[c + 1] - start[c]);
    const int a = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
    if (tNext[a] > tLeave) return;
    cell[a] += step[a];
    if (cell[a] == stop[a]) return;
    c += stride[a];
    tNext[a] += tDelta[a];
  }
}

}  // namespace lumivex
