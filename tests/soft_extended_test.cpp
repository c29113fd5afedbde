// Lumivex tests: the software extended format against the x87 unit.
#include "soft_extended_operands.h"

#include <gtest/gtest.h>

namespace lumivex {
namespace {

using testing::CompareWithHardware;

TEST(SoftExtended, AgreesWithTheHardwareOnRandomOperands) {
  std::vector<std::string> faults;
  EXPECT_EQ(CompareWithHardware(200000, 26, faults), 0u);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace lumivex
