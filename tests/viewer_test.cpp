#include "ui/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/main_loop.h"
#include "peds/scan.h"
#include "tests/support/test_support.h"
#include "tests/view_fixtures.h"

namespace amble::testing {
namespace {

constexpr std::uint8_t kGarbage = 0xEE;

struct ViewRig : MemoryRig {
  ViewRig() {
    installGame("C:\\CARMA\\");
    program.state.curPed = 1;
  }
  std::string path() { return pixPath(program, 1); }

  void setPix(const Bytes& bytes) {
    disk.setFile(path(), bytes);
    DosFile file = program.file();
    file.openRead(path());
    program.frames.pedExists[1] = 1;
    program.frames.nFrames[1] = scanPixFile(file, program.frames.frameName[1]);
  }

  // The graphics screen as loadDacPalette leaves it, but with the whole
  // window filled with a value the viewer never writes, so that every byte it
  // writes (and every byte it clears) shows.
  void dirtyScreen() {
    pc.setGraphicsMode();
    pc.framebuffer.fill(kGarbage);
  }

  void show(int frame) {
    program.state.curFrame = frame;
    showFrame(program);
  }
};

using Screen = std::array<std::uint8_t, kFramebufferSize>;

// What the screen must hold after a frame was found and drawn over a dirty
// screen: the displayed area cleared, then pixel(c, r) at 320 r + c for rows
// up to 200; bytes past the displayed area keep what they held.
template <typename PixelAt>
Screen drawnScreen(int width, int height, PixelAt pixelAt) {
  Screen s;
  s.fill(kGarbage);
  std::fill(s.begin(), s.begin() + kScreenWidth * kScreenHeight, 0);
  for (int r = 1; r <= std::min(height, 200); ++r) {
    for (int c = 1; c <= width; ++c) s.at(320 * r + c) = static_cast<std::uint8_t>(pixelAt(c, r));
  }
  return s;
}

// Where the first difference lies, for a readable failure.
std::string firstDifference(const Screen& want, const Screen& got) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      return "offset " + std::to_string(i) + " (row " + std::to_string(i / 320) + ", column " +
             std::to_string(i % 320) + "): want " + std::to_string(want[i]) + ", got " + std::to_string(got[i]);
    }
  }
  return "";
}

// Every frame the scan lists is found by the viewer as the first frame with
// that name, with its size and its pixels from the file's own pixel chunk.
TEST(Viewer, DrawsEveryFrameTheScanFindsWithThePixelsOfTheFile) {
  std::vector<std::vector<Frame>> files = {
      {patternFrame("ZIMWLK01.PIX", 32, 48, 1), patternFrame("ZIMWLK02.PIX", 36, 46, 2),
       patternFrame("ZIMWLK03.PIX", 40, 50, 3), patternFrame("ZIMWLK04.PIX", 34, 44, 4),
       patternFrame("ZIMWLK05.PIX", 38, 42, 5)},
      // Two frames share a name: both select the first. Odd widths are read
      // with three extra bytes a row.
      {patternFrame("DOGRUN01.PIX", 24, 22, 6), patternFrame("DOGRUN02.PIX", 37, 21, 7),
       patternFrame("DOGRUN01.PIX", 30, 22, 8), patternFrame("DOGRUN03.PIX", 13, 9, 9)},
      // Wider than the screen: the rows run on into the next screen row.
      {patternFrame("BIGONE01.PIX", 500, 6, 10), patternFrame("BIGONE02.PIX", 250, 70, 11)},
  };
  // And the demo game's pedestrians.
  ViewRig names;
  for (int e = 1; e <= kPeds; ++e) files.push_back(fixtures::demoFrames(names.program.catalogue.entry[e].pixFile));
  for (const auto& frames : files) {
    ViewRig rig;
    const Bytes pix = fixtures::pixFile(frames);
    rig.setPix(pix);
    const std::vector<std::size_t> starts = pixelStarts(pix);
    ASSERT_EQ(rig.program.frames.nFrames[1], static_cast<int>(frames.size()));
    for (int f = 1; f <= rig.program.frames.nFrames[1]; ++f) {
      std::size_t first = 0;
      while (frames[first].name != rig.program.frames.frameName[1][f]) ++first;
      const Frame& want = frames[first];
      SCOPED_TRACE(want.name + " as frame " + std::to_string(f));
      rig.dirtyScreen();
      rig.show(f);
      EXPECT_EQ(rig.program.state.frameWidth, want.width);
      EXPECT_EQ(rig.program.state.frameHeight, want.height);
      EXPECT_EQ(rig.program.state.ioError, 0);
      // Rows of `width` bytes, odd widths too.
      const std::size_t stride = static_cast<std::size_t>(want.width);
      const Screen expected = drawnScreen(want.width, want.height, [&](int c, int r) {
        const std::size_t at = starts[first] + (r - 1) * stride + (c - 1);
        return at < pix.size() ? pix[at] : std::uint8_t{0};
      });
      // That is exactly the frame as it was built.
      const Screen built = drawnScreen(want.width, want.height, [&](int c, int r) {
        return want.pixels[(r - 1) * want.width + (c - 1)];
      });
      ASSERT_EQ(firstDifference(built, expected), "");
      EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");
    }
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

// Rows of an odd width are `width` bytes, as the walk, the exports and the
// import take them (the frame's own pixels, not a shear of them).
TEST(Viewer, OddWidthRowsAreWidthBytesLong) {
  ViewRig rig;
  const Bytes pixels = bytesOf(5 * 3, 5);
  rig.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 9)}, {"A0000002.PIX", 5, 3, pixels}}));
  rig.dirtyScreen();
  rig.show(2);
  EXPECT_EQ(rig.program.state.frameWidth, 5);
  const Screen expected = drawnScreen(5, 3, [&](int c, int r) { return pixels[(r - 1) * 5 + (c - 1)]; });
  EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");
  EXPECT_EQ(rig.program.state.drawnFrame.indices, pixels);
}

