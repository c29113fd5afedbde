// Lumivex: the command line (options, file names, usage text).
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "shared_cases.h"
#include "test_support.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

// Builds the expected text from UsageText() itself, so the option tests check only the prefix, the
// echoed argument and the blank line between. The wording of the usage text is compared with a
// literal in UsageTextTest alone.
std::string OptionErrorText(const std::string& argument) {
  return "Error in Option: " + argument + "\n\n" + UsageText();
}

using testing::FatalFrom;

// The literal is spelled out in full because the other tests compare against UsageText() and would
// follow a change in it unnoticed. Indentation and the empty last line count too.
TEST(UsageTextTest, IsTheTenLines) {
  EXPECT_EQ(UsageText(),
            "LUMIVEX <filename> [options]\n"
            "\n"
            "Options:\n"
            "        -(A)ntialias (N)one/(A)daptive/(Q)uick\n"
            "        -(W)idth <integer>\n"
            "        -(H)eight <integer>\n"
            "        -(S)ilent [no statistics while rendering]\n"
            "\n"
            "Example: LUMIVEX demo -aq -w320 -h200\n"
            "\n");
}

// ---------------------------------------------------------------------------
// -w and -h values. Every case starts from Width 11 and Height 22, so a case
// that must leave its field alone shows it; the other field never moves.

constexpr std::uint16_t StartWidth = 11;
// Differs from StartWidth so that a value written to the wrong field, or a swap of the two, fails
// a check.
constexpr std::uint16_t StartHeight = 22;

