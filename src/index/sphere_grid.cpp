// Lumivex: a uniform grid over sphere boxes.
#include "index/sphere_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/step_team.h"

namespace lumivex {
namespace {

constexpr int MaxCellsPerAxis = 128;
constexpr long MaxCellsPerBox = 64;
constexpr double CellsPerBox = 1.0;
// From this many boxes on, the items (a box covers about eleven cells at a
// cell a box) take more memory, and more of the build's time, than the
// tracing saves: a quarter of a cell a box about halves a million spheres' items,
// cuts their peak memory by about 30 MB and costs their rays about 7 %.
constexpr size_t LargeGridSize = 500000;
constexpr double LargeGridCellsPerBox = 0.25;
// The grid's bounds lie this many widenings outside the boxes' bounds: a
// box widened once lies inside with a widening to spare, so no cell of it is
// clamped and the walk enters before reaching it.
constexpr double BoundsWidenings = 2;
static_assert(MaxCellsPerAxis <= 256, "a span's cells are bytes");
// A wide span's first row: beyond every row of cells.
constexpr std::uint16_t WideRow = 0xFFFF;
static_assert(MaxCellsPerAxis * MaxCellsPerAxis < WideRow, "a span's rows are 16 bits");

// Runs part(k) for every k in [0, parts): on the team's threads, or in turn without one.
template <class Part>
void RunParts(StepTeam* team, unsigned parts, const Part& part) {
  if (team != nullptr) return team->Run(parts, part);
  for (unsigned k = 0; k < parts; ++k) part(k);
}

// Where part k of `parts` contiguous parts of `count` things begins.
size_t PartStart(size_t count, unsigned k, unsigned parts) { return count * k / parts; }

}  // namespace

SphereGrid::SphereGrid(std::size_t count, const BoxSource& boxOf, const Bounds& within, double widening_,
                       StepTeam* team, unsigned parts)
    : widening(widening_) {
  const size_t n = count;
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
  const double perBox = n >= LargeGridSize ? LargeGridCellsPerBox : CellsPerBox;
  const double edge = std::cbrt(volume / (perBox * static_cast<double>(n)));
  long cells = 1;
  for (int a = 0; a < 3; ++a) {
    const double extent = bounds.High[a] - bounds.Low[a];
    const double wanted = extent > 0 && edge > 0 ? std::ceil(extent / edge) : 1;
    dims[a] = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(MaxCellsPerAxis)));
    cellSize[a] = extent > 0 ? extent / dims[a] : 1;
    inverseCell[a] = 1 / cellSize[a];
    cells *= dims[a];
  }
  const size_t occupied = Bin(n, boxOf, static_cast<size_t>(cells), team, parts);
  // A grid pays when most cells it walks hold something and few boxes lie
  // wide. Spheres of many sizes (a sphereflake: a third of the cells held)
  // leave many empty and crowd the others, and the hierarchy walks them faster.
  worthwhile = flatAxes == 0 && n >= 64 && occupied * 2 >= static_cast<size_t>(cells) && wide.size() * 16 <= n;
}

bool SphereGrid::SameAs(const SphereGrid& other) const {
  const auto bits = [](const double* v, const double* w, size_t count) {
    return std::memcmp(v, w, count * sizeof(double)) == 0;
  };
  return bits(low, other.low, 3) && bits(cellSize, other.cellSize, 3) && bits(inverseCell, other.inverseCell, 3) &&
         std::equal(dims, dims + 3, other.dims) && bits(&widening, &other.widening, 1) &&
         bits(bounds.Low, other.bounds.Low, 3) && bits(bounds.High, other.bounds.High, 3) &&
         cellStart == other.cellStart && items == other.items && wide == other.wide && worthwhile == other.worthwhile;
}

long SphereGrid::CellRange(const Bounds& box, int from[3], int to[3]) const {
  long covered = 1;
  for (int a = 0; a < 3; ++a) {
    from[a] = CellOf(box.Low[a] - widening, a);
    to[a] = CellOf(box.High[a] + widening, a);
    covered *= to[a] - from[a] + 1;
  }
  return covered;
}

// each(cell index, the flags of the box's item in that cell) for the cells
// of the span that lie in rows [rows.first, rows.end), in cell order.
template <class Each>
void SphereGrid::ForCells(const Span& span, RowRange rows, Each each) const {
  const auto rowsAlong = static_cast<unsigned>(dims[1]);
  for (unsigned z = span.from[2]; z <= span.to[2]; ++z)
    for (unsigned y = span.from[1]; y <= span.to[1]; ++y) {
      const unsigned row = z * rowsAlong + y;
      if (row < rows.first || row >= rows.end) continue;
      for (unsigned x = span.from[0]; x <= span.to[0]; ++x) {
        const unsigned cell[3] = {x, y, z};
        std::uint32_t flags = Marked;
        for (unsigned a = 0; a < 3; ++a) {
          if (cell[a] == span.from[a]) flags |= Starts(a);
          if (cell[a] == span.to[a]) flags |= Ends(a);
        }
        each(row * static_cast<unsigned>(dims[0]) + x, flags);
      }
    }
}

