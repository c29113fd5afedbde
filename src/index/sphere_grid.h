// Lumivex: a uniform grid over sphere boxes, walked cell by cell along a ray.
// It only names candidates, and the caller runs the exact test. A box lies
// in a block of cells, and a walk steps one axis at a time without ever
// turning back, so the cells of a walk that hold a box come one after
// another; each cell marks the boxes that begin there along each axis, so a
// walk can tell, with no record of what it has seen, the boxes the cell
// before already named.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/vector.h"
#include "index/bounds.h"

namespace lumivex {

class StepTeam;

class SphereGrid {
 public:
  /// Box i of the boxes to bin, made when it is asked for, so that the
  /// boxes of many spheres need not all be held at once.
  using BoxSource = std::function<Bounds(std::size_t)>;

  /// Bins `count` boxes, widened by `widening_`, into a grid over `within`.
  /// Boxes that would cover too many cells are kept aside and named on every
  /// walk. With a team, the boxes are binned in `parts` parts on its threads:
  /// the grid is the same, item for item, in any number of parts.
  SphereGrid(std::size_t count, const BoxSource& boxOf, const Bounds& within, double widening_,
             StepTeam* team = nullptr, unsigned parts = 1);

  /// True when walking is likely to beat a hierarchy for these boxes.
  bool Worthwhile() const { return worthwhile; }
  /// The widening the boxes were binned with: a walk is sound only for rays
  /// that need no more than this.
  double Widening() const { return widening; }
  /// True when `other` is this grid to the bit: its bounds and cells, every
  /// cell's items in order, its wide boxes and whether it is worthwhile.
  bool SameAs(const SphereGrid& other) const;

  /// An item of a cell: the box's index, and the Starts/Ends flags above it.
  static constexpr unsigned IndexBits = 25;
  static constexpr std::uint32_t IndexMask = (1u << IndexBits) - 1;
  static constexpr std::uint32_t Marked = 1u << 31;  // set in every item: kept whole, an item lies above IndexMask
  /// The box's cells begin (Starts) or end (Ends) at this cell along the axis.
  static constexpr std::uint32_t Starts(unsigned axis) { return 1u << (IndexBits + axis); }
  static constexpr std::uint32_t Ends(unsigned axis) { return 1u << (IndexBits + 3 + axis); }
  static std::uint32_t IndexOf(std::uint32_t item) { return item & IndexMask; }
  /// Items a walk copies at once, and the most it hands over in one batch.
  static constexpr std::uint32_t CopyWidth = 8;
  static constexpr std::uint32_t WalkBatch = 128;

  /// Names every box index whose widened box the ray (from t = -widening on)
  /// may pass through, a batch of items at a time: visit(items, count) for
  /// items[0 .. count). An item above IndexMask names its box for the first
  /// time in this walk; the others were named in the cell before (their
  /// flags cleared). `direction` must have no zero component; `ray` is the
  /// same ray for the slab test, unwidened.
  template <class Visit>
  void Walk(const SlabRay& ray, const double origin[3], const double direction[3], Visit visit) const;

 private:
  // The block of cells a widened box covers, from[a] to to[a] along axis a,
  // and the rows it reaches into; wide when that is more than a box may cover.
  struct Span {
    std::uint8_t from[3], to[3];
    std::uint16_t firstRow, lastRow;
    bool Wide() const { return firstRow > lastRow; }
  };
  // Rows [first, end) of cells: a row is the cells of one y and z.
  struct RowRange {
    unsigned first, end;
  };
  struct Binning;
  size_t Bin(std::size_t count, const BoxSource& boxOf, size_t cells, StepTeam* team, unsigned parts);
  long CellRange(const Bounds& box, int from[3], int to[3]) const;
  Span SpanOf(const Bounds& box) const;
  template <class Each>
  void ForCells(const Span& span, RowRange rows, Each each) const;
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
  // Box index and flags, as IndexOf and Starts/Ends read them; CopyWidth
  // items of padding at the end let a walk copy CopyWidth at a time from any
  // cell, the last one empty included.
  std::vector<std::uint32_t> items;
  std::vector<std::uint32_t> wide;  // items of the boxes named on every walk, each with Marked alone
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
  // A step along an axis enters a cell whose boxes are new where they
  // begin on that axis, seen from the side the walk comes from.
  std::uint32_t entered[3];
  for (unsigned a = 0; a < 3; ++a) {
    stride[a] = direction[a] > 0 ? unit[a] : 0u - unit[a];
    entered[a] = direction[a] > 0 ? Starts(a) : Ends(a);
  }
  const std::uint32_t* start = cellStart.data();
  const std::uint32_t* item = items.data();
  // The cells' items are gathered into one batch, CopyWidth at a time
  // whatever a cell holds, so an empty cell or a short one costs no branch;
  // the batch is handed over when it may not hold another copy.
  std::uint32_t batch[WalkBatch];
  std::uint32_t filled = 0;
  const auto gather = [&](const std::uint32_t* from, std::uint32_t count, __m128i keep) {
    for (;;) {
      if (filled > WalkBatch - CopyWidth) {
        visit(batch, filled);
        filled = 0;
      }
      std::uint32_t* to = batch + filled;
      const auto* source = reinterpret_cast<const __m128i*>(from);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(_mm_loadu_si128(source), keep));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_and_si128(_mm_loadu_si128(source + 1), keep));
      if (count <= CopyWidth) {
        filled += count;
        return;
      }
      filled += CopyWidth;
      from += CopyWidth;
      count -= CopyWidth;
    }
  };
  // The cell's index follows its coordinates step by step; a step that
  // leaves the grid ends the walk before the index is used. In the first
  // cell every box is new.
  __m128i keep = _mm_set1_epi32(-1);
  for (std::uint32_t c = CellIndex(cell);;) {
    gather(item + start[c], start[c + 1] - start[c], keep);
    const int a = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
    if (tNext[a] > tLeave) break;
    cell[a] += step[a];
    if (cell[a] == stop[a]) break;
    c += stride[a];
    tNext[a] += tDelta[a];
    keep = _mm_set1_epi32(static_cast<int>(IndexMask | entered[a]));
  }
  if (filled > 0) visit(batch, filled);
}

}  // namespace lumivex