struct SizeCase {
  const char* Name;
  std::string Argument;
  // Holds the value after wrapping to 16 bits, not the number as typed: "-w70000" is listed as
  // 4464. The comparison is made as int, so an expected value outside 0 to 65535 could never
  // match.
  std::optional<int> Stored;  ///< the value in the field afterwards; none for an option error
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when it prints the
// parameter. The quotes make leading and trailing spaces visible, which several cases depend on.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << '"' << c.Argument << '"'; }

class SizeOptionTest : public ::testing::TestWithParam<SizeCase> {};

// Runs one option on a fresh scene and then looks at three things: the field the letter names, the
// other field, and whether a fatal error came out. The expected field is worked out from the
// argument, so a case needs no separate entry for it.
TEST_P(SizeOptionTest, StoresLow16BitsOrRejects) {
  const SizeCase& c = GetParam();
  SceneState scene;
  scene.Image->Width = StartWidth;
  scene.Image->Height = StartHeight;
  // The option letter stands at index 1, after the '-' or '/'. Any other letter is taken as height
  // here, so the table may hold only w and h options.
  const bool width = c.Argument[1] == 'w' || c.Argument[1] == 'W';

  const auto error = FatalFrom([&] { HandleOption(scene, c.Argument); });

  const std::uint16_t target = width ? scene.Image->Width : scene.Image->Height;
  const std::uint16_t other = width ? scene.Image->Height : scene.Image->Width;
  EXPECT_EQ(other, width ? StartHeight : StartWidth);
  if (c.Stored) {
    EXPECT_FALSE(error) << error->Text;
    EXPECT_EQ(target, *c.Stored);
  } else {
    // An assertion rather than an expectation, because the lines below dereference the optional
    // and must not run when it is empty.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Status, ExitUsage);
    EXPECT_EQ(error->Text, OptionErrorText(c.Argument));
    // A rejected value must not be stored in part: "-w32x" leaves 11, not 32.
    EXPECT_EQ(target, width ? StartWidth : StartHeight);
  }
}

// Accepted form: optional spaces, an optional sign, an optional '$' for hex, then at least one
// digit and nothing after it. Decimal magnitudes reach 2147483647 and hex takes 32 bits; the low
// 16 bits are stored. So 70000 gives 70000 - 65536 = 4464, -2147483647 is 0x80000001 and gives 1,
// and -$FFFA is -65530 and gives 65536 - 65530 = 6. Zero is a valid result, not an error.
INSTANTIATE_TEST_SUITE_P(
    Values, SizeOptionTest,
    ::testing::Values(
        SizeCase{"Decimal", "-w320", 320}, SizeCase{"UpperLetter", "-W320", 320}, SizeCase{"SlashPrefix", "/w320", 320},
        SizeCase{"Hex", "-w$140", 320}, SizeCase{"HexMixedCase", "-w$aBc", 0xABC}, SizeCase{"PlusSign", "-w+320", 320},
        SizeCase{"LeadingZeros", "-w000320", 320}, SizeCase{"Zero", "-w0", 0},
        SizeCase{"LeadingSpaces", "-w   320", 320}, SizeCase{"SpacesBeforeSign", "-w  -1", 65535},
        SizeCase{"Above16Bits", "-w70000", 4464}, SizeCase{"Exactly65536", "-w65536", 0},
        SizeCase{"MinusOne", "-w-1", 65535}, SizeCase{"LargestDecimal", "-w2147483647", 65535},
        SizeCase{"MostNegativeAccepted", "-w-2147483647", 1}, SizeCase{"Hex32Bits", "-w$FFFFFFFF", 65535},
        SizeCase{"NegativeHex", "-w-$FFFA", 6}, SizeCase{"Height", "-h200", 200},
        SizeCase{"HeightUpperHex", "-H$C8", 200}, SizeCase{"HeightSlash", "/h480", 480},
        SizeCase{"Empty", "-w", std::nullopt}, SizeCase{"OnlySpaces", "-w   ", std::nullopt},
        SizeCase{"TrailingLetter", "-w32x", std::nullopt}, SizeCase{"TrailingSpace", "-w320 ", std::nullopt},
        SizeCase{"InnerSpace", "-w3 20", std::nullopt}, SizeCase{"LeadingTab", "-w\t320", std::nullopt},
        SizeCase{"SignOnly", "-w-", std::nullopt}, SizeCase{"PlusOnly", "-w+", std::nullopt},
        SizeCase{"DollarOnly", "-w$", std::nullopt}, SizeCase{"SignDollarOnly", "-w-$", std::nullopt},
        SizeCase{"TwoSigns", "-w--1", std::nullopt}, SizeCase{"SignAfterDollar", "-w$-1", std::nullopt},
        SizeCase{"HexDigitsWithoutDollar", "-wFF", std::nullopt}, SizeCase{"NotHexDigit", "-w$FG", std::nullopt},
        SizeCase{"DecimalPoint", "-w320.0", std::nullopt},
        SizeCase{"AboveLargestDecimal", "-w2147483648", std::nullopt},
        SizeCase{"MostNegativeInt", "-w-2147483648", std::nullopt},
        SizeCase{"FarTooLarge", "-w3000000000", std::nullopt}, SizeCase{"Hex33Bits", "-w$100000000", std::nullopt},
        SizeCase{"HeightEmpty", "-h", std::nullopt}, SizeCase{"HeightBad", "-H12a", std::nullopt}),
    testing::CaseName);

// ---------------------------------------------------------------------------
// -a, -s and option letters. Every case starts from a mode no option can
// give (7) and ShowProgress true.

constexpr auto StartMode = static_cast<AntialiasMode>(7);

// In an error case Mode and ShowProgress must repeat the starting values, since a refused option
// may change neither.
struct SwitchCase {
  const char* Name;
  std::string Argument;
  bool Error;
  AntialiasMode Mode;  ///< afterwards
  bool ShowProgress;   ///< afterwards
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.Argument << '"'; }

class SwitchOptionTest : public ::testing::TestWithParam<SwitchCase> {};

// Only the mode is preset. ShowProgress true and both sizes 0 are what a new SceneState is
// expected to hold, so a change to those defaults fails here as well.
TEST_P(SwitchOptionTest, SetsModeAndProgress) {
  const SwitchCase& c = GetParam();
  SceneState scene;
  scene.AntialiasMode = StartMode;

  const auto error = FatalFrom([&] { HandleOption(scene, c.Argument); });

  if (c.Error) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Status, ExitUsage);
    EXPECT_EQ(error->Text, OptionErrorText(c.Argument));
  } else {
    EXPECT_FALSE(error) << error->Text;
  }
  // These checks stand outside the branch so that they hold for accepted and refused options
  // alike.
  EXPECT_EQ(scene.AntialiasMode, c.Mode);
  EXPECT_EQ(scene.ShowProgress, c.ShowProgress);
  // Catches a tail read as a further option: "-aa-w5" would leave a width of 5 if it were split.
  EXPECT_EQ(scene.Image->Width, 0);
  EXPECT_EQ(scene.Image->Height, 0);
}

constexpr auto Quick = AntialiasMode::Quick;
constexpr auto Adaptive = AntialiasMode::Adaptive;
constexpr auto None = AntialiasMode::None;

