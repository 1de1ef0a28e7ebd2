#include "testkit/test_files.h"
#include "convert/bmp_export.h"
#include "app/commands.h"
#include "app/main_loop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/posix_files.h"
#include "peds/scan.h"
#include "ui/viewer.h"
#include "tests/support/test_support.h"
#include "tests/view_fixtures.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

// A colour table whose 256 entries all differ, so a colour names its index.
std::vector<std::uint8_t> testTable(std::size_t bytes = 1024) {
  std::vector<std::uint8_t> t;
  for (int i = 0; i < 256; ++i) {
    t.push_back(static_cast<std::uint8_t>(i));            // blue
    t.push_back(static_cast<std::uint8_t>(255 - i));      // green
    t.push_back(static_cast<std::uint8_t>((i * 7) & 255));  // red
    t.push_back(0);
  }
  t.resize(bytes);
  return t;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// What ImageMagick makes of it: exit status, everything it said, RGB pixels.
struct MagickView {
  int status = -1;
  std::string said;
  Bytes rgb;
};

MagickView readWithMagick(const std::string& path) {
  TempDir out;
  const std::string command =
      "/usr/bin/convert '" + path + "' -depth 8 'rgb:" + (out / "pixels") + "' 2>'" + (out / "said") + "'";
  MagickView v;
  const int raw = std::system(command.c_str());
  v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  v.said = slurp(out / "said");
  v.rgb = fixtures::readFile(out / "pixels");
  return v;
}

// A program on the real disk whose current directory is a fresh scratch
// directory, with frame 1 of entry 1 selected.
struct ExportRig : MemoryRig {
  ExportRig() : in(dir.path()) {
    routeFilesTo(host);
    loadCatalogue(program);
    program.state.bmpPalette = testTable();
    pc.setGraphicsMode();
  }

  // A frame name, size and pixels (a pattern) as the viewer leaves them.
  void drawn(const std::string& name, int width, int height) {
    program.frames.frameName[1][1] = name;
    program.state.frameWidth = width;
    program.state.frameHeight = height;
    Image& frame = program.state.drawnFrame;
    frame.width = width;
    frame.height = height;
    frame.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < frame.indices.size(); ++i) frame.indices[i] = static_cast<std::uint8_t>(i * 13 + 7);
  }

  // Frame pixel (c, r), 1-based, as the export must take it.
  std::uint8_t pixel(int c, int r) const {
    const Image& frame = program.state.drawnFrame;
    return frame.at(c - 1, r - 1);
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir;
  InDirectory in;
  PosixFileSystem host;
};

// Checks the BMP at `path` with both readers against the frame the rig drew
// and the colour table `table`, and its own header fields against its length.
void expectReadersSeeFrame(const ExportRig& rig, const std::string& path, const std::vector<std::uint8_t>& table,
                           int width, int height) {
  const Bytes file = fixtures::readFile(path);
  const std::size_t rowLength = (width + 3) / 4 * 4;
  ASSERT_EQ(file.size(), 1078 + rowLength * height);
  EXPECT_EQ(le32(file, 2), file.size());
  EXPECT_EQ(le32(file, 10), 1078u);
  EXPECT_EQ(le32(file, 34), rowLength * height);
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(file[54 + i], i < table.size() ? table[i] : 0) << i;

  const auto colour = [&](int index, int part) {  // part 0 red, 1 green, 2 blue
    const std::size_t at = static_cast<std::size_t>(index) * 4 + static_cast<std::size_t>(2 - part);
    return at < table.size() ? table[at] : 0;
  };

  const PillowView p = readWithPillow(path);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
  for (int i = 0; i < 256; ++i) {
    for (int part = 0; part < 3; ++part) ASSERT_EQ(p.palette[i * 3 + part], colour(i, part)) << "entry " << i;
  }
  ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(width * height));
  for (int r = 1; r <= height; ++r) {
    for (int c = 1; c <= width; ++c) {
      ASSERT_EQ(p.pixels[(r - 1) * width + (c - 1)], rig.pixel(c, r)) << "pillow, column " << c << " row " << r;
    }
  }

  const MagickView m = readWithMagick(path);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(m.said, "");
  ASSERT_EQ(m.rgb.size(), static_cast<std::size_t>(width * height * 3));
  for (int r = 1; r <= height; ++r) {
    for (int c = 1; c <= width; ++c) {
      const std::size_t at = static_cast<std::size_t>(((r - 1) * width + (c - 1)) * 3);
      for (int part = 0; part < 3; ++part) {
        ASSERT_EQ(m.rgb[at + part], colour(rig.pixel(c, r), part)) << "magick, column " << c << " row " << r;
      }
    }
  }
}

