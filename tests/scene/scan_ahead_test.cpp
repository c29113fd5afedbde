// Lumivex: scene texts scanned ahead in pieces, on helper threads, with
// whole statements handed to the parser as records, parse into exactly the
// scene the plain scanner gives, and end in exactly its error: every value
// bit for bit, every line number and every text.
#include "scene/scan_ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/program.h"
#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "render/renderer.h"
#include "scene/parser.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"
#include "scene_text.h"
#include "test_support.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using testing::SceneText;

// What parsing a text gives: the scene, the error it ended in, the image file.
struct Outcome {
  std::string Scene;
  std::string Error;
  std::string Image;
};

// Parses `text` with the plain scanner when `helpers` is negative, else
// scanned ahead in pieces of `piece_bytes` on that many helpers.
Outcome Parse(const std::string& text, int helpers, size_t piece_bytes) {
  testing::TempDir dir;
  SceneState scene;
  scene.InputName = dir.File("scene.txt");
  scene.OutputName = dir.File("scene.tga");
  Outcome outcome;
  {
    Scanner scanner(text);
    scanner.FileName = "scene.txt";
    std::unique_ptr<ScanAhead> ahead;
    if (helpers >= 0) {
      ahead = std::make_unique<ScanAhead>(text, static_cast<unsigned>(helpers), piece_bytes);
      scanner.TakeTokensFrom(ahead.get());
    }
    SceneActions actions(scene, scanner);
    try {
      yyparse(scanner, actions);
    } catch (const FatalError& error) {
      outcome.Error = std::to_string(error.Status) + " " + error.Text;
    }
  }
  scene.Image->Done();
  outcome.Scene = SceneText(scene).Text();
  outcome.Image = dir.Read("scene.tga");
  scene.ObjectList.Done();
  scene.LightList.Done();
  return outcome;
}

void ExpectSameAsPlain(const std::string& text) {
  const Outcome plain = Parse(text, -1, 0);
  for (const int helpers : {0, 1, 3})
    for (const size_t piece : {size_t{1}, size_t{13}, size_t{64}, size_t{700}}) {
      const Outcome ahead = Parse(text, helpers, piece);
      SCOPED_TRACE("helpers " + std::to_string(helpers) + ", pieces of " + std::to_string(piece) + " bytes");
      EXPECT_EQ(ahead.Error, plain.Error) << text;
      EXPECT_EQ(ahead.Scene, plain.Scene) << text;
      EXPECT_TRUE(ahead.Image == plain.Image) << text;
      if (ahead.Error != plain.Error || ahead.Scene != plain.Scene) return;
    }
}

// Scene texts of statements with every kind of line end, blanks, comments,
// short and long keywords and numbers of every form. A third of them have
// no fault, the others now and then one (one in 500 or one in 40 places):
// a stray word or character, a missing or extra brace or number, a number
// out of range, a shape before any surface, a zero plane normal, a
// resolution out of range, an overlong line.
class SceneWriter {
 public:
  explicit SceneWriter(std::uint64_t seed) : random(seed), faultsPerMille(seed % 3 == 0 ? 0 : seed % 3 == 1 ? 2 : 25) {}

  std::string Scene() {
    text.clear();
    if (!Fault()) Viewpoint();
    if (!Fault() && !Chance(5)) Word("surface", "f"), Open(), Numbers(10), Close();
    const int statements = static_cast<int>(random() % 60);
    for (int i = 0; i < statements; ++i) Statement();
    return text;
  }

