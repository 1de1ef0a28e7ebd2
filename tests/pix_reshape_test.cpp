// Frames of another size and origins moved, checked against files the
// fixture writer makes with that size and origin from the start.
#include "peds/pix_reshape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using fixtures::Bytes;
using fixtures::Frame;

// The bytes depend on the position and the seed, so two frames of one size with seeds 1 and 9
// differ in every pixel and a mix-up of frames shows.
Frame frameOf(const std::string& name, int width, int height, int seed) {
  Frame f{name, width, height, {}};
  for (int i = 0; i < width * height; ++i) f.pixels.push_back(static_cast<std::uint8_t>((i * 31 + seed) % 256));
  return f;
}

// 24 x 48 is 1152 pixels, 0x00000480, and 0x00000488 with 8 added: neither holds a byte 1, so
// these frames can be laid out and edited.
std::vector<Frame> threeFrames() {
  return {frameOf("ZIMWLK01.PIX", 24, 48, 1), frameOf("ZIMWLK02.PIX", 24, 48, 2), frameOf("ZIMWLK03.PIX", 24, 48, 3)};
}

TEST(PixReshape, AResizedFrameIsTheFileWrittenWithThatSize) {
  struct Case {
    const char* what;
    int number, width, height, originX, originY;  // what is asked
    // For frame 1 these differ from what is asked: 40 x 60 with origin 3, 3 gets 20, 30.
    int wantX, wantY;                              // the origin the file gets
  };
  // 255 x 254 is 64770 pixels, 0x0000FD02. One row more makes 65025, 0x0000FE01, whose byte 1 the
  // layout cannot hold. An origin may lie outside its frame, as 70 does for a height of 3.
  const Case cases[] = {
      {"a later frame, larger", 2, 30, 40, 15, 20, 15, 20},
      {"a later frame, its origin anywhere", 2, 7, 3, 3, 70, 3, 70},
      {"the last frame, the largest that fits", 3, 255, 254, 0, 0, 0, 0},
      {"the first frame: its origin is half its size", 1, 40, 60, 3, 3, 20, 30},
      {"the first frame, the largest", 1, 320, 200, 0, 0, 160, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the frame is overwritten below to make the expected file.
    std::vector<Frame> frames = threeFrames();
    const ShapeEdit edit = reshapeFrame(readPixModel(fixtures::pixFile(frames)), c.number, c.width, c.height,
                                        frameOf("X", c.width, c.height, 9).pixels, c.originX, c.originY);
    ASSERT_TRUE(edit.model) << refusalWords(edit.refusal);
    // The frames left alone keep half of 24 x 48.
    std::vector<std::array<int, 2>> origins = {{12, 24}, {12, 24}, {12, 24}};
    Frame& changed = frames[static_cast<std::size_t>(c.number - 1)];
    // This must come after the edit, which starts from the old frames. Seed 9 gives the same
    // pixels the edit was handed, and the name stays the old one, not "X".
    changed = frameOf(changed.name, c.width, c.height, 9);
    origins[static_cast<std::size_t>(c.number - 1)] = {c.wantX, c.wantY};
    const Bytes written = writePixModel(*edit.model);
    EXPECT_EQ(written, fixtures::pixFileWithOrigins(frames, origins));
    // Read again, the file holds the new size.
    const PixModel again = readPixModel(written);
    // Fatal on a mismatch, because the frame is indexed next.
    ASSERT_EQ(again.frames.size(), 3u);
    EXPECT_EQ(again.frames[static_cast<std::size_t>(c.number - 1)].width, c.width);
    EXPECT_EQ(again.frames[static_cast<std::size_t>(c.number - 1)].height, c.height);
  }
}

TEST(PixReshape, WhatTheLayoutCannotHoldIsRefusedWithTheNearestSizeThatWorks) {
  struct Case {
    bool first;
    int width, height;
    ShapeRefusal refusal;
    int nearWidth, nearHeight;
  };
  // The suggested size obeys the same rules as the one asked for. A later 16 x 16 goes to 15 x 16,
  // 240 pixels, but a first frame must stay even in width and goes to 14 x 16, 224 pixels. A size
  // that already fits comes back unchanged.
  const Case cases[] = {
      {true, 25, 48, ShapeRefusal::firstOdd, 26, 48},
      {true, 512, 40, ShapeRefusal::firstTooLarge, 510, 40},
      {false, 300, 10, ShapeRefusal::tooLarge, 255, 10},
      {false, 255, 255, ShapeRefusal::markerInCount, 254, 255},  // 65025 pixels: 0x0000FE01
      {false, 16, 16, ShapeRefusal::markerInCount, 15, 16},      // 256: 0x00000100
      {false, 27, 19, ShapeRefusal::markerInCount, 27, 20},      // 513: 0x00000201
      {false, 9, 113, ShapeRefusal::markerInCount, 10, 113},     // 1017 + 8: 0x00000401
      {true, 16, 16, ShapeRefusal::markerInCount, 14, 16},
      {false, 24, 48, ShapeRefusal::none, 24, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.first ? " first" : " later"));
    EXPECT_EQ(sizeRefusal(c.first, c.width, c.height), c.refusal);
    const Size near = nearestSize(c.first, c.width, c.height);
    EXPECT_EQ(near.width, c.nearWidth);
    EXPECT_EQ(near.height, c.nearHeight);
    // The refused sizes go on to the edit with exactly width times height pixels, so the pixel
    // count is not what is wrong.
    if (c.refusal == ShapeRefusal::none) continue;
    // The edit is refused with the same reason, and nothing comes of it.
    const ShapeEdit edit = reshapeFrame(readPixModel(fixtures::pixFile(threeFrames())), c.first ? 1 : 2, c.width,
                                        c.height, Bytes(static_cast<std::size_t>(c.width * c.height)), 1, 1);
    EXPECT_FALSE(edit.model);
    EXPECT_EQ(edit.refusal, c.refusal);
    EXPECT_FALSE(refusalWords(edit.refusal).empty());
  }
  // A frame the walk misreads (a byte 1 in its count) is not the game's
  // layout: it is not reshaped.
  const Bytes odd = fixtures::pixFileAsIs({frameOf("ZIMWLK01.PIX", 24, 48, 1), frameOf("ZIMWLK02.PIX", 16, 16, 2)});
  // 10 x 10 would fit by itself; the refusal comes from the file as it stands.
  EXPECT_EQ(reshapeFrame(readPixModel(odd), 2, 10, 10, Bytes(100), 1, 1).refusal, ShapeRefusal::notLaidOut);
  EXPECT_EQ(reshapeFrame(readPixModel(odd), 3, 10, 10, Bytes(100), 1, 1).refusal, ShapeRefusal::noSuchFrame);
  // 99 pixels for 10 x 10 are one too few, and the answer is the same.
  EXPECT_EQ(reshapeFrame(readPixModel(odd), 1, 10, 10, Bytes(99), 1, 1).refusal, ShapeRefusal::notLaidOut);
}