// The binning of the boxes into the cells, step by step. The block of cells
// of each box is found for parts of the boxes at a time; then each part of
// the rows of cells (a row: the cells of one y and z) is counted and filled
// on its own from the boxes that reach into it, in box order, so a cell's
// items are in box order however many parts there are.
struct SphereGrid::Binning {
  Binning(SphereGrid& binned, size_t count, const BoxSource& boxes, size_t cellCount, StepTeam* helpers,
          unsigned partCount)
      : grid(binned),
        boxOf(boxes),
        n(count),
        cells(cellCount),
        rows(static_cast<size_t>(binned.dims[1]) * static_cast<size_t>(binned.dims[2])),
        rowLength(static_cast<size_t>(binned.dims[0])),
        team(helpers != nullptr && partCount > 1 ? helpers : nullptr),
        parts(team != nullptr ? partCount : 1),
        spans(new Span[n]) {}

  void FindSpans();
  size_t CountCells();
  void FillCells();
  std::vector<std::uint16_t> PartsOfRows() const;
  void PickReaching(unsigned k);
  template <class Each>
  void ForEachItem(unsigned k, Each each) const;
  RowRange RowsOf(unsigned k) const {
    return RowRange{static_cast<unsigned>(PartStart(rows, k, parts)),
                    static_cast<unsigned>(PartStart(rows, k + 1, parts))};
  }

  SphereGrid& grid;
  const BoxSource& boxOf;
  const size_t n, cells, rows, rowLength;
  StepTeam* const team;
  const unsigned parts;
  const std::unique_ptr<Span[]> spans;
  // With parts: the boxes that reach into part k's rows, in box order, are
  // reaching[reachingFrom[k] .. reachingFrom[k] + reachingIn[k]).
  std::unique_ptr<std::uint32_t[]> reaching;
  std::vector<size_t> reachingFrom, reachingIn;
  std::vector<std::uint32_t> itemsBefore;  // [k]: the items of the parts of rows before part k
};

// Counts, then fills, the cells each widened box covers; returns the cells
// that hold an item.
size_t SphereGrid::Bin(std::size_t count, const BoxSource& boxOf, size_t cells, StepTeam* team, unsigned parts) {
  Binning binning(*this, count, boxOf, cells, team, parts);
  binning.FindSpans();
  const size_t occupied = binning.CountCells();
  binning.FillCells();
  return occupied;
}

// Every box's span, the wide boxes in box order, and the room for the
// boxes that reach into each part of the rows.
void SphereGrid::Binning::FindSpans() {
  std::vector<std::uint32_t> wideIn(parts, 0);
  const std::vector<std::uint16_t> partOf = PartsOfRows();
  // [j * parts + k]: boxes of part j that reach into the rows of part k
  std::vector<size_t> reachCount(parts > 1 ? parts * parts : 0, 0);
  RunParts(team, parts, [&](unsigned j) {
    std::uint32_t wideCount = 0;
    size_t* reach = reachCount.data() + j * parts;
    for (size_t i = PartStart(n, j, parts); i < PartStart(n, j + 1, parts); ++i) {
      const Span span = spans[i] = grid.SpanOf(boxOf(i));
      if (span.Wide()) ++wideCount;
      else if (parts > 1)
        for (unsigned k = partOf[span.firstRow]; k <= partOf[span.lastRow]; ++k) ++reach[k];
    }
    wideIn[j] = wideCount;
  });
  if (parts > 1) {
    reachingFrom.assign(parts + 1, 0);
    reachingIn.assign(parts, 0);
    for (unsigned k = 0; k < parts; ++k) {
      for (unsigned j = 0; j < parts; ++j) reachingIn[k] += reachCount[j * parts + k];
      // One place more than a part keeps: its picking writes one past its last.
      reachingFrom[k + 1] = reachingFrom[k] + reachingIn[k] + 1;
    }
    reaching.reset(new std::uint32_t[reachingFrom[parts]]);
  }
  // Wide boxes are few, in most scenes none: the caller lists them.
  for (unsigned k = 0; k < parts; ++k) {
    if (wideIn[k] == 0) continue;
    for (size_t i = PartStart(n, k, parts); i < PartStart(n, k + 1, parts); ++i)
      if (spans[i].Wide()) grid.wide.push_back(static_cast<std::uint32_t>(i) | Marked);
  }
}