 private:
  bool Chance(int percent) { return static_cast<int>(random() % 100) < percent; }
  bool Fault() { return static_cast<int>(random() % 1000) < faultsPerMille; }
  int Pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  void Blank() {
    static const char* const blanks[] = {" ", " ", " ", "  ", "\t", "\n", "\r\n", "\r", " \n ", " # a comment\n"};
    text += blanks[Pick(10)];
  }
  void Word(const char* longForm, const char* shortForm) {
    text += Chance(70) ? longForm : shortForm;
    Blank();
  }
  void Number() {
    if (Fault()) {
      text += "1e999 ";  // out of range
      return;
    }
    switch (Pick(12)) {
      case 0:
        text += std::to_string(Pick(200) - 100);
        break;
      case 1:
        text += "-0";
        break;
      case 2:
        text += "-1e-400";
        break;  // below the least double: zero
      case 3:
        text += std::to_string(Pick(9)) + "." + std::to_string(Pick(100000)) + "e-" + std::to_string(Pick(320));
        break;
      case 4:
        text += "0.1";
        break;
      case 5:
        text += "12345678901234567890.5e3";
        break;
      default:
        text += std::to_string(Pick(2000) - 1000) + "." + std::to_string(Pick(1000000));
        break;
    }
    Blank();
  }
  void Numbers(int n) {
    if (Fault()) n += Pick(2) * 2 - 1;  // one too few or too many
    for (int i = 0; i < n; ++i) Number();
  }
  void Open() {
    if (!Fault()) text += "{";
    Blank();
  }
  void Close() {
    if (!Fault()) text += "}";
    Blank();
  }
  void Stray() {
    static const char* const strays[] = {"foo ", "@", "{ ", "} ", "- ", "v ", "sphere ", "1 ", "resolution 0 4 "};
    text += strays[Pick(9)];
  }
  void Viewpoint() {
    Word("viewpoint", "v");
    Open();
    const int items = 1 + Pick(7);
    for (int i = 0; i < items; ++i) {
      switch (Pick(7)) {
        case 0:
          Word("from", "from"), Numbers(3);
          break;
        case 1:
          Word("at", "at"), Numbers(3);
          break;
        case 2:
          Word("up", "up"), Numbers(3);
          break;
        case 3:
          Word("angle", "angle"), Numbers(1);
          break;
        case 4:
          Word("aspect", "aspect"), Numbers(1);
          break;
        case 5:
          Word("resolution", "resolution");
          text += std::to_string(1 + Pick(8)) + " " + std::to_string(1 + Pick(8)) + " ";
          break;
        default:
          Word("background", "b"), Numbers(3);
          break;
      }
    }
    Close();
  }
  void Statement() {
    if (Fault()) Stray();
    if (Chance(2))
      text += std::string(static_cast<size_t>(240 + Pick(30)), ' ') +
              "sphere { 1 2 3 4 }\n";                          // past the kept 255 characters, or not
    if (Fault()) text += "# " + std::string(260, 'x') + "\n";  // a comment too long to match
    switch (Pick(6)) {
      case 0:
        Word("light", "l"), Open(), Numbers(6), Close();
        break;
      case 1:
        Word("surface", "f"), Open(), Numbers(10), Close();
        break;
      case 2:
        Word("plane", "p"), Open(), Fault() ? void(text += "0 0 0 1 ") : Numbers(4), Close();
        break;
      case 3:
        Word("quadric", "q"), Open(), Numbers(10), Close();
        break;
      default:
        Word("sphere", "s"), Open(), Numbers(4), Close();
        break;
    }
  }

  std::mt19937_64 random;
  int faultsPerMille;
  std::string text;
};

TEST(ScanAheadTest, RandomScenesParseAsThePlainScannerParsesThem) {
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSameAsPlain(SceneWriter(seed).Scene());
    if (HasFailure()) return;
  }
}

// Each case holds a statement a record stands for, met where its keyword
// is wanted or not, with its error at the keyword or at the closing brace.
TEST(ScanAheadTest, RecordsFailWhereTheirTokensFail) {
  const char* const cases[] = {
      // no surface yet: the error is the closing brace's, on its own line
      "v { resolution 2 2 }\nsphere { 1 2 3\n 4\n}\n",
      "v { resolution 2 2 }\nf { 1 1 1 1 1 1 1 1 1 1 }\np { 0 0 0\n 1 }\n",  // a zero normal
      // a record where the keyword is not wanted: the error is the keyword's
      "v { resolution 2 2 sphere { 1 2 3 4 } }\n",
      "v { resolution 2 2 }\nl { 1 2 3 s { 1 2 3 4 } }\n",
      "sphere { 1 2 3 4 }\n",  // before the viewpoint block
      // out of range inside a statement: no record, the number's error
      "v { resolution 2 2 }\nf { 1 1 1 1 1 1 1 1 1 1 }\nsphere { 1 2 1e999 4 }\n",
      // all well formed, every kind of record
      "v { resolution 2 2 }\nl { 1 2 3 4 5 6 }\nf { 1 2 3 4 5 6 7 8 9 10 }\nq { 1 2 3 4 5 6 7 8 9 10 }\n"
      "p { 0 1 0 -1 }\ns { 1 2 3 4 }\n",
      // a record at the very end of the text, with no line end after it
      "v { resolution 2 2 }\nf { 1 1 1 1 1 1 1 1 1 1 }\ns { 1 2 3 4 }",
  };
  for (const char* text : cases) ExpectSameAsPlain(text);
}