// Rows of 32 need no padding, rows of 37 three bytes; a frame taller than
// the screen is written whole, as the file holds it.
TEST(BmpExport, ReadersSeeTheFramePixelsAndTheGameColours) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{32, 48}, {37, 5}, {1, 1}, {40, 210}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ExportRig rig;
    rig.drawn("ZIMWLK01.PIX", w, h);
    EXPECT_EQ(exportFrame(rig.program), ExportOutcome::written);
    EXPECT_EQ(rig.program.state.exportName, "ZIMWLK01");
    EXPECT_EQ(rig.program.state.ioError, 0);
    EXPECT_EQ(rig.files(), std::vector<std::string>{"ZIMWLK01.BMP"});
    expectReadersSeeFrame(rig, rig.dir / "ZIMWLK01.BMP", rig.program.state.bmpPalette, w, h);
  }
}

// The road of the E command: the viewer finds the frame in the PIX file and
// the export writes exactly the frame's own pixels.
TEST(BmpExport, ExportsWhatTheViewerFoundInThePixFile) {
  ExportRig rig;
  const std::vector<Frame> frames = {patternFrame("ZIMWLK01.PIX", 32, 48, 1), patternFrame("ZIMWLK02.PIX", 38, 40, 2)};
  ASSERT_TRUE(fixtures::writeFile(rig.dir / "GAME/DATA/PIXELMAP/ZIM.PIX", fixtures::pixFile(frames)));
  rig.program.state.pixDir = "GAME\\DATA\\PIXELMAP\\";
  {
    DosFile file = rig.program.file();
    file.openRead(pixPath(rig.program, 1));
    rig.program.frames.nFrames[1] = scanPixFile(file, rig.program.frames.frameName[1]);
  }
  for (int f = 1; f <= 2; ++f) {
    rig.program.state.curFrame = f;
    rig.pc.setGraphicsMode();
    showFrame(rig.program);
    ASSERT_EQ(exportFrame(rig.program), ExportOutcome::written);
    const std::string path = rig.dir / (frames[f - 1].name.substr(0, 8) + ".BMP");
    expectReadersSeeFrame(rig, path, rig.program.state.bmpPalette, frames[f - 1].width, frames[f - 1].height);
    const PillowView p = readWithPillow(path);
    EXPECT_EQ(p.pixels, frames[f - 1].pixels);
  }
}

TEST(BmpExport, AFrameWithoutPixelsGivesHeaderAndColourTableOnly) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 9}, {7, 0}}) {
    ExportRig rig;
    rig.drawn("ZIMWLK01.PIX", w, h);
    EXPECT_EQ(exportFrame(rig.program), ExportOutcome::written);
    const Bytes file = fixtures::readFile(rig.dir / "ZIMWLK01.BMP");
    ASSERT_EQ(file.size(), 1078u);
    EXPECT_EQ(le32(file, 2), 1078u);
    EXPECT_EQ(le32(file, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(le32(file, 22), static_cast<std::uint32_t>(h));
    EXPECT_EQ(le32(file, 34), 0u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), rig.program.state.bmpPalette);
  }
}

// An older, larger export of the same name (found without regard to case)
// is overwritten and cut to the new length: none of its bytes remain.
TEST(BmpExport, ALongerOldFileIsCutToTheNewLength) {
  ExportRig rig;
  ASSERT_TRUE(fixtures::writeFile(rig.dir / "zimwlk01.bmp", Bytes(5000, 0xAB)));
  rig.drawn("ZIMWLK01.PIX", 8, 4);
  EXPECT_EQ(exportFrame(rig.program), ExportOutcome::written);
  EXPECT_EQ(rig.files().size(), 1u);
  expectReadersSeeFrame(rig, rig.dir / rig.files().at(0), rig.program.state.bmpPalette, 8, 4);
}

// A colour table cut short (palette file short or missing) is padded with
// zeros, so the pixel rows still start at byte 1078.
TEST(BmpExport, AShortColourTableIsPaddedToFullSize) {
  for (std::size_t size : {std::size_t{300}, std::size_t{0}}) {
    ExportRig rig;
    rig.program.state.bmpPalette = testTable(size);
    rig.drawn("ZIMWLK01.PIX", 12, 6);
    EXPECT_EQ(exportFrame(rig.program), ExportOutcome::written);
    expectReadersSeeFrame(rig, rig.dir / "ZIMWLK01.BMP", rig.program.state.bmpPalette, 12, 6);
  }
}