// A frame taller than 200 rows: rows 1 to 200 are drawn (row 200 past the
// displayed area), row 201 is not.
TEST(Viewer, DrawsNoMoreThan200Rows) {
  ViewRig rig;
  const Bytes pixels = bytesOf(8 * 230, 3);
  rig.setPix(walkPix({{"A0000001.PIX", 2, 2, bytesOf(4, 1)}, {"A0000002.PIX", 8, 230, pixels}}));
  rig.dirtyScreen();
  rig.show(2);
  EXPECT_EQ(rig.program.state.frameHeight, 230);
  const Screen expected = drawnScreen(8, 230, [&](int c, int r) { return pixels[(r - 1) * 8 + (c - 1)]; });
  EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");
  EXPECT_EQ(rig.pc.framebuffer[320 * 201 + 1], kGarbage);
}

// The first frame's width is twice byte 33, up to 510: columns from 320 on
// land on the next screen row, and the next frame row then overwrites them.
TEST(Viewer, A510WideFirstFrameRunsOverIntoTheNextRow) {
  ViewRig rig;
  const Bytes pixels = bytesOf(510 * 4, 11);
  rig.setPix(walkPix({{"WIDE0001.PIX", 510, 4, pixels}}));
  rig.dirtyScreen();
  rig.show(1);
  EXPECT_EQ(rig.program.state.frameWidth, 510);
  const Screen expected = drawnScreen(510, 4, [&](int c, int r) { return pixels[(r - 1) * 510 + (c - 1)]; });
  EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");
  // Column 320 of row 1 is the one run-over pixel no later row covers.
  EXPECT_EQ(rig.pc.framebuffer[320 * 2], pixels[319]);
  // Nothing follows row 4, so its run-over stays whole on screen row 5.
  EXPECT_EQ(rig.pc.framebuffer[320 * 4 + 510], pixels[3 * 510 + 509]);
}

TEST(Viewer, AFrameOfNoWidthOrNoHeightClearsTheScreenOnly) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {6, 0}, {0, 0}}) {
    ViewRig rig;
    rig.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}, {"A0000002.PIX", w, h, bytesOf(30, 4)}}));
    rig.dirtyScreen();
    rig.show(2);
    EXPECT_EQ(rig.program.state.frameWidth, w);
    EXPECT_EQ(rig.program.state.frameHeight, h);
    EXPECT_EQ(firstDifference(drawnScreen(0, 0, [](int, int) { return 0; }), rig.pc.framebuffer), "");
  }
}

