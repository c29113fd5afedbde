// Lumivex: the pieces of lumivex-render that need no process: its
// arguments, its progress line, its error report and its preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/picture.h"
#include "cli/progress_line.h"
#include "cli/render_request.h"
#include "cli/scene_error_report.h"
#include "cli/stats_report.h"
#include "cli/terminal_preview.h"
#include "test_support.h"

namespace lumivex::cli {
namespace {

// Between them the two requests use each way of giving a value: as the next argument (-o out.tga),
// joined to a short option (-j2) and after an equals sign (--height=65535). The scene path with a
// space must arrive whole, as one argument.
TEST(RenderRequest, ReadsEveryOptionInItsForms) {
  const RenderRequest a =
      ReadRenderRequest({"-o", "out.tga", "-s", "320x200", "-j2", "-q", "--stats=json", "/abs/a b.scn"});
  EXPECT_EQ(a.Output, "out.tga");
  EXPECT_EQ(a.Width, 320);
  EXPECT_EQ(a.Height, 200);
  EXPECT_EQ(a.Threads, 2u);
  EXPECT_TRUE(a.Quiet);
  EXPECT_EQ(a.Stats, StatsFormat::Json);
  EXPECT_EQ(a.Scenes, std::vector<std::string>{"/abs/a b.scn"});

  // The bare --stats must not take the "-" after it as its format, so that "-" becomes the first
  // scene. After "--" nothing is an option any more, which is how "-x.scn" can be a scene name.
  // 2048 and 65535 are the largest sizes accepted.
  const RenderRequest b =
      ReadRenderRequest({"--output=-", "--width", "2048", "--height=65535", "--stats", "-", "--", "-x.scn"});
  EXPECT_EQ(b.Output, "-");
  EXPECT_EQ(b.Width, 2048);
  EXPECT_EQ(b.Height, 65535);
  EXPECT_EQ(b.Stats, StatsFormat::Text);
  EXPECT_EQ(b.Scenes, (std::vector<std::string>{"-", "-x.scn"}));
}

TEST(RenderRequest, RefusesWhatItCannotDo) {
  // Each row pairs an argument list with the exact message expected, so rewording a message means
  // changing its row too. The sizes sit just outside the limits: 0 and 2049 for the width, 65536
  // for the height.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no scene file given (try --help)"},
      {{"-W", "0", "-H", "5", "a.scn"}, "width 0 is out of range (1 to 2048)"},
      {{"-s", "2049x5", "a.scn"}, "width 2049 is out of range (1 to 2048)"},
      {{"-s", "5x65536", "a.scn"}, "height 65536 is out of range (1 to 65535)"},
      {{"-s", "5x-1", "a.scn"}, "height needs a whole number, not '-1'"},
      {{"-W", "320", "a.scn"}, "a width needs a height too (or --size WxH)"},
      {{"-o"}, "-o needs a value"},
      {{"--bogus", "a.scn"}, "unknown option '--bogus' (try --help)"},
      {{"-qx", "a.scn"}, "unknown option '-qx' (try --help)"},
      {{"--watch", "a.scn", "b.scn"}, "--watch follows one scene file (not standard input)"},
      {{"--watch", "-o", "-", "a.scn"}, "--watch cannot write the picture to standard output"},
      {{"-", "-"}, "standard input can be read once"},
      {{"--format=gif", "a.scn"}, "unknown picture format 'gif' (png, tga or ppm)"},
      {{"--quiet=yes", "a.scn"}, "--quiet takes no value"},
  };
  for (const auto& [arguments, message] : cases) {
    // ADD_FAILURE is reached only when nothing was thrown. An exception of another type is not
    // caught here and fails the whole test.
    try {
      ReadRenderRequest(arguments);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Case does not matter, and only the last part of the path counts: the dot in "dir.png/picture"
// belongs to the folder, so there is no format to tell.
TEST(RenderRequest, TellsTheFormatByTheExtension) {
  EXPECT_EQ(FormatOfName("a.PNG"), PictureFormat::Png);
  EXPECT_EQ(FormatOfName("dir.tga/a.ppm"), PictureFormat::Ppm);
  EXPECT_EQ(FormatOfName("x.tga"), PictureFormat::Tga);
  EXPECT_EQ(FormatOfName("dir.png/picture"), std::nullopt);
  EXPECT_EQ(FormatOfName("picture.jpg"), std::nullopt);
}

TEST(ProgressText, FillsTheWidthLessOneWithEveryField) {
  // Half of 512 lines in 10 s: 25.6 lines a second, 10 s left.
  const std::string line80 = ProgressText(80, 256, 512, 10.0);
  // The bar takes what the other fields leave: 79 columns less 49 of text gives 30 cells, 15 of
  // them filled at 50%.
  EXPECT_EQ(line80,
            " 50% [" + std::string(15, '#') + std::string(15, '-') + "] 256/512 26 lines/s 0:10 elapsed 0:10 left");
  EXPECT_EQ(line80.size(), 79u);
  // A third does not divide evenly into cells, so this holds the rounding of the bar to the exact
  // length.
  for (const int columns : {80, 100, 132, 200}) {
    const std::string line = ProgressText(columns, 1, 3, 1.0);
    EXPECT_EQ(line.size(), static_cast<size_t>(columns - 1)) << columns;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// At 30 columns the text has 29. "0/65535" leaves 14 cells for the bar and "65535/65535" leaves
// 10; the rate and the times are gone.
TEST(ProgressText, DropsFieldsBeforeTheBarOnNarrowTerminals) {
  EXPECT_EQ(ProgressText(30, 0, 65535, 0), "  0% [--------------] 0/65535");
  EXPECT_EQ(ProgressText(30, 65535, 65535, 4000), "100% [##########] 65535/65535");
  EXPECT_EQ(ProgressText(1, 5, 10, 1), " ");
}

// Seconds are rounded before they are split into minutes, so 59.6 carries over to 1:00 and never
// shows as 0:60.
TEST(ProgressText, ClockShowsHoursOnlyFromAnHourOn) {
  EXPECT_EQ(Clock(59.4), "0:59");
  EXPECT_EQ(Clock(59.6), "1:00");
  EXPECT_EQ(Clock(3599), "59:59");
  EXPECT_EQ(Clock(3600 + 61), "1:01:01");
}

// The tab counts as one column, so column 4 is the "s". The caret line repeats the tab itself,
// which keeps it aligned at whatever tab width the terminal has. The token's five letters give one
// caret and four tildes.
TEST(SceneErrorReport, PutsTheCaretUnderTheTokenKeepingTabs) {
  ScenePlace place{"dir/a scene.scn", 3, 4, "syntax error at or before 'spere'.", "spere"};
  EXPECT_EQ(SceneErrorReport(place, std::string("\t  spere { 0 0 0 1 }")),
            "dir/a scene.scn:3:4: error: syntax error at or before 'spere'.\n"
            " \t  spere { 0 0 0 1 }\n"
            " \t  ^~~~~\n");
  // Column 0 stands for an unknown column: the source line and caret are left out even though the
  // text is at hand.
  place.Column = 0;
  EXPECT_EQ(SceneErrorReport(place, std::string("spere")),
            "dir/a scene.scn:3: error: syntax error at or before 'spere'.\n");
  place.Line = 0;
  EXPECT_EQ(SceneErrorReport(place, std::nullopt), "dir/a scene.scn: error: syntax error at or before 'spere'.\n");
}

TEST(SceneErrorReport, ReadsLinesAsTheScannerCountsThem) {
  const testing::TempDir dir;
  dir.Write("s.scn", "one\r\ntwo\rthree\n\n" + std::string(300, 'x'));
  const std::string path = dir.File("s.scn");
  EXPECT_EQ(SourceLine(path, 2), "two");
  EXPECT_EQ(SourceLine(path, 3), "three");
  EXPECT_EQ(SourceLine(path, 4), "");
  EXPECT_EQ(SourceLine(path, 5), std::string(255, 'x'));
  EXPECT_EQ(SourceLine(path, 6), std::nullopt);
}

TEST(StatsReport, JsonEscapesAndNamesEveryCounter) {
  EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
  Statistics stats;
  stats.Rays = 7;
  // This count is beyond 32 bits, so a narrower counter or format would show here.
  stats.QuadricHits = 12345678901;
  EXPECT_EQ(StatsJson("s.scn", 2, 3, 0.5, stats),
            "{\"scene\": \"s.scn\", \"width\": 2, \"height\": 3, \"seconds\": 0.500, \"Rays\": 7, \"EyeRays\": 0, "
            "\"ReflectedRays\": 0, \"ShadowTests\": 0, \"Intersects\": 0, \"Hits\": 0, \"SphereIntersects\": 0, "
            "\"SphereHits\": 0, \"PlaneIntersects\": 0, \"PlaneHits\": 0, \"QuadricIntersects\": 0, "
            "\"QuadricHits\": 12345678901}\n");
}

TEST(TerminalPreview, TwoPixelRowsToACharacterInTheirColours) {
  // Pixels are stored blue, green, red: the bytes 1, 2, 3 come out as the colour 3;2;1.
  Picture picture{2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
  const std::string block = "\u2580";
  // The upper half block shows the upper pixel in the foreground colour and the lower one in the
  // background. The third row has no partner, so its background is reset with 49.
  EXPECT_EQ(HalfBlockPreview(picture, 80),
            "\x1b[38;2;3;2;1m\x1b[48;2;9;8;7m" + block + "\x1b[38;2;6;5;4m\x1b[48;2;12;11;10m" + block + "\x1b[0m\n" +
                "\x1b[38;2;15;14;13m\x1b[49m" + block + "\x1b[38;2;18;17;16m\x1b[49m" + block + "\x1b[0m\n");
  // Scaled down to one column: every other source column and row.
  EXPECT_EQ(HalfBlockPreview(picture, 1), "\x1b[38;2;3;2;1m\x1b[49m" + block + "\x1b[0m\n");
}

TEST(PictureFormats, PpmIsRgbAfterItsHeader) {
  const Picture picture{2, 1, {1, 2, 3, 4, 5, 6}};
  const std::vector<std::uint8_t> ppm = EncodePpm(picture);
  // No pixel byte is zero, because a zero would end the literal early when it is appended.
  const std::string expected = std::string("P6\n2 1\n255\n") + "\x03\x02\x01\x06\x05\x04";
  EXPECT_EQ(std::string(ppm.begin(), ppm.end()), expected);
}

}  // namespace
}  // namespace lumivex::cli
