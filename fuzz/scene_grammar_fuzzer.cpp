// Lumivex fuzzing: well-formed scenes full of extreme numbers.
//
// The fuzzer's bytes choose the statements and their numbers: small sane
// values, 0 and -0, subnormals, 1e300 and -1e300, the largest double, the
// epsilons the renderer compares with, random doubles of every exponent,
// now and then a number beyond the double range. Degenerate viewpoints,
// negative and zero radii, zero normals, degenerate quadrics and repeated
// (coincident) shapes all come out of that. Every scene is rendered at a
// few pixels by the reference engine on one thread and by the fast engine
// on two; the two must agree byte for byte. The parse outcome is predicted
// as the scene is written (the first out-of-range number, shape before a
// surface, zero plane normal or bad image size, with its line and text),
// and the run must end exactly so, or in one of the documented ways after
// the parse.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outcome.h"

using namespace lumivex;
using namespace lumivex::fuzzing;

namespace {

struct Number {
  std::string text;
  double value;
};

const char* const Specials[] = {
    "0",
    "-0",
    "1",
    "-1",
    "0.5",
    "-0.5",
    "2",
    "10",
    "-10",
    "1000",
    "1e-7",
    "1.00000001e-7",
    "9.9999999e-8",
    "0.05",
    "4.9406564584124654e-324",
    "-4.9406564584124654e-324",
    "2.2250738585072014e-308",
    "2.2250738585072009e-308",
    "1e-300",
    "1e300",
    "-1e300",
    "1e154",
    "-1e154",
    "1e-154",
    "1.3407807929942596e154",
    "1.7976931348623157e308",
    "-1.7976931348623157e308",
    "1e-400",
    "-1e-400",
    "1e38",
    "1e37",
    "-1e38",
    "65535",
    "65536",
    "2048",
    "2049",
    "0.49999999999999994",
    "90",
    "180",
    "360",
    "720",
    "-90",
    "3.1415926535897931",
    "1e19",
    "9223372036854775808",
    "1e200",
    "1e-200",
    "1e-320",
};

// Texts the scanner reads as numbers beyond the double range.
const char* const OutOfRange[] = {"1e309", "-1e400", "1.8e308", "-2e308", "123456789e300", "1e99999"};

// Resolution numbers for a statement that sets the size: each gives a size
// of at most 4, or one that is out of range.
const char* const WidthTexts[] = {"0",
                                  "1",
                                  "2",
                                  "3",
                                  "4",
                                  "2.5",
                                  "3.5",
                                  "0.4",
                                  "4.5",
                                  "-1",
                                  "-65535",
                                  "65537",
                                  "65540",
                                  "2049",
                                  "1e300",
                                  "-1e300",
                                  "4.9406564584124654e-324",
                                  "1e-400",
                                  "65536",
                                  "1.5",
                                  "0.5",
                                  "-0"};
const char* const HeightTexts[] = {"0",   "1",   "2",     "3",  "4",   "65536",  "65537",  "-65535",
                                   "0.5", "2.5", "1e300", "-0", "3.5", "131075", "-1e-300"};

// A size as the error line shows it: the whole number, in full.
std::string SizeText(double size) {
  if (size == 0) return "0";
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", size);
  return text;
}

class SceneGenerator {
 public:
  explicit SceneGenerator(FuzzedDataProvider& in) : in(in) {}

  void Generate() {
    CommandLine();
    ViewpointBlock();
    const int statements = in.ConsumeIntegralInRange(0, 14);
    if (in.ConsumeIntegralInRange(0, 15) != 0) Surface();
    for (int i = 0; i < statements && in.remaining_bytes() > 0; ++i) Statement();
  }

  std::string Text;
  std::vector<std::string> Arguments = {SceneName, "-s"};
  std::string ExpectedError;  ///< the parser's error line, "" when the scene parses
  bool Opened = false;        ///< a resolution statement created the image file
  std::uint16_t Width = 0, Height = 0;

 private:
  bool Failed() const { return !ExpectedError.empty(); }

  void Error(const std::string& message, const std::string& text) {
    if (Failed()) return;
    ExpectedError =
        std::string(SceneName) + ": " + std::to_string(line) + ": " + message + " at or before '" + text + "'.";
  }

  void EndLine() {
    Text += "\n";
    ++line;
    lineStart = Text.size();
  }

  // Adds a token, on a new line when this one would pass 200 characters:
  // the scanner reads only the first 255 of a line.
  void Token(const std::string& token) {
    if (Text.size() - lineStart + token.size() > 200) EndLine();
    if (Text.size() > lineStart) Text += " ";
    Text += token;
  }

  // A keyword, in full or in its one-letter form where it has one.
  void Keyword(const char* full, const char* shortForm = nullptr) {
    Token(shortForm != nullptr && in.ConsumeIntegralInRange(0, 3) == 0 ? shortForm : full);
  }

  Number Put(std::string text) {
    const double value = std::strtod(text.c_str(), nullptr);
    Token(text);
    if (std::isinf(value)) Error("number out of range", text);
    return {text, value};
  }

  static std::string Format(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }

  Number Any() {
    const int pick = in.ConsumeIntegralInRange(0, 63);
    if (pick == 0) return Put(in.PickValueInArray(OutOfRange));
    if (pick <= 8) {
      const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return Put(Format(std::isfinite(value) ? value : 0.0));
    }
    if (pick <= 14) return Put(Format(in.ConsumeFloatingPointInRange<double>(-1e6, 1e6)));
    if (pick <= 30) return Put(in.PickValueInArray(Specials));
    const int small = in.ConsumeIntegralInRange(-10, 10);
    return Put(in.ConsumeBool() ? std::to_string(small) : Format(small / 4.0));
  }

  // -w and -h: none, both, or one of them, with values of at most 4 (or 0).
  void CommandLine() {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
      case 1:
        break;
      case 2:
        Width = in.ConsumeIntegralInRange<std::uint16_t>(1, 4);
        Height = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        Arguments.push_back("-w" + std::to_string(Width));
        Arguments.push_back("-h" + std::to_string(Height));
        break;
      case 3:
        Height = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        Arguments.push_back("-h" + std::to_string(Height));
        break;
      case 4:
        Height = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        Arguments.push_back("-w65536");  // stored as 0: the scene sets the size
        Arguments.push_back("-h" + std::to_string(Height));
        break;
      default:
        Width = in.ConsumeIntegralInRange<std::uint16_t>(1, 4);  // Height stays 0
        Arguments.push_back("-w" + std::to_string(Width));
        break;
    }
  }

  void ViewpointBlock() {
    Keyword("viewpoint", "v");
    Token("{");
    EndLine();
    int items = 0;
    if (in.ConsumeBool()) {
      for (const char* item : {"from 0 0 -5", "at 0 0 0", "up 0 1 0", "angle 60", "aspect 1"}) {
        Token(item);
        EndLine();
        ++items;
      }
    }
    const int extra = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < extra; ++i, ++items) ViewItem(in.ConsumeIntegralInRange(0, 6));
    if (in.ConsumeIntegralInRange(0, 7) != 0 || items == 0) Resolution();
    Token("}");
    EndLine();
  }

  void ViewItem(int kind) {
    static const char* const Names[] = {"from", "at", "up", "angle", "aspect", "background"};
    if (kind == 6) return Resolution();
    Keyword(Names[kind], kind == 5 ? "b" : nullptr);
    const int numbers = kind == 3 || kind == 4 ? 1 : 3;
    for (int i = 0; i < numbers; ++i) Any();
    EndLine();
  }

  void Resolution() {
    Token("resolution");
    if (Width != 0) {
      // The size is set already: the statement's numbers change nothing.
      Any();
      const Number h = Any();
      CheckAndOpen(h.text);
    } else {
      const Number w = Put(in.PickValueInArray(WidthTexts));
      const Number h = Put(in.PickValueInArray(HeightTexts));
      // The statement's own numbers are judged before they are stored.
      const double width = std::nearbyint(w.value), height = std::nearbyint(h.value);
      if (!(width >= 1 && width <= 2048 && height >= 1 && height <= 65535)) {
        Error("image size " + SizeText(width) + " x " + SizeText(height) + " is out of range", h.text);
      } else {
        Width = static_cast<std::uint16_t>(width);
        Height = static_cast<std::uint16_t>(height);
      }
      CheckAndOpen(h.text);
    }
    EndLine();
  }

  void CheckAndOpen(const std::string& lastText) {
    if (Width < 1 || Width > 2048 || Height < 1)
      Error("image size " + std::to_string(Width) + " x " + std::to_string(Height) + " is out of range", lastText);
    if (!Failed()) Opened = true;
  }

  void Statement() {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return Surface();
      case 1:
        return Light();
      case 2:
        return Sphere();
      case 3:
        return Plane();
      case 4:
        return Quadric();
      case 5:
        return DeepSpheres();
      default:
        return RepeatShape();
    }
  }

  void Surface() {
    Keyword("surface", "f");
    Token("{");
    for (int i = 0; i < 10; ++i) Any();
    Token("}");
    haveSurface = true;
    EndLine();
  }

  void Light() {
    Keyword("light", "l");
    Token("{");
    for (int i = 0; i < 6; ++i) Any();
    Token("}");
    EndLine();
  }

  void Sphere() {
    const size_t start = Text.size();
    const int startLine = line;
    Keyword("sphere", "s");
    Token("{");
    for (int i = 0; i < 4; ++i) Any();
    Token("}");
    EndShape(start, startLine, false);
  }

  void Plane() {
    const size_t start = Text.size();
    const int startLine = line;
    Keyword("plane", "p");
    Token("{");
    const Number x = Any(), y = Any(), z = Any();
    Any();
    Token("}");
    EndShape(start, startLine, x.value == 0 && y.value == 0 && z.value == 0);
  }

  // Spheres over hundreds of binary orders of magnitude, which build a deep
  // hierarchy: along a line through the origin with distance and radius
  // growing geometrically (on one side or both, several equal spheres at a
  // place), or at random exponents from -300 to +300.
  void DeepSpheres() {
    const bool randomExponents = in.ConsumeBool();
    const bool bothSides = in.ConsumeBool();
    const int copies = in.ConsumeIntegralInRange(1, 5);
    const int lowest = in.ConsumeIntegralInRange(-300, 0);
    const int places = in.ConsumeIntegralInRange(64, 400);
    const double ratio = std::ldexp(1.0, -in.ConsumeIntegralInRange(1, 6));
    for (int i = 0; i < places && in.remaining_bytes() > 0; ++i) {
      const int exponent = randomExponents ? in.ConsumeIntegralInRange(-300, 300) : std::min(lowest + i, 330);
      const double size = std::ldexp(bothSides && i % 2 != 0 ? 1.0 : -1.0, exponent);
      const double along[3] = {size, randomExponents ? size * in.ConsumeFloatingPointInRange(-1.0, 1.0) : 0,
                               randomExponents ? size * in.ConsumeFloatingPointInRange(-1.0, 1.0) : 0};
      for (int k = 0; k < copies; ++k) {
        const size_t start = Text.size();
        const int startLine = line;
        Keyword("sphere", "s");
        Token("{");
        for (double v : along) Put(Format(v));
        Put(Format((k % 2 ? -ratio : ratio) * std::fabs(size)));
        Token("}");
        EndShape(start, startLine, false);
      }
    }
  }

  // Well-known quadrics, and none at all, with some coefficients replaced.
  void Quadric() {
    static const char* const Known[][10] = {
        {"1", "0", "0", "0", "1", "0", "0", "1", "0", "-1"},  // unit sphere
        {"1", "0", "0", "0", "1", "0", "0", "-1", "0", "0"},  // cone with its apex at the origin
        {"1", "0", "0", "0", "0", "0", "0", "1", "0", "-1"},  // cylinder along y
        {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},   // nothing
        {"0", "0", "0", "0", "0", "0", "0", "0", "1", "0"},   // the plane z = 0
        {"1", "0", "0", "0", "-1", "0", "0", "0", "0", "0"},  // two crossing planes
        {"0", "0", "0", "0", "0", "0", "0", "0", "0", "1"},   // no points at all
    };
    const size_t start = Text.size();
    const int startLine = line;
    Keyword("quadric", "q");
    Token("{");
    const auto& base = Known[in.ConsumeIntegralInRange<size_t>(0, std::size(Known) - 1)];
    const bool keep = in.ConsumeBool();
    for (int i = 0; i < 10; ++i) {
      if (keep && in.ConsumeIntegralInRange(0, 3) != 0) Put(base[i]);
      else Any();
    }
    Token("}");
    EndShape(start, startLine, false);
  }

  void EndShape(size_t start, int startLine, bool zeroNormal) {
    if (zeroNormal) Error("plane normal is zero", "}");
    if (!haveSurface) Error("shape has no surface", "}");
    lastShape = Text.substr(start);
    lastShapeLines = line - startLine;
    EndLine();
  }

  // The last shape once more: two shapes in the same place.
  void RepeatShape() {
    if (lastShape.empty()) return Sphere();
    Text += lastShape;
    line += lastShapeLines;
    lineStart = Text.rfind('\n') + 1;
    EndLine();
  }

  FuzzedDataProvider& in;
  int line = 1;
  size_t lineStart = 0;  // where the line being written begins in Text
  bool haveSurface = false;
  std::string lastShape;
  int lastShapeLines = 0;  // line ends inside it
};