// One letter after 'a' picks the mode and the rest is ignored, as is everything after 's'. Unlike
// the size options, 'a' does not skip spaces: in "-a q" the space itself is taken as the mode
// letter and refused.
INSTANTIATE_TEST_SUITE_P(Letters, SwitchOptionTest,
                         ::testing::Values(SwitchCase{"Quick", "-aq", false, Quick, true},
                                           SwitchCase{"QuickIgnoresTail", "-aqxyz", false, Quick, true},
                                           SwitchCase{"NoneUpperLetter", "-An", false, None, true},
                                           SwitchCase{"NoneUpperMode", "-aN", false, None, true},
                                           SwitchCase{"AdaptiveSlash", "/aA", false, Adaptive, true},
                                           SwitchCase{"AdaptiveTailIgnored", "-aa-w5", false, Adaptive, true},
                                           SwitchCase{"ModeMissing", "-a", true, StartMode, true},
                                           SwitchCase{"ModeUnknown", "-ax", true, StartMode, true},
                                           SwitchCase{"ModeAfterSpace", "-a q", true, StartMode, true},
                                           SwitchCase{"Silent", "-s", false, StartMode, false},
                                           SwitchCase{"SilentIgnoresTail", "-Sxyz", false, StartMode, false},
                                           SwitchCase{"SilentSlash", "/s", false, StartMode, false},
                                           SwitchCase{"LoneDash", "-", true, StartMode, true},
                                           SwitchCase{"LoneSlash", "/", true, StartMode, true},
                                           SwitchCase{"UnknownLetter", "-x", true, StartMode, true},
                                           SwitchCase{"DigitAsLetter", "-1", true, StartMode, true},
                                           SwitchCase{"SpaceAsLetter", "- w320", true, StartMode, true}),
                         testing::CaseName);

// ---------------------------------------------------------------------------
// The split of a file-name argument into the scene and image file names.

struct NameCase {
  const char* Name;
  std::string Argument;
  // Not always equal to the argument, since the directory, name and extension are each cut to a
  // length.
  std::string Input;
  std::string Output;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.Argument << '"'; }

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, SplitsIntoInputAndOutputNames) {
  const NameCase& c = GetParam();
  SceneState scene;
  SetFileNames(scene, c.Argument);
  EXPECT_EQ(scene.InputName, c.Input);
  EXPECT_EQ(scene.OutputName, c.Output);
}

const std::string LongDirectory(70, 'd');  // more than the 67 characters kept

// The directory runs through the last '\\', '/' or ':' and keeps 67 characters, the name keeps 8,
// and the extension starts at the first dot after the directory and keeps 4 with its dot. The
// image name swaps the extension for ".tga". In DirectoryCutTo67 the directory is 70 + 1 = 71
// characters, so the cut drops the separator and the name follows the d's directly. In
// LongestNames 66 + 1 = 67 fits, and the separator stays.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FileNameTest,
    ::testing::Values(NameCase{"LongNameAndExtension", "scenes\\verylongname.scene", "scenes\\verylong.sce",
                               "scenes\\verylong.tga"},
                      NameCase{"NoExtension", "demo", "demo", "demo.tga"},
                      NameCase{"DriveColon", "c:demo.scn", "c:demo.scn", "c:demo.tga"},
                      NameCase{"FirstDotStartsExtension", "a.b.c", "a.b.c", "a.tga"},
                      NameCase{"ExtensionCutToFour", "abc.defgh", "abc.def", "abc.tga"},
                      NameCase{"SlashSeparator", "scenes/demo.scn", "scenes/demo.scn", "scenes/demo.tga"},
                      NameCase{"MixedSeparators", "a/b\\c:d.e", "a/b\\c:d.e", "a/b\\c:d.tga"},
                      NameCase{"DotInDirectory", "my.dir/demo", "my.dir/demo", "my.dir/demo.tga"},
                      NameCase{"EightCharacterName", "abcdefgh.scn", "abcdefgh.scn", "abcdefgh.tga"},
                      NameCase{"OnlyExtension", ".scn", ".scn", ".tga"},
                      NameCase{"OnlyDirectory", "scenes/", "scenes/", "scenes/.tga"}, NameCase{"Empty", "", "", ".tga"},
                      NameCase{"DirectoryCutTo67", LongDirectory + "/demo.scn", std::string(67, 'd') + "demo.scn",
                               std::string(67, 'd') + "demo.tga"},
                      NameCase{"LongestNames", std::string(66, 'd') + "/" + "verylongname.scene",
                               std::string(66, 'd') + "/verylong.sce", std::string(66, 'd') + "/verylong.tga"}),
    testing::CaseName);

// The second name is shorter and has no directory or extension, so anything left from the first
// would show.
TEST(FileNameTest, LastNameReplacesEarlierOne) {
  SceneState scene;
  SetFileNames(scene, "dir/first.scn");
  SetFileNames(scene, "b");
  EXPECT_EQ(scene.InputName, "b");
  EXPECT_EQ(scene.OutputName, "b.tga");
}

