// Lumivex: the command line.
#include "driver/command_line.h"

#include <cctype>
#include <cstdint>

#include "platform/fatal_error.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

// Text beyond these lengths is cut off without an error. The directory's limit counts its closing
// separator and the extension's its dot, so ".scene" is kept as ".sce".
constexpr size_t MaxArgument = 255;
constexpr size_t MaxDirectory = 67;
constexpr size_t MaxName = 8;
constexpr size_t MaxExtension = 4;

// Throws rather than exits, so that RunProgram prints the text and returns the status.
[[noreturn]] void ShowUsage() { throw FatalError(ExitUsage, UsageText()); }

[[noreturn]] void OptionError(const std::string& argument) {
  throw FatalError(ExitUsage, "Error in Option: " + argument + "\n\n" + UsageText());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

}  // namespace

const std::string& UsageText() {
  static const std::string text =
      "LUMIVEX <filename> [options]\n"
      "\n"
      "Options:\n"
      "        -(A)ntialias (N)one/(A)daptive/(Q)uick\n"
      "        -(W)idth <integer>\n"
      "        -(H)eight <integer>\n"
      "        -(S)ilent [no statistics while rendering]\n"
      "\n"
      "Example: LUMIVEX demo -aq -w320 -h200\n"
      "\n";
  return text;
}

// Leading spaces, an optional sign, then decimal digits up to 2147483647 or
// "$" and hexadecimal digits up to 32 bits, running to the end of the text.
bool ReadOptionInteger(const std::string& text, long long& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // The sign comes before the "$": "-$10" reads as -16, while "$-10" and "- 5" are refused.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  // Refuses text that ends before its first digit, such as "", "-" or "$".
  if (i == text.size()) return false;
  // The limit holds for the magnitude, before the sign is applied, so -2147483648 is refused.
  const unsigned long long limit = hex ? 0xFFFFFFFFull : 2147483647ull;
  unsigned long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit =
        hex ? HexDigit(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    // Checked after each digit, so the magnitude never exceeds 32 bits before the next
    // multiplication and cannot wrap.
    if (magnitude > limit) return false;
  }
  const long long signedValue = static_cast<long long>(magnitude);
  value = negative ? -signedValue : signedValue;
  return true;
}

void HandleOption(SceneState& scene, const std::string& argument) {
  // A lone "-" or "/" gives letter 0, which ends in the default case as an option error.
  const char letter =
      argument.size() >= 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1]))) : 0;
  switch (letter) {
    case 'a': {
      const char mode =
          argument.size() >= 3 ? static_cast<char>(std::tolower(static_cast<unsigned char>(argument[2]))) : 0;
      // Only this one character counts: "-aquick" equals "-aq".
      if (mode == 'n') scene.AntialiasMode = AntialiasMode::None;
      else if (mode == 'a') scene.AntialiasMode = AntialiasMode::Adaptive;
      else if (mode == 'q') scene.AntialiasMode = AntialiasMode::Quick;
      else OptionError(argument);
      return;
    }
    case 'w':
    case 'h': {
      long long value = 0;
      // The letter matched, so the argument has at least two characters and substr(2) cannot
      // throw; a bare "-w" passes an empty text, which is refused.
      if (!ReadOptionInteger(argument.substr(2), value)) OptionError(argument);
      // The field keeps the low 16 bits of the value.
      const auto stored = static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
      (letter == 'w' ? scene.Image->Width : scene.Image->Height) = stored;
      return;
    }
    case 's':
      scene.ShowProgress = false;
      return;
    default:
      OptionError(argument);
  }
}

// For example, "c:\scenes\longfilename.scene" gives the input "c:\scenes\longfile.sce" and the
// output "c:\scenes\longfile.tga".
void SetFileNames(SceneState& scene, const std::string& argument) {
  size_t split = 0;  // the rest starts after the last separator
  for (size_t i = 0; i < argument.size(); ++i)
    if (IsSeparator(argument[i])) split = i + 1;
  const std::string directory = argument.substr(0, split).substr(0, MaxDirectory);
  const std::string rest = argument.substr(split);
  // The first dot after the directory ends the name: "a.b.txt" becomes the name "a" and the
  // extension ".b.t".
  const size_t dot = rest.find('.');
  const std::string name = rest.substr(0, dot).substr(0, MaxName);
  const std::string extension = dot == std::string::npos ? "" : rest.substr(dot).substr(0, MaxExtension);
  scene.InputName = directory + name + extension;
  scene.OutputName = directory + name + ".tga";
}

// Arguments apply in order, so a later option or file name replaces an earlier one. A leading "/"
// marks an option, so a path that starts with one is not taken as a file name.
void ReadCommandLine(SceneState& scene, const std::vector<std::string>& arguments) {
  scene.InputName.clear();
  for (const std::string& full : arguments) {
    const std::string argument = full.substr(0, MaxArgument);
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) HandleOption(scene, argument);
    else SetFileNames(scene, argument);
  }
  // Checked last, since the file name may stand anywhere among the options.
  if (scene.InputName.empty()) ShowUsage();
}

}  // namespace lumivex
