// A corruption sweep over one realistic PIX file (three frames of 24 x 40)
// with a GIF for its frame 1: each byte changed in turn (inverted, and set
// to 1 and to 3, the walk's two marker values) and the file cut at each
// length, for every byte outside the pixel data and a sample of the pixels. Each variant goes through the scan, the viewer, the export and the
// import (tests/support/pix_exercise.h): no crash, no hang, nothing read or
// written outside a buffer (the test build runs under the sanitizers), and
// the PIX file afterwards its old bytes or a file that scans the same.
#include <gtest/gtest.h>

#include <chrono>

#include "testkit/test_files.h"
#include "convert/gif_import.h"
#include "app/commands.h"
#include "app/main_loop.h"
#include "peds/scan.h"
#include "tests/support/frame_gif.h"
#include "tests/support/pix_exercise.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  Bytes pix;
  Bytes palette;
  Bytes gif;
};

const Sample& sample() {
  static const Sample s = [] {
    Sample out;
    const std::vector<fixtures::Frame> frames = fixtures::walkingFigure("ZIM", 3, 24, 40, 0);
    out.pix = fixtures::pixFile(frames);
    out.palette = fixtures::paletteFile(fixtures::demoPalette());
    // Frame 1 edited, so that a successful import really changes the file.
    fixtures::Frame edited = frames[0];
    for (auto& p : edited.pixels) p = static_cast<std::uint8_t>(p ^ 0x5A);
    out.gif = testing::gifOf(edited);
    return out;
  }();
  return s;
}

std::uint32_t big32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// The positions the sweep visits: every byte outside the pixel data (chunk
// ids and lengths, the pixelmap headers and names, the end chunks), the
// first and last row of every image's pixels, and every 7th pixel byte in
// between. Pixel bytes are all alike to the walk, which only skips them.
std::vector<bool> sweptPositions(const Bytes& pix) {
  std::vector<bool> swept(pix.size(), true);
  for (std::size_t at = 0; at + 8 <= pix.size(); at += 8 + big32(pix, at + 4)) {
    if (big32(pix, at) != 0x21) continue;
    const std::size_t first = at + 16, end = at + 8 + big32(pix, at + 4);
    for (std::size_t i = first + 24; i + 24 < end; ++i) swept[i] = (i - first) % 7 == 0;
  }
  return swept;
}

testing::PixOutcome run(const Bytes& pix) {
  return testing::exercisePix({pix, sample().palette, sample().gif, "ZIMWLK01.GIF"});
}

// Keeps the sweep's report short: the first few variants that broke a rule.
struct Failures {
  int count = 0;
  void note(const std::string& variant, const std::string& problem) {
    if (++count <= 10) ADD_FAILURE() << variant << ": " << problem;
  }
};

TEST(CorruptionSweep, UntouchedFileImportsFrameOne) {
  const testing::PixOutcome out = run(sample().pix);
  EXPECT_EQ(out.problem, "");
  EXPECT_EQ(out.frames, 3);
  EXPECT_TRUE(out.pixChanged) << "the GIF's frame should have been written";
}

