// Lumivex render front end: the arguments of one call.
#include "cli/render_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "image/tga_image.h"

namespace lumivex::cli {
namespace {

// Turns the command line into one checked RenderRequest, or throws UsageError at the first wrong
// argument. ArgumentReader walks the arguments with a shared index: Read sorts each one into
// scene, long option or short option, and Value may move the index on to take the next argument as
// a value. The converters above the class check a value before it is stored. Rules that join
// several options wait until the walk is over, so options may come in any order.
constexpr unsigned MostThreads = 1024;
// The largest value a std::uint16_t holds, so the cast in HeightOf cannot lose bits.
constexpr unsigned long MostHeight = 65535;

unsigned long WholeNumber(const std::string& option, const std::string& text, unsigned long least, unsigned long most) {
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts no leading space or sign for an unsigned type, so " 5", "+5" and "-5" are
  // invalid, while "12px" stops short of the end. A number too large for the type still stops
  // after its last digit and so reaches the range message below.
  if (text.empty() || error == std::errc::invalid_argument || stop != end)
    throw UsageError(option + " needs a whole number, not '" + text + "'");
  if (error == std::errc::result_out_of_range || value < least || value > most)
    throw UsageError(option + " " + text + " is out of range (" + std::to_string(least) + " to " +
                     std::to_string(most) + ")");
  return value;
}

std::uint16_t WidthOf(const std::string& text) {
  return static_cast<std::uint16_t>(WholeNumber("width", text, 1, TgaImage::MaxImageWidth));
}
std::uint16_t HeightOf(const std::string& text) {
  return static_cast<std::uint16_t>(WholeNumber("height", text, 1, MostHeight));
}

PictureFormat FormatNamed(const std::string& name) {
  if (name == "png") return PictureFormat::Png;
  if (name == "tga") return PictureFormat::Tga;
  if (name == "ppm") return PictureFormat::Ppm;
  throw UsageError("unknown picture format '" + name + "' (png, tga or ppm)");
}

StatsFormat StatsNamed(const std::string& name) {
  if (name == "text") return StatsFormat::Text;
  if (name == "json") return StatsFormat::Json;
  throw UsageError("unknown --stats format '" + name + "' (text or json)");
}

// Reads the arguments one by one; an option's value is the rest of its
// argument ("--width=320", "-W320") or the next argument.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : args(arguments) {}

  RenderRequest Read() {
    bool optionsEnded = false;
    for (index = 0; index < args.size(); ++index) {
      const std::string& a = args[index];
      // After "--" even names that begin with a dash are scenes. An argument that gets past this
      // test has at least two characters, which Short relies on when it reads a[1].
      if (optionsEnded || a == "-" || a.empty() || a[0] != '-') request.Scenes.push_back(a);
      else if (a == "--") optionsEnded = true;
      else if (a.rfind("--", 0) == 0) Long(a.substr(2));
      else Short(a);
    }
    // Zero stands for not given, since the converters accept nothing below 1. These two checks run
    // before the help test, so --help --width=320 is still a usage error.
    if (request.Width != 0 && request.Height == 0) throw UsageError("a width needs a height too (or --size WxH)");
    if (request.Height != 0 && request.Width == 0) throw UsageError("a height needs a width too (or --size WxH)");
    // Help and version need no scene, so they leave before the scene and watch checks.
    if (request.Help || request.Version) return request;
    if (request.Scenes.empty()) throw UsageError("no scene file given (try --help)");
    if (request.Watch && (request.Scenes.size() != 1 || request.Scenes[0] == "-"))
      throw UsageError("--watch follows one scene file (not standard input)");
    if (request.Watch && request.Output == "-") throw UsageError("--watch cannot write the picture to standard output");
    if (std::count(request.Scenes.begin(), request.Scenes.end(), "-") > 1)
      throw UsageError("standard input can be read once");
    return request;
  }

 private:
  // Moves index onto the value it takes, so that Read's loop does not see it again as a scene or
  // option. The next argument is taken whatever it looks like: -o -q names a file "-q".
  std::string Value(const std::string& option, const std::string& attached) {
    if (!attached.empty()) return attached;
    if (index + 1 >= args.size()) throw UsageError(option + " needs a value");
    return args[++index];
  }

  void Long(const std::string& body) {
    const size_t equals = body.find('=');
    const std::string name = body.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string attached = hasValue ? body.substr(equals + 1) : "";
    const std::string option = "--" + name;
    const auto flag = [&](bool& target) {
      if (hasValue) throw UsageError(option + " takes no value");
      target = true;
    };
    // With an equals sign the value is final even if empty: --width= fails in WidthOf and does not
    // swallow the next argument.
    const auto value = [&] { return hasValue ? attached : Value(option, ""); };
    // The format of --stats is optional, so it is never looked for in the next argument: in
    // "--stats json" the word json becomes a scene.
    if (name == "output") request.Output = value();
    else if (name == "width") request.Width = WidthOf(value());
    else if (name == "height") request.Height = HeightOf(value());
    else if (name == "size") Size(value());
    else if (name == "threads") request.Threads = Threads(value());
    else if (name == "format") request.Format = FormatNamed(value());
    else if (name == "stats") request.Stats = hasValue ? StatsNamed(attached) : StatsFormat::Text;
    else if (name == "quiet") flag(request.Quiet);
    else if (name == "watch") flag(request.Watch);
    else if (name == "show") flag(request.Show);
    else if (name == "help") flag(request.Help);
    else if (name == "version") flag(request.Version);
    else throw UsageError("unknown option '" + option + "' (try --help)");
    // An empty Output already means a name made from each scene, so an explicit empty one, as in
    // --output=, must not pass for it.
    if (name == "output" && request.Output.empty()) throw UsageError("--output needs a file name");
  }