// Scene files large enough to be scanned ahead, run whole: the fast engine
// on four threads gives the reference engine's console, status and image,
// also when the parse fails near the end of the file, and when a NUL or a
// Ctrl-Z there ends the text early (the helpers, started before the file
// was read, are then let go, and the file is read as it is scanned).
TEST(ScanAheadTest, LargeSceneFilesRunAsOnTheReferenceEngine) {
  std::string body =
      "viewpoint {\n from 0 0 -6 at 0 0 0 up 0 1 0 angle 50 aspect 1 resolution 12 9\n}\n"
      "light { 4 5 -6 0.6 0.6 0.6 }\nsurface { 0.8 0.3 0.2 0.1 0.1 0.1 0.2 0.2 0.2 12 }\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string x = std::to_string((i % 61) * 0.05 - 1.5), y = std::to_string((i / 61 % 49) * 0.06 - 1.4);
    if (i % 500 == 250) body += "surface {\n 0.2 0.7 0.3\n 0.1 0.1 0.1 0 0 0 4 }\n";
    if (i % 997 == 3) body += "quadric { 1 1 1 0 0 0 0 0 0 -0.01 }  # a small ball\r\n";
    body += "sphere { " + x + " " + y + " " + std::to_string(i % 7 * 0.1) + " 0.03 }\n";
  }
  body += "plane { 0 1 0 1.5 }\n";
  ASSERT_GT(body.size(), 64u * 1024);
  const std::string faults[] = {"",
                                "sphere { 1 2 3 }\n",
                                "sphere { 1 2 3 1e999 }\n",
                                "# " + std::string(300, '#') + "\n",
                                "surface { 1 1 1 1 1 1 1 1 1 1 }\n@\n",
                                std::string("\0@\n", 3),
                                "\x1A@\n"};
  for (const std::string& fault : faults) {
    const bool endsEarly = !fault.empty() && (fault[0] == '\0' || fault[0] == '\x1A');
    SCOPED_TRACE("ending in: " + fault.substr(0, 30));
    testing::TempDir dir;
    const std::string scene = "big.scn";
    dir.Write(scene, body + fault + "sphere { 0 0 0 0.5 }\n");
    const testing::InDirectory here(dir.Path());
    Console reference;
    const int referenceStatus = RunProgram({scene}, reference, RenderOptions{Engine::Reference, 1});
    const std::string referenceImage = dir.Read("big.tga");
    Console fast;
    const int fastStatus = RunProgram({scene}, fast, RenderOptions{Engine::Fast, 4});
    EXPECT_EQ(fastStatus, referenceStatus);
    EXPECT_EQ(fast.Captured(), reference.Captured());
    EXPECT_TRUE(dir.Read("big.tga") == referenceImage);
    EXPECT_EQ(referenceStatus, fault.empty() || endsEarly ? 0 : 1) << reference.Captured();
  }
}

// A text that is not splittable is refused; pieces of every size keep
// every line whole.
TEST(ScanAheadTest, OnlyTextsWithoutNulOrCtrlZAreSplit) {
  EXPECT_TRUE(ScanAhead::Splittable(""));
  EXPECT_TRUE(ScanAhead::Splittable("sphere { 1 2 3 4 }\r\n"));
  EXPECT_FALSE(ScanAhead::Splittable(std::string("s { 1 2 3 4 }\0\n", 16)));
  EXPECT_FALSE(ScanAhead::Splittable("s { 1 2 3 4 }\x1A\n"));
  EXPECT_EQ(ScanAhead::PieceBytesFor(1000, 3), 16u * 1024);           // never below 16 KiB
  EXPECT_EQ(ScanAhead::PieceBytesFor(100u << 20, 3), 256u * 1024);    // nor above 256 KiB
  EXPECT_EQ(ScanAhead::PieceBytesFor(1600u * 1024, 3), 100u * 1024);  // four a thread
}

}  // namespace
}  // namespace lumivex