// ---------------------------------------------------------------------------
// The whole command line.

class ReadCommandLineTest : public ::testing::Test {
 protected:
  // The scene is a member, so a test can inspect what was set before an error, and a second Read
  // in the same test starts from the state the first one left.
  std::optional<FatalError> Read(const std::vector<std::string>& arguments) {
    return FatalFrom([&] { ReadCommandLine(scene, arguments); });
  }

  SceneState scene;
};

TEST_F(ReadCommandLineTest, OptionsStandBeforeAndAfterTheName) {
  const auto error = Read({"-w320", "scenes/demo.scn", "-h200", "-s", "-aq"});
  ASSERT_FALSE(error) << error->Text;
  EXPECT_EQ(scene.InputName, "scenes/demo.scn");
  EXPECT_EQ(scene.OutputName, "scenes/demo.tga");
  EXPECT_EQ(scene.Image->Width, 320);
  EXPECT_EQ(scene.Image->Height, 200);
  EXPECT_FALSE(scene.ShowProgress);
  EXPECT_EQ(scene.AntialiasMode, AntialiasMode::Quick);
}

TEST_F(ReadCommandLineTest, LastNameWins) {
  ASSERT_FALSE(Read({"a.scn", "b.scn"}));
  EXPECT_EQ(scene.InputName, "b.scn");
  EXPECT_EQ(scene.OutputName, "b.tga");
}

// The text is the bare usage, without the "Error in Option" prefix, though the status is the same
// as for a bad option.
TEST_F(ReadCommandLineTest, NoArgumentsShowsUsage) {
  const auto error = Read({});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, ExitUsage);
  EXPECT_EQ(error->Text, UsageText());
}

// Valid options do not make up for a missing name, and "/h200" counts as an option, not as a path.
TEST_F(ReadCommandLineTest, OnlyOptionsShowsUsage) {
  scene.InputName = "left.over";  // the name is cleared before the arguments are read
  const auto error = Read({"-w320", "-s", "/h200"});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, ExitUsage);
  EXPECT_EQ(error->Text, UsageText());
}

TEST_F(ReadCommandLineTest, EmptyArgumentIsAFileName) {
  // It replaces the name before it, which leaves no name at all.
  const auto error = Read({"demo", ""});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text, UsageText());

  // The empty name is not refused where it stands; the later one replaces it, so only the name
  // left at the end matters.
  ASSERT_FALSE(Read({"", "demo"}));
  EXPECT_EQ(scene.InputName, "demo");
}

// Options take effect one by one as they are read. Width 5 shows that "-w5" was applied and "-w7"
// was not, and the empty name shows that "demo" was never reached.
TEST_F(ReadCommandLineTest, FirstBadOptionEndsTheRun) {
  const auto error = Read({"-w5", "-x", "-w7", "-y", "demo"});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, ExitUsage);
  EXPECT_EQ(error->Text, OptionErrorText("-x"));
  EXPECT_EQ(scene.Image->Width, 5);
  EXPECT_TRUE(scene.InputName.empty());
}

// The argument has 302 characters; the message keeps "-x" and 253 of the y's. The name given first
// does not prevent the error.
TEST_F(ReadCommandLineTest, OptionErrorEchoesTheArgumentCutTo255) {
  const std::string argument = "-x" + std::string(300, 'y');
  const auto error = Read({"demo", argument});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text, OptionErrorText(argument.substr(0, 255)));
}

TEST_F(ReadCommandLineTest, ValueBeyond255CharactersIsNotRead) {
  // The 'x' at position 256 would make the value bad; the cut drops it.
  scene.Image->Width = 9;
  // "-w" and 253 zeros fill the 255 characters exactly. The width starts at 9 so that the stored 0
  // can be told from a field left alone.
  const auto error = Read({"-w" + std::string(253, '0') + "x", "demo"});
  ASSERT_FALSE(error) << error->Text;
  EXPECT_EQ(scene.Image->Width, 0);
}

TEST_F(ReadCommandLineTest, FileNameIsCutTo255BeforeTheSplit) {
  // The separator lies beyond the cut, so the whole rest is the name.
  ASSERT_FALSE(Read({std::string(270, 'x') + "\\demo.scn"}));
  // The cut leaves 255 x's with no separator or dot, and the name limit then keeps 8. Splitting
  // first would have given a name of "demo.scn" behind a directory.
  EXPECT_EQ(scene.InputName, "xxxxxxxx");
  EXPECT_EQ(scene.OutputName, "xxxxxxxx.tga");
}

}  // namespace
}  // namespace lumivex
