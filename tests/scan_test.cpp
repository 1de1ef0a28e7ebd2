// The PIX scan: counts and names from realistic files in the game's layout
// and from hand-built byte strings for the walk's corner cases.
#include "testkit/test_files.h"
#include "peds/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix_files.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using fixtures::Bytes;
using fixtures::Frame;
using testing::MemoryRig;
using testing::trimmedRow;

const std::string kGameDir = "C:\\GAMES\\CARMA\\";
const std::string kPixDir = kGameDir + "DATA\\PIXELMAP\\";

// A rig whose PIX directory exists and holds nothing yet.
struct ScanRig : MemoryRig {
  ScanRig() { installGame(kGameDir); }
  void put(const std::string& pixFile, const Bytes& bytes) { disk.setFile(kPixDir + pixFile, bytes); }
};

Frame solidFrame(const std::string& name, int width, int height, std::uint8_t colour) {
  return Frame{name, width, height, Bytes(static_cast<std::size_t>(width * height), colour)};
}

// Byte strings for the walk: what it reads, and nothing it does not.
struct Walk {
  Bytes b;
  // Positions 1-35: byte 33 half the width, byte 35 half the height.
  static Walk first(std::uint8_t halfWidth, std::uint8_t halfHeight) {
    Walk w;
    w.b.assign(32, 0xEE);
    w.b.push_back(halfWidth);
    w.b.push_back(0xEE);
    w.b.push_back(halfHeight);
    return w;
  }
  Walk& name(const std::string& field) {  // exactly 12 bytes
    b.insert(b.end(), field.begin(), field.end());
    b.resize(b.size() + 12 - field.size(), 0);
    return *this;
  }
  Walk& raw(const Bytes& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Walk& fill(std::size_t count, std::uint8_t value) {
    b.insert(b.end(), count, value);
    return *this;
  }
  // The header marker and the 15 bytes behind it.
  Walk& header(std::uint8_t width, std::uint8_t height) {
    b.push_back(3);
    Bytes h(15, 0xEE);
    h[6] = width;
    h[10] = height;
    return raw(h);
  }
};

struct Expect {
  int count;
  std::vector<std::string> names;  // the first names, in order
};

struct Case {
  const char* what;
  Bytes file;
  Expect expect;
};

// Where the realistic three-frame file below has its markers.
Bytes threeFrames() {
  return fixtures::pixFile({solidFrame("AAAWLK01.PIX", 20, 30, 3), solidFrame("AAAWLK02.PIX", 22, 30, 1),
                            solidFrame("AAAWLK03.PIX", 20, 34, 7)});
}
// Byte offset (0-based) of the header marker in front of frame `k` (2, 3).
std::size_t markerBefore(const Bytes& file, int k) {
  int seen = 1;
  // Pixelmap chunks are the only ones whose id ends in 3 behind an end chunk.
  for (std::size_t i = 16 + 8; i + 4 <= file.size(); ++i) {
    if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 0 && file[i + 3] == 3 && file[i - 1] == 0 &&
        file[i - 8] == 0) {
      if (++seen == k) return i + 3;
    }
  }
  return 0;
}
Bytes cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