TEST(CorruptionSweep, BytesInvertedOrSetToAMarker) {
  const Bytes& pix = sample().pix;
  Failures failures;
  int changedFiles = 0;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<bool> swept = sweptPositions(pix);
  int variants = 0;
  for (std::size_t at = 0; at < pix.size(); ++at) {
    if (!swept[at]) continue;
    for (int variant = 0; variant < 3; ++variant) {
      Bytes bytes = pix;
      const std::uint8_t value = variant == 0 ? static_cast<std::uint8_t>(pix[at] ^ 0xFF) : (variant == 1 ? 1 : 3);
      if (value == pix[at]) continue;
      bytes[at] = value;
      ++variants;
      const testing::PixOutcome out = run(bytes);
      if (out.pixChanged) ++changedFiles;
      if (!out.problem.empty()) {
        failures.note("byte " + std::to_string(at) + " = " + std::to_string(value), out.problem);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(failures.count, 0);
  // Most variants still import: the sweep really reaches the rewrite.
  EXPECT_GT(changedFiles, variants / 2);
  std::printf("corruption sweep: %d variants of a %zu-byte file, %d rewritten, %.1f s\n", variants, pix.size(),
              changedFiles, seconds);
}

TEST(CorruptionSweep, CutShort) {
  const Bytes& pix = sample().pix;
  Failures failures;
  const std::vector<bool> swept = sweptPositions(pix);
  int lengths = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t length = 0; length < pix.size(); ++length) {
    if (!swept[length]) continue;
    ++lengths;
    const testing::PixOutcome out = run(Bytes(pix.begin(), pix.begin() + static_cast<long>(length)));
    if (!out.problem.empty()) failures.note("length " + std::to_string(length), out.problem);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(failures.count, 0);
  std::printf("truncation sweep: %d lengths of a %zu-byte file, %.1f s\n", lengths, pix.size(), seconds);
}

// Found by the PIX fuzz target. The import took the width of a frame behind
// a replaced frame from p+9, where the scan and the viewer take it from p+7;
// where the two bytes differ, its walk parted from theirs.
//
// Two frames of one name, the second with another width at p+7: both take
// the GIF, and replacing the second by its p+9 width rewrote p+7, so that
// the scan found other frames afterwards (three became two).
TEST(CorruptionFindings, SecondFrameOfTheNameWithTwoWidths) {
  std::vector<fixtures::Frame> frames = fixtures::walkingFigure("ZIM", 2, 24, 40, 0);
  frames[1].name = frames[0].name;
  frames[1].pixels[100] = 3;  // a header marker to the walk when width is 0
  Bytes pix = fixtures::pixFile(frames);
  // The second pixelmap chunk: its id ends in the walk's header marker p.
  std::size_t p = 0;
  for (std::size_t at = 0, seen = 0; at + 8 <= pix.size(); at += 8 + big32(pix, at + 4)) {
    if (big32(pix, at) == 0x03 && ++seen == 2) p = at + 3;
  }
  ASSERT_NE(p, 0u);
  ASSERT_EQ(pix[p + 7], 24);
  ASSERT_EQ(pix[p + 9], 24);
  pix[p + 7] = 0;  // row bytes: the width the scan and the viewer use
  const testing::PixOutcome out = run(pix);
  EXPECT_EQ(out.problem, "");
  EXPECT_EQ(out.frames, 3);
}

// A frame behind the replaced one whose p+9 says 0 wide: the import's walk
// then took a header marker inside that frame's pixels for the next frame,
// found the selected name there and wrote the GIF over the pixels of the
// frame the scan sees. Only the selected frame's bytes may change.
TEST(CorruptionFindings, NameInsideTheNextFramesPixels) {
  std::vector<fixtures::Frame> frames = fixtures::walkingFigure("ZIM", 1, 24, 40, 0);
  fixtures::Frame second{"ZIMWLK02.PIX", 60, 60, Bytes(3600, 0x20)};
  // Inside its pixels: a header marker, 15 header bytes giving 24 x 40, the
  // selected frame's name, a pixel-data marker.
  Bytes fake = {3, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 40, 0, 0, 0, 0};
  for (char c : std::string("ZIMWLK01.PIX")) fake.push_back(static_cast<std::uint8_t>(c));
  fake.push_back(1);
  std::copy(fake.begin(), fake.end(), second.pixels.begin() + 10);
  frames.push_back(second);
  Bytes pix = fixtures::pixFile(frames);
  std::size_t p = 0, secondPixels = 0;
  for (std::size_t at = 0, seen = 0; at + 8 <= pix.size(); at += 8 + big32(pix, at + 4)) {
    if (big32(pix, at) == 0x03 && ++seen == 2) p = at + 3;
    if (big32(pix, at) == 0x21 && seen == 2) secondPixels = at + 16;
  }
  ASSERT_NE(secondPixels, 0u);
  ASSERT_EQ(pix[p + 9], 60);
  pix[p + 9] = 0;  // the width's low byte; the scan reads row bytes at p+7

  testing::MemoryRig rig;
  rig.frontend.afterKeys = " ";
  rig.installGame("C:\\CARMA\\");
  rig.putPix(1, pix);
  MemoryFileSystem& disk = rig.disk;
  Program& program = rig.program;
  disk.setFile("ZIMWLK01.GIF", sample().gif);
  scanPixFiles(program);
  ASSERT_EQ(program.frames.nFrames[1], 2);
  program.state.curFrame = 1;
  ScreenImportDisplay display;
  EXPECT_EQ(importFrame(program, display).problem, ImportProblem::none);
  const Bytes& now = disk.bytes(pixPath(program, 1));
  ASSERT_EQ(now.size(), pix.size());
  EXPECT_NE(now, pix) << "frame 1 takes the GIF";
  EXPECT_TRUE(std::equal(now.begin() + static_cast<long>(secondPixels) - 40, now.end(),
                         pix.begin() + static_cast<long>(secondPixels) - 40))
      << "the second frame's header and pixels stay as they were";
}

}  // namespace
}  // namespace amble
