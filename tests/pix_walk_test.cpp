// The one walk over a PIX file: every frame, with no limit on the count, and
// where each frame's bytes lie.
#include "peds/pix_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/test_files.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using fixtures::Bytes;
using fixtures::Frame;

std::vector<PixFrame> walkAll(MemoryFileSystem& disk, const std::string& path, int* lastWidth = nullptr) {
  int ioError = 0;
  DosFile file(disk, ioError);
  EXPECT_TRUE(file.openRead(path));
  PixWalk walk(file);
  std::vector<PixFrame> frames;
  while (const std::optional<PixFrame> frame = walk.next()) {
    frames.push_back(*frame);
    // Reads elsewhere between frames do not disturb the walk.
    std::uint8_t byte = 0;
    file.read(&byte, 1, 1);
  }
  if (lastWidth) *lastWidth = walk.lastWidth();
  // The walk into one frame of the caller's gives the same frames, every
  // field set anew (a later frame's short header leaves no byte of the
  // first frame's behind).
  DosFile again(disk, ioError);
  EXPECT_TRUE(again.openRead(path));
  PixWalk reused(again);
  PixFrame f;
  std::size_t k = 0;
  for (; reused.next(f); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1) + " walked into the same frame");
    if (k >= frames.size()) break;
    const PixFrame& e = frames[k];
    EXPECT_EQ(f.number, e.number);
    EXPECT_EQ(f.start, e.start);
    EXPECT_EQ(f.header, e.header);
    EXPECT_EQ(f.headerLength, e.headerLength);
    EXPECT_EQ(f.headerReal, e.headerReal);
    EXPECT_EQ(f.nameField, e.nameField);
    EXPECT_EQ(f.nameReal, e.nameReal);
    EXPECT_EQ(f.name, e.name);
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.height, e.height);
    EXPECT_EQ(f.pixelMarker, e.pixelMarker);
    EXPECT_EQ(f.pixels, e.pixels);
  }
  EXPECT_EQ(k, frames.size());
  return frames;
}

TEST(PixWalk, EveryFrameWithItsPixelsWhereTheyLie) {
  std::vector<Frame> built;
  for (int k = 1; k <= 40; ++k) {
    const int width = k == 1 ? 6 : 2 + k % 5;  // later frames partly odd
    const int height = 3 + k % 4;
    const std::string name = "MANY" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "XX.PIX";
    Bytes pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(100 + k + i % 7);
    built.push_back(Frame{name, width, height, pixels});
  }
  const Bytes file = fixtures::pixFile(built);
  MemoryFileSystem disk;
  disk.setFile("MANY.PIX", file);
  int lastWidth = -1;
  const std::vector<PixFrame> frames = walkAll(disk, "MANY.PIX", &lastWidth);

  ASSERT_EQ(frames.size(), built.size()) << "no limit of 32";
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const PixFrame& f = frames[k];
    EXPECT_EQ(f.number, static_cast<int>(k + 1));
    EXPECT_EQ(f.name, built[k].name);
    EXPECT_EQ(f.width, built[k].width);
    EXPECT_EQ(f.height, built[k].height);
    EXPECT_EQ(f.headerLength, k == 0 ? 35u : 15u);
    EXPECT_EQ(f.nameReal, 12u);
    ASSERT_TRUE(f.pixelMarker);
    ASSERT_LE(f.pixelsEnd(), file.size() + 1);
    const Bytes at(file.begin() + (f.pixels - 1), file.begin() + (f.pixelsEnd() - 1));
    EXPECT_EQ(at, built[k].pixels);
    // A later frame's header follows the byte 3 that ends the frame before.
    if (k > 0) {
      EXPECT_EQ(file[f.start - 2], 3);
    }
  }
  // The one pixel reader takes each frame's pixels where they lie, in rows
  // of `width` bytes, odd widths too.
  int ioError = 0;
  DosFile pixFile(disk, ioError);
  ASSERT_TRUE(pixFile.openRead("MANY.PIX"));
  std::vector<std::uint8_t> pixels;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(readFramePixels(pixFile, frames[k], pixels), built[k].pixels.size());
    EXPECT_EQ(pixels, built[k].pixels) << "frame " << k + 1;
  }
  EXPECT_EQ(lastWidth, 0) << "the header past the end reads as zeros";
}

TEST(PixWalk, AnEmptyFileHoldsOneFrameWithTheEmptyName) {
  MemoryFileSystem disk;
  disk.setFile("EMPTY.PIX", Bytes{});
  const std::vector<PixFrame> frames = walkAll(disk, "EMPTY.PIX");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].name, "");
  EXPECT_EQ(frames[0].headerReal, 0u);
  EXPECT_EQ(frames[0].nameReal, 0u);
  EXPECT_FALSE(frames[0].pixelMarker);
}

}  // namespace
}  // namespace amble