std::vector<Case> cases() {
  const Bytes three = threeFrames();
  const std::size_t m2 = markerBefore(three, 2);
  const std::size_t m3 = markerBefore(three, 3);
  std::vector<Case> out = {
      {"realistic three frames", three, {3, {"AAAWLK01.PIX", "AAAWLK02.PIX", "AAAWLK03.PIX"}}},
      {"realistic single frame", fixtures::pixFile({solidFrame("ONEWLK01.PIX", 2, 2, 3)}), {1, {"ONEWLK01.PIX"}}},
      {"empty file", {}, {1, {""}}},
      {"single frame, later bytes hold no 3",
       Walk::first(1, 1).name("SOLOSOLO.PIX").raw({0, 1}).fill(4, 3).fill(30, 0x77).b, {1, {"SOLOSOLO.PIX"}}},
      {"ends inside the pixels of frame 1", cut(three, 64 + 100), {1, {"AAAWLK01.PIX"}}},
      {"ends inside the pixels of frame 2", cut(three, m2 + 40 + 100), {2, {"AAAWLK01.PIX", "AAAWLK02.PIX"}}},
      {"ends inside the header behind frame 2", cut(three, m3 + 1 + 10), {2, {"AAAWLK01.PIX", "AAAWLK02.PIX"}}},
      {"ends right on the marker behind frame 2", cut(three, m3 + 1), {2, {"AAAWLK01.PIX", "AAAWLK02.PIX"}}},
      {"ends with the 15th header byte behind frame 2", cut(three, m3 + 1 + 15),
       {3, {"AAAWLK01.PIX", "AAAWLK02.PIX", ""}}},
      {"ends inside the first name field", cut(three, 40), {1, {"AAAWL"}}},
      {"ends inside the 35 first bytes", cut(three, 20), {1, {""}}},
      {"0 bytes inside a name are dropped, later bytes kept",
       Walk::first(0, 0).raw({'A', 'B', 0, 'C', 0, 0, 0, 0, 0, 0, 0, '!'}).b, {1, {"ABC!"}}},
      {"name of only 0 bytes", Walk::first(0, 0).fill(12, 0).raw({1}).header(0, 0).name("SECOND").b,
       {2, {"", "SECOND"}}},
      // The first 1 after the name is the pixel marker, even well before the
      // real pixels; 2 x 2 pixels are skipped from there, and the first 3
      // behind the skip is the next header even where it is a pixel byte.
      {"markers found early",
       Walk::first(1, 1).name("EARLYONE.PIX").raw({9, 1, 3, 3, 3, 3, 1, 3}).fill(15, 0x55).name("EARLYTWO.PIX").b,
       {2, {"EARLYONE.PIX", "EARLYTWO.PIX"}}},
      // A later frame's size comes from its header, not doubled: 2 x 1 here.
      {"later frame sized by its own header",
       Walk::first(0, 0).name("F1").raw({1}).header(2, 1).name("F2").raw({1, 3, 3}).header(0, 0).name("F3").b,
       {3, {"F1", "F2", "F3"}}},
      {"the 3 right behind the skip of a later frame",
       Walk::first(0, 0).name("F1").raw({1}).header(2, 1).name("F2").raw({1, 7, 7, 3}).fill(15, 0).b,
       {3, {"F1", "F2", ""}}},
      {"byte 33 zero: nothing skipped",
       Walk::first(0, 9).name("ZEROWIDE.PIX").raw({1, 3}).fill(15, 0).name("NEXT").fill(200, 0x44).b,
       {2, {"ZEROWIDE.PIX", "NEXT"}}},
      {"byte 35 zero: nothing skipped", Walk::first(9, 0).name("ZEROHIGH.PIX").raw({1, 3}).fill(15, 0).b,
       {2, {"ZEROHIGH.PIX", ""}}},
      {"width 2 x 5 x height 2 x 1 skipped, 3s inside it ignored",
       Walk::first(5, 1).name("SKIPSKIP.PIX").raw({1}).fill(20, 3).raw({3}).fill(15, 0).b,
       {2, {"SKIPSKIP.PIX", ""}}},
  };
  return out;
}

TEST(Scan, CountsAndNamesFrames) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    ScanRig rig;
    rig.put("ZIM.PIX", c.file);
    scanPixFiles(rig.program);
    const FrameIndex& index = rig.program.frames;
    EXPECT_EQ(index.pedExists[1], 1);
    EXPECT_EQ(index.nFrames[1], c.expect.count);
    for (std::size_t k = 0; k < c.expect.names.size(); ++k) {
      EXPECT_EQ(index.frameName[1][k + 1], c.expect.names[k]) << "frame " << k + 1;
    }
    EXPECT_EQ(index.pedExists[2], 0);
    EXPECT_EQ(rig.disk.openCount(), 0u);
    // The scan never writes.
    EXPECT_EQ(rig.disk.bytes(kPixDir + "ZIM.PIX"), c.file);
  }
}

