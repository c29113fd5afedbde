// Lumivex, long suite: the multi-threaded line pipeline repeated often
// enough to catch a race, on pictures of many windows of lines.
#include "tall_render.h"

namespace lumivex {
namespace {

TEST(TallRenderPipelineLongTest, RepeatedRunsGiveTheSameBytesAsOneThread) {
  testing::ExpectSameAsOneThread(32, 1500, {2, 3, 8}, 30, std::chrono::seconds(120));
}

}  // namespace
}  // namespace lumivex
