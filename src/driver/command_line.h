// Lumivex: the command line.
#pragma once

#include <string>
#include <vector>

namespace lumivex {

class Console;
struct SceneState;

/// Applies every argument (options and the scene file name) to the scene.
/// A missing file name or a bad option ends the run with the usage text.
void ReadCommandLine(SceneState& scene, const std::vector<std::string>& arguments);

/// Applies one option ("-x..." or "/x...").
void HandleOption(SceneState& scene, const std::string& argument);

/// Sets InputName and OutputName from a file-name argument.
void SetFileNames(SceneState& scene, const std::string& argument);

/// Reads a -w or -h value; false (and `value` unchanged) if it is no integer of the accepted forms.
bool ReadOptionInteger(const std::string& text, long long& value);

/// The ten lines of the usage text.
const std::string& UsageText();

}  // namespace lumivex
