// Lumivex render front end: what one call asks for, read from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivex::cli {

enum class PictureFormat { Png, Tga, Ppm };
enum class StatsFormat { None, Text, Json };

struct RenderRequest {
  std::vector<std::string> Scenes;  ///< "-" is standard input
  std::string Output;               ///< empty: named after each scene, in the current folder
  std::optional<PictureFormat> Format;
  std::uint16_t Width = 0;  ///< with Height, overrides the scene's resolution; 0 for none
  std::uint16_t Height = 0;
  unsigned Threads = 0;  ///< 0: every usable processor
  bool Quiet = false;
  StatsFormat Stats = StatsFormat::None;
  bool Watch = false;
  bool Show = false;
  bool Help = false;
  bool Version = false;
};

/// A wrong argument; what() is the message, without the program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the arguments (without the program's name). Throws UsageError.
RenderRequest ReadRenderRequest(const std::vector<std::string>& arguments);

/// The format a picture's name asks for by its extension (any case), or none.
std::optional<PictureFormat> FormatOfName(const std::string& name);

/// The extension of a format, with its dot.
const char* ExtensionOf(PictureFormat format);

/// The --help text.
const std::string& RenderHelpText();

}  // namespace lumivex::cli