TEST(PixReshape, OriginsKeepTheirPlaceOrMove) {
  struct Kept {
    int origin, oldSide, newSide, want;
  };
  // The origin scales with the side: 13 of 24 becomes 13.54 of 25, so 14. The halves here go to 12
  // (from 12.5) and to 8 (from 7.5). An old side of 0 has no ratio, and half the new side is
  // taken.
  for (const Kept& k : {Kept{12, 24, 30, 15}, Kept{12, 24, 25, 12}, Kept{13, 24, 25, 14}, Kept{5, 2, 3, 8},
                        Kept{7, 0, 10, 5}, Kept{0, 24, 48, 0}}) {
    EXPECT_EQ(keptOrigin(k.origin, k.oldSide, k.newSide), k.want) << k.origin << " " << k.oldSide << " " << k.newSide;
  }
  const std::vector<Frame> frames = threeFrames();
  const PixModel model = readPixModel(fixtures::pixFile(frames));
  // 300 is far outside a frame 24 wide and is still accepted; size and pixels stay as they were.
  const ShapeEdit moved = moveOrigin(model, 3, 300, 0);
  ASSERT_TRUE(moved.model);
  EXPECT_EQ(writePixModel(*moved.model), fixtures::pixFileWithOrigins(frames, {{12, 24}, {12, 24}, {300, 0}}));
  EXPECT_EQ(moveOrigin(model, 1, 5, 5).refusal, ShapeRefusal::firstOrigin);
  // 65535 is the most that 16 bits hold, so this is the first value too large.
  EXPECT_EQ(moveOrigin(model, 2, 65536, 5).refusal, ShapeRefusal::originRange);
  EXPECT_EQ(moveOrigin(model, 2, 5, -1).refusal, ShapeRefusal::originRange);
  EXPECT_EQ(moveOrigin(model, 4, 5, 5).refusal, ShapeRefusal::noSuchFrame);
}

}  // namespace
}  // namespace amble
