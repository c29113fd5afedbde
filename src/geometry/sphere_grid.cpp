// Lumivex: a uniform grid over sphere boxes.
#include "geometry/sphere_grid.h"

#include <algorithm>
#include <cmath>

namespace lumivex {
namespace {

constexpr int MaxCellsPerAxis = 128;
constexpr long MaxCellsPerBox = 64;
constexpr double CellsPerBox = 1.0;
// The grid's bounds lie this many widenings outside the boxes' bounds: a
// box widened once lies inside with a widening to spare, so no cell of it is
// clamped and the walk enters before reaching it.
constexpr double BoundsWidenings = 2;

}  // namespace

SphereGrid::SphereGrid(const std::vector<const Bounds*>& boxes, const Bounds& within, double widening_)
    : widening(widening_) {
  const size_t n = boxes.size();
  if (n > IndexMask + size_t{1}) return;  // more boxes than an item can name: not worthwhile
  double volume = 1;
  int flatAxes = 0;
  for (int a = 0; a < 3; ++a) {
    bounds.Low[a] = within.Low[a] - BoundsWidenings * widening;
    bounds.High[a] = within.High[a] + BoundsWidenings * widening;
    low[a] = bounds.Low[a];
    const double extent = bounds.High[a] - bounds.Low[a];
    if (extent > 0) volume *= extent;
    else ++flatAxes;
  }
  const double edge = std::cbrt(volume / (CellsPerBox * static_cast<double>(n)));
  long cells = 1;
  for (int a = 0; a < 3; ++a) {
    const double extent = bounds.High[a] - bounds.Low[a];
    const double wanted = extent > 0 && edge > 0 ? std::ceil(extent / edge) : 1;
    dims[a] = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(MaxCellsPerAxis)));
    cellSize[a] = extent > 0 ? extent / dims[a] : 1;
    inverseCell[a] = 1 / cellSize[a];
    cells *= dims[a];
  }
  // Count, then fill, the cells each widened box covers.
  std::vector<std::uint32_t> counts(static_cast<size_t>(cells) + 1, 0);
  auto range = [&](const Bounds* box, int from[3], int to[3]) {
    long covered = 1;
    for (int a = 0; a < 3; ++a) {
      from[a] = CellOf(box->Low[a] - widening, a);
      to[a] = CellOf(box->High[a] + widening, a);
      covered *= to[a] - from[a] + 1;
    }
    return covered;
  };
  // each(cell index, the flags of the box's item in that cell)
  auto forCells = [&](const int from[3], const int to[3], auto each) {
    for (int z = from[2]; z <= to[2]; ++z)
      for (int y = from[1]; y <= to[1]; ++y)
        for (int x = from[0]; x <= to[0]; ++x) {
          const int cell[3] = {x, y, z};
          std::uint32_t flags = Named;
          for (unsigned a = 0; a < 3; ++a) {
            if (cell[a] == from[a]) flags |= Starts(a);
            if (cell[a] == to[a]) flags |= Ends(a);
          }
          each(CellIndex(cell), flags);
        }
  };
  for (size_t i = 0; i < n; ++i) {
    int from[3], to[3];
    if (range(boxes[i], from, to) > MaxCellsPerBox) continue;
    forCells(from, to, [&](size_t c, std::uint32_t) { ++counts[c]; });
  }
  cellStart.assign(static_cast<size_t>(cells) + 1, 0);
  size_t occupied = 0;
  for (size_t c = 0; c < static_cast<size_t>(cells); ++c) {
    cellStart[c + 1] = cellStart[c] + counts[c];
    if (counts[c] > 0) ++occupied;
  }
  items.resize(cellStart.back() + CopyWidth);  // an empty cell at the end is copied from too
  std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    int from[3], to[3];
    if (range(boxes[i], from, to) > MaxCellsPerBox) {
      wide.push_back(static_cast<std::uint32_t>(i) | Named);
      continue;
    }
    forCells(from, to, [&](size_t c, std::uint32_t flags) { items[fill[c]++] = static_cast<std::uint32_t>(i) | flags; });
  }
  // A grid pays when most cells it walks hold something and few boxes lie
  // wide. Spheres of many sizes (a sphereflake: a third of the cells held)
  // leave many empty and crowd the others, and the hierarchy walks them faster.
  worthwhile = flatAxes == 0 && n >= 64 && occupied * 2 >= static_cast<size_t>(cells) && wide.size() * 16 <= n;
}

}  // namespace lumivex
