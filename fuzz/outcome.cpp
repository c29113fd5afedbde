// Lumivex fuzzing: one in-process run and the check of how it ended.
#include "outcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "driver/program.h"
#include "platform/console.h"

namespace lumivex::fuzzing {
namespace {

// Path of the directory that every run takes place in, shared by the functions below. It stays
// empty until MakeScratchDirectory sets it, so that call must come before the first InScratch,
// whose chdir fails on an empty path and aborts. RemoveScratch deletes the whole tree at exit.
std::string scratch;

void RemoveScratch() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing; an exception leaving an exit handler
  // would end the process through std::terminate.
  std::filesystem::remove_all(scratch, ignored);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // compare clamps the count to the text's length, so a text shorter than the prefix is simply
  // unequal.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool AllDigits(const std::string& text) {
  // An empty text is refused, so a message whose number is missing does not match.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Makes console and scene bytes readable in a report: a newline becomes a visible \n followed by a
// real line break, and other bytes outside 32..126 become \x and two hex digits. The loop variable
// is unsigned, so byte 255 gives \xff and not a sign-extended value.
std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') shown += "\\n\n";
    else if (c >= 32 && c < 127) shown += static_cast<char>(c);
    else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    }
  }
  return shown;
}

// The size an image header gives, or false if the 18 bytes are no header.
bool HeaderSize(const std::string& image, unsigned& width, unsigned& height) {
  // Only the first 18 bytes are judged; a longer image passes here, and the callers check the
  // total length themselves.
  if (image.size() < 18) return false;
  const auto byte = [&](int i) { return static_cast<unsigned char>(image[i]); };
  for (int i = 0; i < 18; ++i) {
    if (i == 12 || i == 13 || i == 14 || i == 15) continue;
    const unsigned want = i == 2 ? 2 : i == 16 ? 24 : i == 17 ? 32 : 0;
    if (byte(i) != want) return false;
  }
  // Both sizes are stored low byte first: bytes 64 and 1 give 64 + 256 = 320.
  width = byte(12) | byte(13) << 8;
  height = byte(14) | byte(15) << 8;
  return true;
}

// The messages a parser error line may carry; the image size one has numbers.
bool ParserMessage(const std::string& rest, size_t& length) {
  static const char* const Fixed[] = {
      "syntax error",         "yyparse stack overflow", "number out of range",
      "shape has no surface", "plane normal is zero",   "image file would overwrite the scene file",
  };
  for (const char* message : Fixed) {
    // The match includes the text up to the opening quote, so a longer message that merely begins
    // like a fixed one is refused. Only the message itself is counted in `length`; IsParserLine
    // skips the rest.
    if (StartsWith(rest, std::string(message) + " at or before '")) {
      length = std::string(message).size();
      return true;
    }
  }
  // "image size W x H is out of range", W and H whole numbers of any length.
  const std::string head = "image size ";
  if (!StartsWith(rest, head)) return false;
  size_t at = head.size();
  // Moves `at` past an optional minus sign and the digits after it. At least one digit is needed,
  // so a lone "-" fails.
  auto integer = [&] {
    const size_t from = at;
    if (at < rest.size() && rest[at] == '-') ++at;
    const size_t digits = at;
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
    return at > digits && at > from;
  };
  if (!integer() || rest.compare(at, 3, " x ") != 0) return false;
  at += 3;
  if (!integer()) return false;
  const std::string tail = " is out of range at or before '";
  if (rest.compare(at, tail.size(), tail) != 0) return false;
  // For "image size 0 x 5 is out of range", `at` is 16 after the second number, and the 16
  // characters of " is out of range" make the length 32.
  length = at + std::string(" is out of range").size();
  return true;
}

// One parser error line: "<file>: <line>: <message> at or before '<text>'.".
bool IsParserLine(const std::string& line) {
  const std::string prefix = std::string(SceneName) + ": ";
  if (!StartsWith(line, prefix)) return false;
  // The search starts behind the file name's own ": ". In "scene.scn: 12: syntax error at or
  // before 'x'." the prefix takes 11 characters, the colon is found at 13 and the message starts
  // at 15.
  const size_t colon = line.find(": ", prefix.size());
  if (colon == std::string::npos || !AllDigits(line.substr(prefix.size(), colon - prefix.size()))) return false;
  const std::string rest = line.substr(colon + 2);
  size_t length = 0;
  if (!ParserMessage(rest, length)) return false;
  // ParserMessage has already matched the separator, so this start lies within `rest`. Only the
  // closing "'." is looked for, at the very end, so the quoted text may itself contain quotes.
  const std::string quoted = rest.substr(length + std::string(" at or before '").size());
  if (quoted.size() < 2 || quoted.compare(quoted.size() - 2, 2, "'.") != 0) return false;
  return quoted.size() - 2 <= 255;  // yytext holds at most 255 characters
}

