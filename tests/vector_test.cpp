// Lumivex: vector operations.
#include "geometry/vector.h"

#include <gtest/gtest.h>

namespace lumivex {
namespace {

TEST(VectorTest, CrossFollowsArgumentOrder) {
  const Vector x{1, 0, 0}, y{0, 1, 0};
  const Vector z = Cross(x, y);
  EXPECT_EQ(z.z, 1);
  EXPECT_EQ(Cross(y, x).z, -1);
}

}  // namespace
}  // namespace lumivex