// Frame names come from the PIX file: one that would reach another directory
// or device writes nothing anywhere.
TEST(BmpExport, NamesThatAreNoPlainFileNameAreRefused) {
  for (const std::string& name : std::vector<std::string>{"..\\EVIL01.PIX", "../EVIL01.PIX", "SUB\\EVIL.PIX", "SUB/EVIL.PIX", "C:EVIL01.PIX", std::string("EV\x01L01.PIX")}) {
    SCOPED_TRACE(name);
    ExportRig rig;
    fs::create_directory(rig.dir / "SUB");
    rig.drawn(name, 8, 4);
    EXPECT_EQ(exportFrame(rig.program), ExportOutcome::unsafeName);
    EXPECT_EQ(rig.files(), std::vector<std::string>{"SUB"});
    EXPECT_TRUE(fs::is_empty(rig.dir / "SUB"));
    EXPECT_FALSE(fs::exists(fs::path(rig.dir.path()).parent_path() / "EVIL01.BMP"));
  }
}

// A name too short to lose four characters is used whole, and says so in
// ioError, as the shortening always did.
TEST(BmpExport, AShortNameIsUsedWhole) {
  ExportRig rig;
  rig.drawn("AB", 4, 2);
  EXPECT_EQ(exportFrame(rig.program), ExportOutcome::written);
  EXPECT_EQ(rig.program.state.exportName, "AB");
  EXPECT_EQ(rig.program.state.ioError, -1);
  expectReadersSeeFrame(rig, rig.dir / "AB.BMP", rig.program.state.bmpPalette, 4, 2);
}

TEST(BmpExport, AnExportThatCannotBeWrittenIsReportedAsFailed) {
  {
    // The current directory has gone: nothing can be created in it.
    ExportRig rig;
    rig.drawn("ZIMWLK01.PIX", 8, 4);
    fs::remove(rig.dir.path());
    EXPECT_EQ(exportFrame(rig.program), ExportOutcome::failed);
    EXPECT_EQ(rig.program.state.ioError, -1);
  }
  // Every single failing file operation is noticed; without a failure the
  // flag the export found is left as it was.
  MemoryRig counting;
  FailingFileSystem counter(counting.disk, 0);
  counting.routeFilesTo(counter);
  long operations = 0;
  {
    Program& program = counting.program;
    program.frames.frameName[1][1] = "ZIMWLK01.PIX";
    program.state.drawnFrame = Image{100, 150, std::vector<std::uint8_t>(100 * 150, 5)};
    program.state.bmpPalette = testTable();
    EXPECT_EQ(exportFrame(program), ExportOutcome::written);
    operations = counter.operations();
  }
  ASSERT_GE(operations, 3);  // create, write, commit
  for (long n = 1; n <= operations + 1; ++n) {
    for (int before : {0, -1}) {
      SCOPED_TRACE("operation " + std::to_string(n) + ", ioError before " + std::to_string(before));
      MemoryRig rig;
      FailingFileSystem failing(rig.disk, n);
      rig.routeFilesTo(failing);
      Program& program = rig.program;
      program.frames.frameName[1][1] = "ZIMWLK01.PIX";
      program.state.drawnFrame = Image{100, 150, std::vector<std::uint8_t>(100 * 150, 5)};
      program.state.bmpPalette = testTable();
      program.state.ioError = before;
      rig.disk.setFile("ZIMWLK01.BMP", "an earlier export");
      const ExportOutcome outcome = exportFrame(program);
      if (n <= operations) {
        EXPECT_EQ(outcome, ExportOutcome::failed);
        EXPECT_EQ(program.state.ioError, -1);
        EXPECT_EQ(rig.disk.text("ZIMWLK01.BMP"), "an earlier export");
      } else {
        EXPECT_EQ(outcome, ExportOutcome::written);
        EXPECT_EQ(program.state.ioError, before);
        EXPECT_EQ(rig.disk.bytes("ZIMWLK01.BMP").size(), 1078u + 100 * 150);
      }
      EXPECT_EQ(rig.disk.openCount(), 0u);
    }
  }
}

}  // namespace
}  // namespace amble::testing