void CheckPrediction(const SceneGenerator& g, const Outcome& outcome) {
  const std::string& scene = g.Text;
  if (!g.ExpectedError.empty()) {
    if (outcome.Status != 1 || outcome.Output != Banner() + g.ExpectedError + "\n")
      Fail("not the predicted parser error line: " + g.ExpectedError, outcome, scene);
    if (outcome.ImageExists != g.Opened) Fail("the image file should exist just when it was opened", outcome, scene);
    return;
  }
  if (outcome.Output.compare(0, Banner().size() + ParsedLine().size(), Banner() + ParsedLine()) != 0)
    Fail("a scene that should parse did not", outcome, scene);
  if (outcome.ImageExists != g.Opened) Fail("the image file should exist just when it was opened", outcome, scene);
  if (!g.Opened && outcome.Status == 0) Fail("a picture without an image file", outcome, scene);
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " " + word;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SceneGenerator scene(in);
  scene.Generate();
  // Replaying a finding with LUMIVEX_FUZZ_SHOW=1 shows the scene it made.
  if (std::getenv("LUMIVEX_FUZZ_SHOW") != nullptr)
    std::fprintf(stderr, "---- arguments:%s\n---- scene:\n%s----\n", Joined(scene.Arguments).c_str(),
                 scene.Text.c_str());
  const Outcome reference = RunScene(scene.Text, scene.Arguments, RenderOptions{Engine::Reference, 1});
  const Outcome fast = RunScene(scene.Text, scene.Arguments, RenderOptions{Engine::Fast, 2});
  CheckSameEnd(reference, fast, scene.Text);
  CheckDocumentedEnd(reference, scene.Text, scene.Opened ? scene.Width : 0, scene.Opened ? scene.Height : 0);
  CheckPrediction(scene, reference);
  return 0;
}