// Each cell's count of items, then cellStart; returns the cells that hold one.
size_t SphereGrid::Binning::CountCells() {
  // Each part counts its cells in cellStart, then puts there where their
  // items begin among the part's.
  grid.cellStart.assign(cells + 1, 0);
  std::uint32_t* start = grid.cellStart.data();
  itemsBefore.assign(parts + 1, 0);
  std::vector<size_t> heldIn(parts, 0);
  RunParts(team, parts, [&](unsigned k) {
    if (parts > 1) PickReaching(k);
    ForEachItem(k, [&](size_t, std::uint32_t c, std::uint32_t) { ++start[c]; });
    const RowRange part = RowsOf(k);
    std::uint32_t sum = 0;
    size_t held = 0;
    for (size_t c = part.first * rowLength; c < part.end * rowLength; ++c) {
      if (start[c] > 0) ++held;
      sum += std::exchange(start[c], sum);
    }
    itemsBefore[k + 1] = sum;
    heldIn[k] = held;
  });
  size_t occupied = 0;
  for (unsigned k = 0; k < parts; ++k) {
    itemsBefore[k + 1] += itemsBefore[k];
    occupied += heldIn[k];
  }
  start[cells] = itemsBefore[parts];
  return occupied;
}

// The items, each part's cells moved on by the items of the parts before.
void SphereGrid::Binning::FillCells() {
  grid.items.resize(grid.cellStart.back() + CopyWidth);                   // an empty cell at the end is copied from too
  const std::unique_ptr<std::uint32_t[]> next(new std::uint32_t[cells]);  // where a cell's next item goes
  std::uint32_t* start = grid.cellStart.data();
  std::uint32_t* item = grid.items.data();
  RunParts(team, parts, [&](unsigned k) {
    const RowRange part = RowsOf(k);
    for (size_t c = part.first * rowLength; c < part.end * rowLength; ++c) next[c] = start[c] += itemsBefore[k];
    ForEachItem(k, [&](size_t i, std::uint32_t c, std::uint32_t flags) {
      item[next[c]++] = static_cast<std::uint32_t>(i) | flags;
    });
  });
}

// The part of the rows each row belongs to.
std::vector<std::uint16_t> SphereGrid::Binning::PartsOfRows() const {
  std::vector<std::uint16_t> partOf(parts > 1 ? rows : 0);
  for (unsigned k = 0; k < parts && parts > 1; ++k) {
    const RowRange part = RowsOf(k);
    std::fill(partOf.begin() + part.first, partOf.begin() + part.end, static_cast<std::uint16_t>(k));
  }
  return partOf;
}

// The boxes that reach into part k's rows, in box order, picked without a
// branch on each (which rows a box reaches follow no order a branch could
// learn); never more than the room counted for them.
void SphereGrid::Binning::PickReaching(unsigned k) {
  const RowRange part = RowsOf(k);
  std::uint32_t* picked = reaching.get() + reachingFrom[k];
  const size_t room = reachingIn[k];
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    picked[m] = static_cast<std::uint32_t>(i);
    m = std::min(m + (spans[i].lastRow >= part.first && spans[i].firstRow < part.end ? 1u : 0u), room);
  }
  reachingIn[k] = m;
}

// each(box, cell index, flags) for every item of part k's rows, in box order.
template <class Each>
void SphereGrid::Binning::ForEachItem(unsigned k, Each each) const {
  const RowRange part = RowsOf(k);
  const auto cellsOf = [&](size_t i) {
    grid.ForCells(spans[i], part, [&](std::uint32_t c, std::uint32_t flags) { each(i, c, flags); });
  };
  if (parts == 1) {
    for (size_t i = 0; i < n; ++i)
      if (!spans[i].Wide()) cellsOf(i);
    return;
  }
  const std::uint32_t* picked = reaching.get() + reachingFrom[k];
  for (size_t m = 0; m < reachingIn[k]; ++m) cellsOf(picked[m]);
}

// The box's block of cells and its rows, or a wide span (its rows an empty
// range that lies beyond every row, which no part reaches into).
SphereGrid::Span SphereGrid::SpanOf(const Bounds& box) const {
  int from[3], to[3];
  const bool wideBox = CellRange(box, from, to) > MaxCellsPerBox;
  Span span;
  for (int a = 0; a < 3; ++a) {
    span.from[a] = static_cast<std::uint8_t>(from[a]);
    span.to[a] = static_cast<std::uint8_t>(to[a]);
  }
  span.firstRow = wideBox ? WideRow : static_cast<std::uint16_t>(from[2] * dims[1] + from[1]);
  span.lastRow = wideBox ? 0 : static_cast<std::uint16_t>(to[2] * dims[1] + to[1]);
  return span;
}

}  // namespace lumivex