bool IsViewpointLine(const std::string& line) {
  static const char* const Lines[] = {
      "Error in viewpoint: up vector is zero",
      "Error in viewpoint: from and at are the same point",
      "Error in viewpoint: from and at are too far apart",
      "Error in viewpoint: up is parallel to the view direction",
      "Error in viewpoint: aspect is zero",
      "Error in viewpoint: angle gives no view",
  };
  for (const char* text : Lines)
    if (line == text) return true;
  return false;
}

// The image an error after the resolution statement may leave: nothing or the header.
void CheckHeaderAtMost(const Outcome& outcome, const std::string& scene, std::uint16_t width, std::uint16_t height) {
  if (!outcome.ImageExists) return;
  unsigned w = 0, h = 0;
  if (outcome.Image.size() != 18 || !HeaderSize(outcome.Image, w, h))
    Fail("an error line left more than an image header", outcome, scene);
  // A width of 0 means that the caller does not know the size; the height is then ignored too.
  if (width != 0 && (w != width || h != height)) Fail("the image header has the wrong size", outcome, scene);
}

// `lines` is the number of complete picture lines the file must hold; SIZE_MAX stands for all of
// them, as after a successful run.
void CheckPicture(const Outcome& outcome, const std::string& scene, std::uint16_t width, std::uint16_t height,
                  size_t lines) {
  unsigned w = 0, h = 0;
  if (!outcome.ImageExists || !HeaderSize(outcome.Image, w, h)) Fail("no image header", outcome, scene);
  if (w < 1 || w > 2048 || h < 1) Fail("an image of a size that cannot be was rendered", outcome, scene);
  if (width != 0 && (w != width || h != height)) Fail("the image header has the wrong size", outcome, scene);
  const size_t want = 18 + 3 * static_cast<size_t>(w) * (lines == SIZE_MAX ? h : lines);
  if (lines != SIZE_MAX && lines >= h) Fail("an overflow reported past the last line", outcome, scene);
  if (outcome.Image.size() != want) Fail("the image file has the wrong length", outcome, scene);
}

// Judges what follows the parser's success line, with `rest` holding only that text. The status
// picks the rule: 0 needs a full picture, 103 no image at all, and 1 a single viewpoint or
// overflow line.
void CheckAfterParse(const Outcome& outcome, const std::string& scene, const std::string& rest, std::uint16_t width,
                     std::uint16_t height) {
  const std::string finished = "Finished Rendering " + std::string(SceneName) + "\n";
  if (outcome.Status == 0) {
    if (!StartsWith(rest, finished) || rest.size() < 2 || rest.compare(rest.size() - 2, 2, "\n\n") != 0)
      Fail("a success without the final report", outcome, scene);
    return CheckPicture(outcome, scene, width, height, SIZE_MAX);
  }
  if (outcome.Status == 103) {
    if (rest != "Runtime error 103 at TgaImage.WriteLine.\n" || outcome.ImageExists)
      Fail("a bad end for a scene without an image file", outcome, scene);
    return;
  }
  // The first newline must also be the last character, which means exactly one line. The test for
  // empty comes first because find would give npos and size() - 1 would wrap to the same value,
  // letting an empty text through.
  if (outcome.Status != 1 || rest.empty() || rest.find('\n') != rest.size() - 1)
    Fail("an end after the parse that is not one line with status 1", outcome, scene);
  const std::string line = rest.substr(0, rest.size() - 1);
  if (IsViewpointLine(line)) return CheckHeaderAtMost(outcome, scene, width, height);
  const std::string overflow = "Error in rendering: arithmetic overflow in line ";
  if (!StartsWith(line, overflow) || !AllDigits(line.substr(overflow.size())))
    Fail("an undocumented line after the parse", outcome, scene);
  CheckPicture(outcome, scene, width, height, std::stoul(line.substr(overflow.size())));
}

