// Lumivex tests: what many test files share: the names of the cases of a
// table, and pi.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lumivex::testing {

/// Names each case of a table by its Name (GoogleTest wants letters, digits
/// and underscores there), for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.Name); };

/// pi to the precision of a long double (0xc90fdaa22168c235p-62).
inline constexpr long double Pi = 3.141592653589793238462643383279502884L;

}  // namespace lumivex::testing
