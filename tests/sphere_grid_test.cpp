// Lumivex: the grid binned in parts on helper threads is the grid binned in
// one part on the calling thread, bit for bit and item for item.
#include "index/sphere_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/step_team.h"

namespace lumivex {
namespace {

Bounds BoxAround(double x, double y, double z, double r) {
  Bounds box;
  const double centre[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    box.Low[a] = centre[a] - r;
    box.High[a] = centre[a] + r;
  }
  return box;
}

struct Layout {
  std::string name;
  std::vector<Bounds> boxes;
};

// Spheres' boxes in a cube, with copies of earlier ones, boxes overlapping
// the one before, boxes on the zero planes with signed zero bounds, and
// large boxes that lie wide.
Layout Cloud() {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  Layout layout{"cloud", {}};
  std::vector<Bounds>& boxes = layout.boxes;
  for (int i = 0; i < 4000; ++i) {
    if (i % 10 == 9) {
      boxes.push_back(boxes[static_cast<size_t>(random() % boxes.size())]);
    } else if (i % 7 == 6) {
      const Bounds& before = boxes.back();
      boxes.push_back(BoxAround(before.Low[0] + 0.01, before.Low[1], before.High[2], 0.03));
    } else if (i % 50 == 3) {
      Bounds box = BoxAround(0.0, unit(random), -0.0, 0.0);
      box.Low[0] = -0.0;
      box.High[2] = (i % 100 == 3) ? -0.0 : 0.0;
      boxes.push_back(box);
    } else if (i % 100 == 41) {
      boxes.push_back(BoxAround(unit(random), unit(random), unit(random), 0.45));
    } else {
      boxes.push_back(BoxAround(unit(random), unit(random), unit(random), 0.01 + 0.03 * (unit(random) + 1)));
    }
  }
  return layout;
}

// A thin slab: few layers of cells, so the rows of a layer are cut between parts.
Layout Slab() {
  std::mt19937_64 random(6);
  std::uniform_real_distribution<double> unit(-1, 1);
  Layout layout{"slab", {}};
  for (int i = 0; i < 3000; ++i)
    layout.boxes.push_back(BoxAround(4 * unit(random), 4 * unit(random), 0.05 * unit(random), 0.04));
  return layout;
}

// Fewer boxes, and fewer rows, than a large team has threads.
Layout Few() {
  Layout layout{"few", {}};
  for (int i = 0; i < 5; ++i) layout.boxes.push_back(BoxAround(i, 0.5 * i, -i, 0.3));
  return layout;
}

SphereGrid GridOf(const Layout& layout, StepTeam* team, unsigned parts) {
  Bounds within;
  for (const Bounds& box : layout.boxes) within.Enclose(box);
  return SphereGrid(
      layout.boxes.size(), [&](size_t i) { return layout.boxes[i]; }, within, 1e-6, team, parts);
}

class PartedGridTest : public ::testing::TestWithParam<Layout> {};

TEST_P(PartedGridTest, IsTheGridOfOnePart) {
  const Layout& layout = GetParam();
  const SphereGrid whole = GridOf(layout, nullptr, 1);
  for (unsigned helpers : {0u, 1u, 3u, 14u}) {
    StepTeam team(helpers);
    // A part for each thread, more parts than threads, and a part count
    // that cuts neither the boxes nor the rows evenly; all on one team, one
    // grid's steps after another's.
    for (unsigned parts : {team.Threads(), 16u, 7u})
      EXPECT_TRUE(GridOf(layout, &team, parts).SameAs(whole))
          << layout.name << ", " << helpers << " helpers, " << parts << " parts";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PartedGridTest, ::testing::Values(Cloud(), Slab(), Few()),
                         [](const ::testing::TestParamInfo<Layout>& param) { return param.param.name; });

// The comparison sees a cell's items in another order: two boxes swapped.
TEST(PartedGridTest, BoxesInAnotherOrderGiveAnotherGrid) {
  Layout swapped = Cloud();
  std::swap(swapped.boxes[100], swapped.boxes[101]);
  EXPECT_FALSE(GridOf(swapped, nullptr, 1).SameAs(GridOf(Cloud(), nullptr, 1)));
}

}  // namespace
}  // namespace lumivex