std::string ReadFile(const char* name, bool& exists) {
  struct stat info {};
  // lstat looks at the directory entry itself, so even a dangling link counts as existing.
  exists = ::lstat(name, &info) == 0;
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

std::string Banner() { return std::string(ProgramName) + ProgramVersion + "\n\n\n\n\n"; }
// Must match the program's output byte for byte, spelling included; otherwise CheckDocumentedEnd
// would take a parsed scene for a failed parse.
std::string ParsedLine() { return "Succesfully parsed input file " + std::string(SceneName) + "\n"; }

void MakeScratchDirectory() {
  // mkdtemp replaces the X's in place, so the name has to be in a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("lumivex fuzz: scratch directory");
    std::abort();
  }
  scratch = pattern;
  // Registered after `scratch` was constructed, so the handler runs before the string is
  // destroyed.
  std::atexit(RemoveScratch);
}

Outcome InScratch(const std::function<void(Outcome&)>& step) {
  // The program takes relative names only (a leading "/" makes an option),
  // so the run is made from inside the scratch directory; libFuzzer's own
  // relative paths need the directory it was started in back afterwards.
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(scratch.c_str()) != 0) {
    std::perror("lumivex fuzz: scratch directory");
    std::abort();
  }
  ::unlink(SceneImage);
  Outcome outcome;
  step(outcome);
  // The image name is relative, so it must be read before the return to the old directory. This
  // overwrites whatever the step put in the two image fields.
  outcome.Image = ReadFile(SceneImage, outcome.ImageExists);
  if (::fchdir(home) != 0) std::abort();
  ::close(home);
  return outcome;
}

Outcome RunScene(const std::string& scene, const std::vector<std::string>& arguments, const RenderOptions& options) {
  return InScratch([&](Outcome& outcome) {
    {
      // The inner block closes the stream, which flushes the scene to disk before RunProgram opens
      // it.
      std::ofstream out(SceneName, std::ios::binary | std::ios::trunc);
      out << scene;
    }
    Console console;
    // The arguments go through unchanged; SceneName is not added to them here.
    outcome.Status = RunProgram(arguments, console, options);
    outcome.Output = console.Captured();
  });
}

void Fail(const std::string& what, const Outcome& outcome, const std::string& scene) {
  std::fprintf(stderr,
               "\n==== lumivex fuzz: %s\n---- exit status %d\n---- console:\n%s\n---- image: %s, %zu bytes\n"
               "---- scene:\n%s\n====\n",
               what.c_str(), outcome.Status, Printable(outcome.Output).c_str(),
               outcome.ImageExists ? "present" : "absent", outcome.Image.size(), Printable(scene).c_str());
  // abort skips the atexit handlers, so the scratch directory of a failed run stays behind.
  std::abort();
}

// Peels the output from the front: first the banner, then the parser's success line, whose
// presence decides whether the rest is judged as a run after the parse or as a failed parse.
void CheckDocumentedEnd(const Outcome& outcome, const std::string& scene, std::uint16_t width, std::uint16_t height) {
  if (!StartsWith(outcome.Output, Banner())) Fail("no banner", outcome, scene);
  const std::string rest = outcome.Output.substr(Banner().size());
  if (StartsWith(rest, ParsedLine()))
    return CheckAfterParse(outcome, scene, rest.substr(ParsedLine().size()), width, height);
  // The parse itself failed: one line, status 1, at most the image header.
  if (outcome.Status != 1 || rest.empty() || rest.find('\n') != rest.size() - 1)
    Fail("a parse that ends without one line and status 1", outcome, scene);
  const std::string line = rest.substr(0, rest.size() - 1);
  // The scanner's overflow line carries no file name or line number, so it is compared whole.
  if (line != "LexLib: yytext overflow" && !IsParserLine(line))
    Fail("an undocumented scanner or parser line", outcome, scene);
  CheckHeaderAtMost(outcome, scene, width, height);
}

void CheckSameEnd(const Outcome& reference, const Outcome& fast, const std::string& scene) {
  // Existence is compared separately because a missing image and an empty one both read as no
  // bytes.
  if (reference.Status != fast.Status || reference.Output != fast.Output || reference.ImageExists != fast.ImageExists ||
      reference.Image != fast.Image) {
    std::fprintf(stderr, "\n==== the fast engine differs from the reference engine; its run:\n");
    std::fprintf(stderr, "---- exit status %d\n---- console:\n%s\n---- image: %zu bytes\n", fast.Status,
                 Printable(fast.Output).c_str(), fast.Image.size());
    Fail("the engines disagree (reference run below)", reference, scene);
  }
}

}  // namespace lumivex::fuzzing