TEST(Scan, StopsAtThirtyTwoFrames) {
  std::vector<Frame> frames;
  for (int k = 1; k <= 40; ++k) {
    frames.push_back(solidFrame("MANY" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "XX.PIX", 4, 4, 3));
  }
  ScanRig rig;
  rig.put("MOO.PIX", fixtures::pixFile(frames));
  scanPixFiles(rig.program);
  EXPECT_EQ(rig.program.frames.nFrames[2], 32);
  EXPECT_EQ(rig.program.frames.frameName[2][32], "MANY32XX.PIX");
}

TEST(Scan, RealisticDemoFilesScanAsBuilt) {
  MemoryRig rig;
  rig.installDemoGame(kGameDir);
  FailingFileSystem counting(rig.disk, 0);
  rig.routeFilesTo(counting);
  const Program& program = rig.program;
  scanPixFiles(rig.program);
  for (int e = 1; e <= kPeds; ++e) {
    const std::string& file = program.catalogue.entry[e].pixFile;
    SCOPED_TRACE(file);
    const std::vector<Frame> frames = fixtures::demoFrames(file);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(program.frames.pedExists[e], 1);
    ASSERT_EQ(program.frames.nFrames[e], static_cast<int>(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(program.frames.frameName[e][k + 1], frames[k].name);
      EXPECT_EQ(frames[k].name.size(), 12u);
    }
  }
  // Each file is opened once and read through the buffer: one read for
  // every 64 KiB begun, none again at the end, and the close.
  long expected = 0;
  for (int e = 1; e <= kPeds; ++e) {
    const std::size_t size = rig.disk.bytes(kPixDir + program.catalogue.entry[e].pixFile).size();
    expected += 2 + static_cast<long>((size + 65535) / 65536);
  }
  EXPECT_EQ(counting.operations(), expected);
  // The scan shows nothing; start-up prints the line asking to wait.
  EXPECT_EQ(trimmedRow(rig.pc, 1), "");
  EXPECT_EQ(rig.pc.cursorRow, 1);
}

// A disk that fails at any one point: the scan still ends, closes every
// file, never writes, and counts a file it could not read as found.
TEST(Scan, FailingDiskAtEveryStep) {
  ScanRig base;
  base.put("ZIM.PIX", threeFrames());
  base.put("MOO.PIX", threeFrames());
  FailingFileSystem counter(base.disk, 0);
  base.routeFilesTo(counter);
  scanPixFiles(base.program);
  const long total = counter.operations();
  ASSERT_GT(total, 31);
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    ScanRig rig;
    rig.put("ZIM.PIX", threeFrames());
    rig.put("MOO.PIX", threeFrames());
    FailingFileSystem failing(rig.disk, n);
    rig.routeFilesTo(failing);
    scanPixFiles(rig.program);
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(rig.disk.openCount(), 0u);
    EXPECT_EQ(rig.disk.bytes(kPixDir + "ZIM.PIX"), threeFrames());
    for (int e = 1; e <= 2; ++e) {
      const int frames = rig.program.frames.nFrames[e];
      EXPECT_TRUE(frames == 0 || (frames >= 1 && frames <= 3)) << frames;
    }
  }
}

