// Lumivex: pictures taller than the window of lines in flight (16 lines a
// worker), on 2, 3 and 8 threads, byte for byte the same as on one thread:
// every progress screen, the report and the image. The long suite
// (tests/long) repeats this many times on taller pictures.
#include <cstdint>
#include <string>

#include "render/line_pipeline.h"
#include "tall_render.h"

namespace lumivex {
namespace {

TEST(TallRenderPipelineTest, SameBytesAsOneThread) {
  // 8 threads keep 128 lines in flight: 400 lines are three windows and more.
  testing::ExpectSameAsOneThread(24, 400, {2, 3, 8}, 2, std::chrono::seconds(60));
}

// Lines of 520 pixels are traced in two pieces each, by any two workers; 2
// threads keep 32 lines in flight, so 100 lines reuse every slot three times.
TEST(TallRenderPipelineTest, LinesInPiecesSameBytesAsOneThread) {
  testing::ExpectSameAsOneThread(520, 100, {2, 3}, 2, std::chrono::seconds(60));
}

// More spheres than are binned on one thread: the grid is binned in parts on
// the workers lent to the index build, and the picture, every screen and the
// report are byte for byte those of one thread.
TEST(LentWorkersRenderTest, GridBinnedOnTheWorkersSameBytesAsOneThread) {
  testing::TempDir dir;
  dir.Write("many.scn",
            "viewpoint {\n  from 0 0.5 -4 at 0 0 0 up 0 1 0 angle 40 aspect 1\n  resolution 48 48\n}\n"
            "light { 5 6 -6  0.6 0.6 0.5 }\nsurface { 0.8 0.2 0.2  0.06 0.02 0.02  0.4 0.4 0.4  20 }\n" +
                testing::EvenlySpreadSpheres(24000, 1, "0.012"));
  const testing::TallRender one = testing::RenderTall(dir, "many", 1);
  ASSERT_EQ(one.Status, 0) << one.Console;
  for (unsigned threads : {3u, 8u}) {
    const testing::TallRender lent = testing::RenderTall(dir, "many", threads);
    EXPECT_EQ(lent.Status, 0);
    EXPECT_EQ(lent.Console, one.Console) << threads << " threads";
    EXPECT_TRUE(lent.Image == one.Image) << threads << " threads";
  }
}

// A batch is at least 256 pixels: whole lines of pictures narrower than
// that, a piece of a line of 512 pixels or more. A worker is started only
// for a batch or a piece it can take.
TEST(PipelineWorkersTest, NoMoreWorkersThanBatchesAndPieces) {
  struct Case {
    std::uint16_t width, height;
    unsigned threads, workers;
  };
  const Case cases[] = {
      {2, 2, 15, 1},                         // one batch of 128 lines holds the picture
      {64, 2, 15, 1},                        // one batch of 4 lines
      {64, 8, 15, 2},                        // two batches of 4 lines
      {16, 17, 8, 2},                        // a batch of 16 lines and one line left over
      {256, 2, 15, 2},                       // a line a batch
      {511, 3, 15, 3},                       // still a line a batch, not yet in pieces
      {512, 2, 15, 4},                       // two pieces a line
      {2048, 16, 15, 15},                    // 8 pieces a line, 128 in all
      {1, 65535, 15, 15}, {512, 512, 1, 1},  // one thread asked for
      {512, 1, 15, 1},                       // a single line is traced on the calling thread
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinePipeline::WorkersFor(c.width, c.height, c.threads), c.workers)
        << c.width << " x " << c.height << " on " << c.threads;
}

}  // namespace
}  // namespace lumivex
