// Lumivex: pictures taller than the window of lines in flight (16 lines a
// worker), on 2, 3 and 8 threads, byte for byte the same as on one thread:
// every progress screen, the report and the image. The long suite
// (tests/long) repeats this many times on taller pictures.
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

}  // namespace
}  // namespace lumivex