TEST(Scan, MissingFileKeepsWhatAnEarlierScanFound) {
  ScanRig rig;
  rig.put("ZIM.PIX", threeFrames());
  rig.put("MOO.PIX", threeFrames());
  scanPixFiles(rig.program);
  ASSERT_EQ(rig.program.frames.nFrames[1], 3);
  rig.disk.remove(kPixDir + "ZIM.PIX");
  // A shorter file in place of the other: its later slots stay as they were.
  rig.put("MOO.PIX", fixtures::pixFile({solidFrame("NEWWLK01.PIX", 2, 2, 5)}));
  scanPixFiles(rig.program);
  const FrameIndex& index = rig.program.frames;
  EXPECT_EQ(index.pedExists[1], 0);
  EXPECT_EQ(index.nFrames[1], 3);
  EXPECT_EQ(index.frameName[1][3], "AAAWLK03.PIX");
  EXPECT_EQ(index.pedExists[2], 1);
  EXPECT_EQ(index.nFrames[2], 1);
  EXPECT_EQ(index.frameName[2][1], "NEWWLK01.PIX");
  EXPECT_EQ(index.frameName[2][2], "AAAWLK02.PIX");
  EXPECT_EQ(rig.pc.cursorRow, 1) << "the scan shows nothing";
}

TEST(Scan, FindsTheDemoGameOnDiskInEitherCase) {
  testing::TempDir dir;
  ASSERT_TRUE(fixtures::writeDemoGame(dir / "game"));
  // The same files under lower-case names.
  ASSERT_TRUE(fixtures::writeFile(dir / "lower/data/pixelmap/zim.pix",
                                  fixtures::readFile(dir / "game/DATA/PIXELMAP/ZIM.PIX")));
  struct Where {
    std::string pixDir;
    int present;
  };
  for (const Where& w : {Where{dir.path() + "/game/" + "DATA\\PIXELMAP\\", kPeds},
                         Where{dir.path() + "\\GAME\\data\\pixelmap\\", kPeds},
                         Where{dir.path() + "/lower/" + "DATA\\PIXELMAP\\", 1}}) {
    SCOPED_TRACE(w.pixDir);
    MemoryRig rig;
    PosixFileSystem disk;
    rig.routeFilesTo(disk);
    Program& program = rig.program;
    program.state.pixDir = w.pixDir;
    loadCatalogue(program);
    scanPixFiles(program);
    int present = 0;
    for (int e = 1; e <= kPeds; ++e) present += program.frames.pedExists[e];
    EXPECT_EQ(present, w.present);
    EXPECT_EQ(program.frames.nFrames[1], static_cast<int>(fixtures::demoFrames("ZIM.PIX").size()));
    EXPECT_EQ(program.frames.frameName[1][1], "ZIMWLK01.PIX");
  }
}

TEST(Fixtures, BuilderRefusesFilesTheWalkWouldMisread) {
  EXPECT_EQ(fixtures::walkProblem({solidFrame("AAAWLK01.PIX", 24, 40, 1)}), "");
  EXPECT_NE(fixtures::walkProblem({solidFrame("AAAWLK01.PIX", 25, 40, 1)}), "");  // odd first frame
  EXPECT_NE(fixtures::walkProblem({solidFrame("AAAWLK01.PIX", 16, 16, 1)}), "");  // count 0x100
  EXPECT_NE(fixtures::walkProblem({solidFrame("SHORT.PIX", 24, 40, 1)}), "");
  EXPECT_THROW(fixtures::pixFile({solidFrame("AAAWLK01.PIX", 25, 40, 1)}), std::invalid_argument);
  // The palette puts red of colour 0 at position 66 and ends in an end chunk.
  fixtures::Palette p = fixtures::demoPalette();
  p[0] = {11, 22, 33};
  p[255] = {44, 55, 66};
  const Bytes pal = fixtures::paletteFile(p);
  ASSERT_EQ(pal.size(), 64u + 1024u + 8u);
  EXPECT_EQ(pal[65], 11);
  EXPECT_EQ(pal[66], 22);
  EXPECT_EQ(pal[67], 33);
  EXPECT_EQ(pal[65 + 4 * 255], 44);
  EXPECT_EQ(Bytes(pal.end() - 8, pal.end()), Bytes(8, 0));
}

}  // namespace
}  // namespace amble
