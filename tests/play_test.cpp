// The animation's placing: frames of different sizes meet at their origins.
#include "ui/play_frames.h"

#include <gtest/gtest.h>

namespace amble {
namespace {

// The colour must not be 0, because the cleared screen holds 0 and the frame could not be told
// from it.
PlayFrame solid(int number, int width, int height, int originX, int originY, std::uint8_t colour) {
  return {number, "F", width, height, originX, originY,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour)};
}

TEST(PlayLayout, OriginsMeetAndTheAreaHoldsEveryFrame) {
  // Left and right of their origins the frames reach 10, 5, 0 and 10, 5, 4, so the width is 10 +
  // 10; above and below they reach 15, 5, 35 and 15, 5, 5, so the height is 35 + 15.
  const std::vector<PlayFrame> frames = {solid(1, 20, 30, 10, 15, 7), solid(2, 10, 10, 5, 5, 9), solid(3, 4, 40, 0, 35, 3)};
  const PlayLayout l = layOutFrames(frames);
  EXPECT_EQ(l.originX, 10);
  EXPECT_EQ(l.originY, 35);
  EXPECT_EQ(l.width, 20);
  EXPECT_EQ(l.height, 50);  // the first frame reaches 35 - 15 + 30

  // Each frame's top-left corner lands where its origin meets the others'.
  struct Corner {
    // The layout's origin less the frame's own, plus a margin of one pixel: frame 1 lands at 10 -
    // 5 + 1 = 6 and 35 - 5 + 1 = 31.
    int frame, x, y;
  } corners[] = {{0, 1, 21}, {1, 6, 31}, {2, 11, 1}};
  for (const Corner& c : corners) {
    Pc pc;
    // 0xEE is neither 0 nor a frame's colour, so a pixel that the drawing leaves untouched fails
    // the check below.
    pc.framebuffer.fill(0xEE);
    const PlayFrame& f = frames[static_cast<std::size_t>(c.frame)];
    drawPlayFrame(pc, f, l);
    const std::uint8_t colour = f.pixels[0];
    int minX = 999, minY = 999, maxX = -1, maxY = -1;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t v = pc.framebuffer[static_cast<std::size_t>(y * 320 + x)];
        ASSERT_TRUE(v == 0 || v == colour) << "the rest of the screen is cleared";
        if (v == colour) {
          minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
      }
    }
    EXPECT_EQ(minX, c.x) << c.frame;
    EXPECT_EQ(minY, c.y) << c.frame;
    EXPECT_EQ(maxX - minX + 1, f.width) << c.frame;
    EXPECT_EQ(maxY - minY + 1, f.height) << c.frame;
  }
}

}  // namespace
}  // namespace amble
