// Lumivex render front end: lumivex-render, from its arguments to its exit status.
#pragma once

#include <string>
#include <vector>

namespace lumivex::cli {

/// Runs lumivex-render on the arguments (without the program's name),
/// writing to the standard streams, and returns the exit status.
int RunRenderFrontEnd(const std::vector<std::string>& arguments);

}  // namespace lumivex::cli