// The file ends inside the frame being drawn: what is missing is drawn as 0.
TEST(Viewer, AFileEndingInsideTheFrameDrawsTheRestInColour0) {
  ViewRig rig;
  const Bytes some = bytesOf(10, 6);
  rig.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}, {"A0000002.PIX", 8, 4, some}}));
  rig.dirtyScreen();
  rig.show(2);
  EXPECT_EQ(rig.program.state.frameHeight, 4);
  const Screen expected = drawnScreen(8, 4, [&](int c, int r) {
    const std::size_t at = (r - 1) * 8 + (c - 1);
    return at < some.size() ? some[at] : std::uint8_t{0};
  });
  EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");
  EXPECT_EQ(rig.disk.openCount(), 0u);
}

// When nothing is drawn the screen is left exactly as it was.
TEST(Viewer, MissingFileOrMissingNameLeavesTheScreenAlone) {
  Screen untouched;
  untouched.fill(kGarbage);
  {
    ViewRig rig;
    rig.program.frames.frameName[1][1] = "ZIMWLK01.PIX";
    rig.program.state.frameWidth = 77;
    rig.program.state.frameHeight = 88;
    rig.dirtyScreen();
    rig.show(1);
    EXPECT_EQ(rig.pc.framebuffer, untouched);
    EXPECT_EQ(rig.program.state.frameWidth, 77);
    EXPECT_EQ(rig.program.state.frameHeight, 88);
    EXPECT_EQ(rig.program.state.ioError, -1);
  }
  {
    // The file ends 12 bytes into the header after frame 2: that header is
    // the last one read, and gives the size left behind.
    ViewRig rig;
    Bytes pix = walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}, {"A0000002.PIX", 6, 2, bytesOf(12, 3)}});
    pix.push_back(3);
    Bytes header(12, 0);
    header[6] = 21;
    header[10] = 22;
    pix.insert(pix.end(), header.begin(), header.end());
    rig.setPix(pix);
    rig.program.frames.frameName[1][1] = "NOSUCH01.PIX";
    rig.dirtyScreen();
    rig.show(1);
    EXPECT_EQ(rig.pc.framebuffer, untouched);
    EXPECT_EQ(rig.program.state.frameWidth, 21);
    EXPECT_EQ(rig.program.state.frameHeight, 22);
    EXPECT_EQ(rig.program.state.ioError, 0);
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

TEST(Viewer, AFrameWhoseReadFailsIsNotShown) {
  // Every read of the file fails (EIO): the screen is left clear, not drawn
  // with the zeros of the failed reads, and the line of information says so.
  ViewRig rig;
  rig.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}, {"A0000002.PIX", 6, 2, bytesOf(12, 3)}}));
  FailingReadsFileSystem failing(rig.disk, "ZIM.PIX", 1);
  rig.routeFilesTo(failing);
  rig.dirtyScreen();
  rig.show(2);
  EXPECT_EQ(rig.pc.framebuffer, drawnScreen(0, 0, [](int, int) { return 0; }));
  ASSERT_TRUE(rig.pc.caption.has_value());
  EXPECT_TRUE(rig.pc.caption->unreadable);
  EXPECT_EQ(rig.pc.caption->name, "A0000002.PIX");
  EXPECT_EQ(rig.program.state.ioError, -1);
}

// Frame 0 wants the empty name: the first frame whose name field holds only
// 0 bytes, and nothing when there is none.
TEST(Viewer, FrameZeroSelectsTheFirstFrameWithAnEmptyName) {
  ViewRig rig;
  const Bytes pixels = bytesOf(6 * 2, 8);
  rig.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}, {"", 6, 2, pixels}, {"", 4, 4, bytesOf(16, 1)}}));
  rig.dirtyScreen();
  rig.show(0);
  EXPECT_EQ(rig.program.state.frameWidth, 6);
  const Screen expected = drawnScreen(6, 2, [&](int c, int r) { return pixels[(r - 1) * 6 + (c - 1)]; });
  EXPECT_EQ(firstDifference(expected, rig.pc.framebuffer), "");

  ViewRig none;
  none.setPix(walkPix({{"A0000001.PIX", 4, 2, bytesOf(8, 2)}}));
  none.dirtyScreen();
  none.show(0);
  Screen untouched;
  untouched.fill(kGarbage);
  EXPECT_EQ(none.pc.framebuffer, untouched);
}

}  // namespace
}  // namespace amble::testing
