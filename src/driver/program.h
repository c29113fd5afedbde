// Lumivex: one run of the program, from the banner to the exit status.
#pragma once

#include <string>
#include <vector>

#include "render/renderer.h"

namespace lumivex {

class Console;
struct SceneState;

/// The program's name and version, the first line of the banner.
inline constexpr const char* ProgramName = "Lumivex raytracer ";
inline constexpr const char* ProgramVersion = "0.001 Alpha 21/06";

/// Creates the empty scene's image and lists (done by the scene itself) and prints the banner.
void InitWorld(SceneState& scene, Console& console);

/// Releases the lights, the shapes and the image, closing the image file.
void DoneWorld(SceneState& scene);

/// Runs the whole program on the arguments (without the program name) and
/// returns the exit status. A fatal condition's text goes to the console.
int RunProgram(const std::vector<std::string>& arguments, Console& console, const RenderOptions& options = {});

/// The same on main's arguments (the program's name first), which are
/// copied where an exhausted heap is still run-time error 203.
int RunProgram(int argc, const char* const* argv, Console& console);

}  // namespace lumivex