  void Short(const std::string& a) {
    const char letter = a[1];
    // Everything after the letter is the value, an equals sign included: -W320 gives 320, but
    // -W=320 gives "=320", which is refused.
    const std::string attached = a.substr(2);
    const std::string option = std::string("-") + letter;
    // Short flags cannot be joined: -qw arrives as q with "w" attached and is refused as unknown.
    const auto flag = [&](bool& target) {
      if (!attached.empty()) throw UsageError("unknown option '" + a + "' (try --help)");
      target = true;
    };
    switch (letter) {
      case 'o':
        request.Output = Value(option, attached);
        break;
      case 'W':
        request.Width = WidthOf(Value(option, attached));
        break;
      case 'H':
        request.Height = HeightOf(Value(option, attached));
        break;
      case 's':
        Size(Value(option, attached));
        break;
      case 'j':
        request.Threads = Threads(Value(option, attached));
        break;
      case 'f':
        request.Format = FormatNamed(Value(option, attached));
        break;
      case 'q':
        flag(request.Quiet);
        break;
      case 'w':
        flag(request.Watch);
        break;
      case 'h':
        flag(request.Help);
        break;
      case 'V':
        flag(request.Version);
        break;
      default:
        throw UsageError("unknown option '" + a + "' (try --help)");
    }
    if (letter == 'o' && request.Output.empty()) throw UsageError("-o needs a file name");
  }

  // Splits at the first x of either case: 320x200 gives 320 and 200. A second x stays in the
  // height text, so 320x200x3 is refused there.
  void Size(const std::string& text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) throw UsageError("--size needs WIDTHxHEIGHT, not '" + text + "'");
    request.Width = WidthOf(text.substr(0, x));
    request.Height = HeightOf(text.substr(x + 1));
  }

  static unsigned Threads(const std::string& text) {
    return static_cast<unsigned>(WholeNumber("threads", text, 0, MostThreads));
  }

  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::string>& args;
  size_t index = 0;
  RenderRequest request;
};

}  // namespace

RenderRequest ReadRenderRequest(const std::vector<std::string>& arguments) { return ArgumentReader(arguments).Read(); }

std::optional<PictureFormat> FormatOfName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: in "out.d/picture" the dot is at 3 and the
  // slash at 5, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  // The lambda takes unsigned char because tolower is not defined for negative values other than
  // EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "png") return PictureFormat::Png;
  if (extension == "tga") return PictureFormat::Tga;
  if (extension == "ppm") return PictureFormat::Ppm;
  return std::nullopt;
}

const char* ExtensionOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return ".png";
    case PictureFormat::Tga:
      return ".tga";
    case PictureFormat::Ppm:
      return ".ppm";
  }
  return ".png";
}

const std::string& RenderHelpText() {
  // Built at the first call and kept, so the returned reference stays good. The size limits are
  // typed into the text and must be changed together with those in WidthOf and HeightOf.
  static const std::string text =
      "Usage: lumivex-render [OPTION]... SCENE...\n"
      "Render each SCENE file (\"-\" for standard input) into a picture.\n"
      "\n"
      "  -o, --output=FILE     the picture's name; its extension chooses the format\n"
      "                        (.png, .tga or .ppm); \"-\" writes it to standard output;\n"
      "                        an existing folder takes one picture per scene.\n"
      "                        Default: the scene's name with .png, in the current folder\n"
      "  -f, --format=FORMAT   png, tga or ppm, whatever the name says\n"
      "  -s, --size=WxH        render at W x H pixels instead of the scene's resolution\n"
      "  -W, --width=N         the width  (1 to 2048), with --height\n"
      "  -H, --height=N        the height (1 to 65535), with --width\n"
      "  -j, --threads=N       render on N threads (0, the default: every processor)\n"
      "  -q, --quiet           no progress line\n"
      "      --stats[=FORMAT]  print the final counters to standard error,\n"
      "                        as text (the default) or json\n"
      "  -w, --watch           render again whenever the scene file changes\n"
      "      --show            print the finished picture in the terminal\n"
      "  -h, --help            print this help and exit\n"
      "  -V, --version         print the version and exit\n"
      "\n"
      "Exit status: 0 done, 1 usage error, 2 scene error, 3 system error\n"
      "(a file could not be read or written), 130 interrupted.\n"
      "The classic command line is lumivex(1); see lumivex-render(1).\n";
  return text;
}

}  // namespace lumivex::cli
