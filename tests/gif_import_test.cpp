// GIF import into PIX files, with GIF files made by giflib's encoder (palette
// indices written as given) and PIX files in the game's layout.
#include "testkit/test_files.h"
#include "convert/gif_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/shell.h"
#include "app/commands.h"
#include "app/main_loop.h"
#include "ui/import_screen.h"
#include "convert/file_copy.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "ui/viewer.h"
#include "tests/support/frame_gif.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_layout.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Frame;
using testing::encodeGif;
using testing::gifOf;

Frame frame(const std::string& name, int width, int height, int seed) {
  Frame f{name, width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) f.pixels.push_back(static_cast<std::uint8_t>(seed * 31 + y * 7 + x * 13));
  }
  return f;
}

// Five frames whose chunk lengths hold no byte of value 1 before the pixels.
std::vector<Frame> fiveFrames() {
  return {frame("ZIMWLK01.PIX", 40, 60, 1), frame("ZIMWLK02.PIX", 30, 20, 2), frame("ZIMWLK03.PIX", 24, 30, 3),
          frame("ZIMWLK04.PIX", 50, 44, 4), frame("ZIMWLK05.PIX", 40, 60, 5)};
}

std::uint32_t big32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// 0-based offsets of each image's pixels, found by following the chunks.
std::vector<std::size_t> pixelStarts(const Bytes& pix) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 8 <= pix.size(); at += 8 + big32(pix, at + 4)) {
    if (big32(pix, at) == 0x21) starts.push_back(at + 16);
  }
  return starts;
}

std::vector<std::size_t> differences(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) out.push_back(i);
  }
  return out;
}

// Counts the files written anew.
class NewFileCounter : public ForwardingFileSystem {
 public:
  explicit NewFileCounter(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    ++created;
    return inner_.create(target, links);
  }
  int created = 0;
};

// The demo game's palette, which the GIFs of frame_gif.h carry: the
// imports below take their indices unchanged.
struct ImportRig : testing::MemoryRig {
  ImportRig() {
    installGame("C:\\CARMA\\");
    disk.setFile(palettePath(program), fixtures::paletteFile(fixtures::demoPalette()));
    buildBmpPalette(program);
    program.state.curPed = 1;
    pix = pixPath(program, 1);
  }
  void setPix(const Bytes& bytes) {
    original = bytes;
    disk.setFile(pix, bytes);
    scanPixFiles(program);
  }
  ImportProblem import(int frameNumber) {
    program.state.curFrame = frameNumber;
    last = importFrame(program, display);
    return last.problem;
  }
  const Bytes& now() const { return disk.bytes(pix); }
  std::string bak() const { return siblingPath(pix, ".BAK"); }
  std::string tmp() const { return siblingPath(pix, ".TMP"); }
  std::set<std::string> names() const {
    const auto v = disk.names();
    return {v.begin(), v.end()};
  }

  std::string pix;
  Bytes original;
  ScreenImportDisplay display;
  ImportOutcome last;
};

// A GIF holding the frame's own pixels gives the PIX file back byte for byte;
// the first import makes the backup, and no working copy is made.
TEST(GifImport, OwnPixelsGiveTheSameFile) {
  ImportRig rig;
  const auto frames = fiveFrames();
  rig.setPix(fixtures::pixFile(frames));
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    rig.disk.setFile(frames[n - 1].name.substr(0, 8) + ".GIF", gifOf(frames[n - 1]));
    EXPECT_EQ(rig.import(n), ImportProblem::none);
    EXPECT_EQ(rig.program.state.gifFound, 1);
    EXPECT_EQ(rig.program.state.sizeDiffers, 0);
    EXPECT_EQ(rig.program.state.ioError, 0);
    EXPECT_EQ(rig.program.state.importedFrom, frames[n - 1].name.substr(0, 8) + ".GIF");
    EXPECT_EQ(rig.now(), rig.original);
    EXPECT_EQ(rig.disk.bytes(rig.bak()), rig.original);
    EXPECT_FALSE(rig.disk.has(rig.tmp()));
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

// Edited pixels in any frame, the first and the last included: exactly those
// bytes change, the backup keeps the file from before the first import, and
// the viewer shows the new pixels.
TEST(GifImport, EditedPixelsChangeExactlyThoseBytes) {
  ImportRig rig;
  auto frames = fiveFrames();
  rig.setPix(fixtures::pixFile(frames));
  const Bytes before = rig.original;
  for (int n : {1, 5, 3}) {
    SCOPED_TRACE(n);
    Frame& f = frames[n - 1];
    const std::vector<std::pair<int, int>> edits = {{0, 0}, {f.width - 1, f.height - 1}, {5, 7}, {f.width - 1, 0}};
    for (auto [x, y] : edits) f.pixels[y * f.width + x] ^= 0x5A;
    rig.disk.setFile(f.name.substr(0, 8) + ".GIF", gifOf(f));
    const Bytes old = rig.now();
    ASSERT_EQ(rig.import(n), ImportProblem::none);
    const std::size_t start = pixelStarts(old)[n - 1];
    std::vector<std::size_t> expected;
    for (auto [x, y] : edits) expected.push_back(start + y * f.width + x);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rig.now().size(), old.size());
    EXPECT_EQ(differences(old, rig.now()), expected);
    EXPECT_EQ(rig.now(), fixtures::pixFile(frames));
    EXPECT_EQ(rig.disk.bytes(rig.bak()), before);

    showFrame(rig.program);
    for (auto [x, y] : edits) {
      EXPECT_EQ(rig.pc.framebuffer[320 * (y + 1) + 1 + x], f.pixels[y * f.width + x]);
    }
  }
  // A restore brings back the file from before the first import.
  EXPECT_EQ(restoreSelected(rig.program).result, RestoreOutcome::restored);
  EXPECT_EQ(rig.now(), before);
}

// An interlaced GIF, and a GIF whose image covers only part of its logical
// screen: the rest arrives in the background colour index.
TEST(GifImport, InterlacedAndPartialImages) {
  ImportRig rig;
  auto frames = fiveFrames();
  rig.setPix(fixtures::pixFile(frames));
  Frame& f = frames[3];  // 50 x 44
  for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p + 9);
  rig.disk.setFile("ZIMWLK04.GIF", encodeGif(50, 44, f.pixels, 50, 44, 0, 0, 0, true));
  ASSERT_EQ(rig.import(4), ImportProblem::none);
  EXPECT_EQ(rig.now(), fixtures::pixFile(frames));

  const Frame inner = frame("X", 10, 6, 8);
  rig.disk.setFile("ZIMWLK04.GIF", encodeGif(50, 44, inner.pixels, 10, 6, 3, 2, 77));
  ASSERT_EQ(rig.import(4), ImportProblem::none);
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 50; ++x) {
      const bool in = x >= 3 && x < 13 && y >= 2 && y < 8;
      f.pixels[y * 50 + x] = in ? inner.pixels[(y - 2) * 10 + (x - 3)] : 77;
    }
  }
  EXPECT_EQ(rig.now(), fixtures::pixFile(frames));
}

using testing::walkLayout;

TEST(GifImport, OnlyTheAllowedHeaderBytesChange) {
  ImportRig rig;
  std::vector<Frame> frames = {frame("ZIMW01.PIX", 20, 10, 1), frame("ZIMW02.PIX", 17, 9, 2),
                               frame("ZIMW03.PIX", 12, 8, 3)};
  rig.setPix(walkLayout(frames));
  ASSERT_EQ(rig.program.frames.nFrames[1], 3);
  ASSERT_EQ(rig.program.frames.frameName[1][2], "ZIMW02.PIX");

  rig.disk.setFile("ZIMW01.GIF", gifOf(frames[0]));
  ASSERT_EQ(rig.import(1), ImportProblem::none);
  Bytes expected = rig.original;
  expected[33] = 0;  // position 34
  const Bytes field1 = {'Z', 'I', 'M', 'W', '0', '1', '.', 'P', 'I', 'X', 0, 0};
  std::copy(field1.begin(), field1.end(), expected.begin() + 35);
  EXPECT_EQ(rig.now(), expected);

  rig.disk.setFile("ZIMW02.GIF", gifOf(frames[1]));
  ASSERT_EQ(rig.import(2), ImportProblem::none);
  // Frame 2's header marker: after frame 1's name field, 3 bytes, 200 pixels, 2 bytes.
  const std::size_t p = 35 + 12 + 3 + 200 + 2;  // 0-based offset of the marker
  ASSERT_EQ(expected[p], 3);
  expected[p + 8] = 0;
  expected[p + 10] = 0;
  const Bytes field2 = {'Z', 'I', 'M', 'W', '0', '2', '.', 'P', 'I', 'X', 0, 0};
  std::copy(field2.begin(), field2.end(), expected.begin() + static_cast<long>(p) + 16);
  EXPECT_EQ(rig.now(), expected);
}

TEST(GifImport, MissingGifTouchesNothing) {
  ImportRig rig;
  rig.setPix(fixtures::pixFile(fiveFrames()));
  const auto names = rig.names();
  EXPECT_EQ(rig.import(2), ImportProblem::none);
  EXPECT_EQ(rig.program.state.gifFound, 0);
  EXPECT_EQ(rig.program.state.importedFrom, "ZIMWLK02.GIF");
  EXPECT_EQ(beeps(rig.last), 1) << "the caller beeps once for the missing GIF";
  EXPECT_EQ(rig.names(), names);
  EXPECT_EQ(rig.now(), rig.original);
}

TEST(GifImport, MissingPixFileCreatesNothing) {
  ImportRig rig;
  rig.setPix(fixtures::pixFile(fiveFrames()));
  rig.disk.remove(rig.pix);
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(fiveFrames()[1]));
  const auto names = rig.names();
  EXPECT_EQ(rig.import(2), ImportProblem::pixMissing);
  EXPECT_EQ(rig.program.state.gifFound, 1);
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_EQ(rig.names(), names);
}

TEST(GifImport, NoFrameOfThatNameRewritesUnchangedWithoutDecoding) {
  ImportRig rig;
  rig.setPix(fixtures::pixFile(fiveFrames()));
  rig.program.frames.frameName[1][3] = "NOSUCH03.PIX";
  rig.disk.setFile("NOSUCH03.GIF", gifOf(frame("N", 24, 30, 9)));
  rig.program.state.gifWidth = -7;
  EXPECT_EQ(rig.import(3), ImportProblem::none);
  EXPECT_EQ(rig.program.state.gifWidth, -7) << "the decoder is not called";
  EXPECT_EQ(rig.program.state.sizeDiffers, 0);
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_EQ(rig.now(), rig.original);
  EXPECT_FALSE(rig.disk.has(rig.tmp()));
}

// Two frames with one name share the GIF named after them: selecting either
// replaces both.
TEST(GifImport, SameNameTwiceReplacesBoth) {
  ImportRig rig;
  auto frames = fiveFrames();
  frames[4].name = frames[1].name;
  frames[4].width = frames[1].width;
  frames[4].height = frames[1].height;
  frames[4].pixels = frame("", 30, 20, 7).pixels;
  rig.setPix(fixtures::pixFile(frames));
  Frame edited = frames[1];
  for (auto& p : edited.pixels) p = static_cast<std::uint8_t>(255 - p);
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(edited));
  for (int selected : {2, 5}) {
    EXPECT_EQ(rig.import(selected), ImportProblem::none);
    auto expected = frames;
    expected[1] = edited;
    expected[4] = edited;
    EXPECT_EQ(rig.now(), fixtures::pixFile(expected));
  }
}

// A GIF of another size: both sizes on the graphics screen, a key awaited and
// consumed, the frame unchanged.
TEST(GifImport, OtherSizeShowsBothSizesAndKeepsTheFrame) {
  struct Case {
    int frameNumber, gifWidth, gifHeight;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {
      {1, 41, 60, "Original X: 20 Your X: 20", "Original Y: 30 Your Y: 30"},
      {1, 43, 61, "Original X: 20 Your X: 22", "Original Y: 30 Your Y: 30"},
      {2, 50, 20, "Original X: 15 Your X: 50", "Original Y: 10 Your Y: 20"},
      {6, 26, 21, "Original X: 12.5 Your X: 26", "Original Y: 10.5 Your Y: 21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ImportRig rig;
    auto frames = fiveFrames();
    frames.push_back(frame("ZIMWLK06.PIX", 25, 21, 6));
    rig.setPix(fixtures::pixFile(frames));
    const Frame& f = frames[c.frameNumber - 1];
    const Frame g = frame("G", c.gifWidth, c.gifHeight, 3);
    rig.disk.setFile(f.name.substr(0, 8) + ".GIF", gifOf(g));
    rig.frontend.type("x");
    EXPECT_EQ(rig.import(c.frameNumber), ImportProblem::none);
    EXPECT_EQ(rig.program.state.sizeDiffers, 1);
    EXPECT_TRUE(rig.frontend.keys.empty()) << "the key is consumed";
    EXPECT_EQ(testing::trimmedRow(rig.pc, 1), c.line1);
    EXPECT_EQ(testing::trimmedRow(rig.pc, 2), c.line2);
    EXPECT_EQ(rig.now(), rig.original);
    EXPECT_EQ(rig.disk.bytes(rig.bak()), rig.original);
  }
}

// Without a screen (the command line) the same import reports the other
// size in its outcome: nothing is printed, no key is waited for, the frame
// stays, and a GIF of the right size still goes in.
TEST(GifImport, WithoutAScreenNothingWaits) {
  ImportRig rig;
  const auto frames = fiveFrames();
  rig.setPix(fixtures::pixFile(frames));
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(frame("G", 50, 20, 3)));
  rig.program.state.curFrame = 2;
  ImportDisplay unseen;
  const ImportOutcome other = importFrame(rig.program, unseen);  // no keys: a wait would throw
  EXPECT_TRUE(other.sizeDiffered);
  EXPECT_EQ(other.gifWidth, 50);
  EXPECT_EQ(other.frameBase, "ZIMWLK02");
  EXPECT_EQ(testing::trimmedRow(rig.pc, 1), "");
  EXPECT_EQ(rig.now(), rig.original);

  Frame edited = frames[1];
  for (auto& p : edited.pixels) p = static_cast<std::uint8_t>(p ^ 0x55);
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(edited));
  const ImportOutcome same = importFrame(rig.program, unseen);
  EXPECT_TRUE(same.imported());
  EXPECT_FALSE(same.sizeDiffered);
  auto expected = frames;
  expected[1] = edited;
  EXPECT_EQ(rig.now(), fixtures::pixFile(expected));
  EXPECT_EQ(rig.pc.mode, Mode::text) << "no mode switch without a screen";
}

// GIF files that cannot be decoded leave the frame as it was and say why.
TEST(GifImport, UndecodableGifLeavesTheFrame) {
  const Bytes good = gifOf(fiveFrames()[2]);
  Bytes unknown(good.begin(), good.begin() + 13 + 768);
  unknown.push_back(0x99);
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() - 40));
  // The right logical screen but no image at all.
  Bytes noImage(good.begin(), good.begin() + 13 + 768);
  noImage.push_back(0x3B);
  const std::pair<Bytes, ImportProblem> cases[] = {
      {Bytes{'N', 'O', 'T', 'G', 'I', 'F', 0, 0, 0, 0}, ImportProblem::notThisFormat},
      {Bytes{}, ImportProblem::notThisFormat},
      {unknown, ImportProblem::unknownBlock},
      {truncated, ImportProblem::invalidData},
      {noImage, ImportProblem::noImage},
  };
  for (const auto& [gif, problem] : cases) {
    SCOPED_TRACE(static_cast<int>(problem));
    ImportRig rig;
    rig.setPix(fixtures::pixFile(fiveFrames()));
    rig.disk.setFile("ZIMWLK03.GIF", gif);
    // What an earlier decode left on the screen must not become the frame.
    rig.program.state.gifWidth = 24;
    rig.program.state.gifHeight = 30;
    rig.pc.framebuffer.fill(0xEE);
    EXPECT_EQ(rig.import(3), problem);
    EXPECT_EQ(rig.program.state.ioError, -1);
    EXPECT_EQ(rig.program.state.gifFound, 1);
    EXPECT_EQ(rig.now(), rig.original);
    EXPECT_FALSE(rig.disk.has(rig.tmp()));
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

TEST(GifImport, FrameLargerThanTheScreenIsRefused) {
  ImportRig rig;
  std::vector<Frame> frames = {frame("ZIMW01.PIX", 340, 4, 1), frame("ZIMW02.PIX", 12, 8, 2)};
  rig.setPix(walkLayout(frames));
  rig.disk.setFile("ZIMW01.GIF", gifOf(frames[0]));
  rig.program.state.gifWidth = -7;
  EXPECT_EQ(rig.import(1), ImportProblem::tooLarge);
  EXPECT_EQ(rig.program.state.gifWidth, -7) << "refused before decoding";
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_EQ(rig.now(), rig.original);
}

TEST(GifImport, NameThatIsNoPlainFileNameReadsNothing) {
  ImportRig rig;
  rig.setPix(fixtures::pixFile(fiveFrames()));
  rig.program.frames.frameName[1][2] = "..\\ZIMWLK02.PIX";
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(fiveFrames()[1]));
  const auto names = rig.names();
  EXPECT_EQ(rig.import(2), ImportProblem::unsafeName);
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_EQ(rig.names(), names);
  EXPECT_EQ(rig.now(), rig.original);
}

TEST(GifImport, UnwritableDirectoryKeepsTheFile) {
  ImportRig rig;
  rig.setPix(fixtures::pixFile(fiveFrames()));
  rig.disk.setFile("ZIMWLK02.GIF", gifOf(fiveFrames()[1]));
  rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP", true);
  // The hold's lock file cannot be made there, which is said.
  EXPECT_EQ(rig.import(2), ImportProblem::lockUnusable);
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_EQ(rig.now(), rig.original);
}

// A failure at any one file operation of an import: the PIX file is the old
// file or the complete new one, the backup (if made) is the original, no
// half-written file is left, and a failure that kept the old file is never
// reported as an import.
TEST(GifImport, FailureAtEveryOperationLeavesOldOrNew) {
  auto frames = fiveFrames();
  const Bytes old = fixtures::pixFile(frames);
  Frame edited = frames[3];
  for (auto& p : edited.pixels) p = static_cast<std::uint8_t>(p * 3 + 1);
  auto changed = frames;
  changed[3] = edited;
  const Bytes fresh = fixtures::pixFile(changed);
  long total = 0;
  for (long failAt = 0; failAt == 0 || failAt <= total; ++failAt) {
    SCOPED_TRACE(failAt);
    ImportRig rig;
    MemoryFileSystem& disk = rig.disk;
    FailingFileSystem failing(disk, failAt);
    rig.routeFilesTo(failing);
    rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP");
    rig.program.frames.pedExists[1] = 1;
    rig.program.frames.nFrames[1] = 5;
    for (int n = 1; n <= 5; ++n) rig.program.frames.frameName[1][n] = frames[n - 1].name;
    disk.setFile(rig.pix, old);
    disk.setFile("ZIMWLK04.GIF", gifOf(edited));
    const ImportProblem problem = rig.import(4);
    if (failAt == 0) {
      total = failing.operations();
      ASSERT_EQ(problem, ImportProblem::none);
      ASSERT_EQ(disk.bytes(rig.pix), fresh);
    }
    const Bytes& now = disk.bytes(rig.pix);
    EXPECT_TRUE(now == old || now == fresh);
    if (now == old) {
      EXPECT_FALSE(rig.program.state.ioError == 0 && problem == ImportProblem::none);
    }
    if (disk.has(rig.bak())) {
      EXPECT_EQ(disk.bytes(rig.bak()), old);
    }
    for (const auto& name : disk.names()) EXPECT_EQ(name.find(".CPY"), std::string::npos) << name;
    EXPECT_EQ(disk.openCount(), 0u);
  }
  // The import opens the picture and the PIX file once each.
  EXPECT_GT(total, 10);
}

// Through the main loop: I with a GIF of another size reports it and beeps;
// Ctrl-I over five frames with two GIF files missing rewrites the file once,
// beeps twice, and replaces the three frames that have GIF files.
TEST(GifImport, MainLoopReportsSizeAndImportAll) {
  ImportRig rig;
  MemoryFileSystem& disk = rig.disk;
  NewFileCounter counting(disk);
  rig.routeFilesTo(counting);
  rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP");
  auto frames = fiveFrames();
  disk.setFile(rig.pix, fixtures::pixFile(frames));
  scanPixFiles(rig.program);
  rig.program.state.gameDir = "C:\\CARMA\\";

  disk.setFile("ZIMWLK01.GIF", gifOf(frame("G", 44, 60, 1)));
  rig.frontend.type("I");
  rig.frontend.type(" ");  // the key that ends the size display
  const long beeps = rig.pc.beeps;
  EXPECT_THROW(mainLoop(rig.program), KeysExhausted);
  EXPECT_EQ(testing::trimmedRow(rig.pc, 24).find("Error: ZIMWLK01 Differed in size from the original PIX file"),
            0u)
      << testing::trimmedRow(rig.pc, 24);
  EXPECT_EQ(rig.pc.beeps, beeps + 1);
  EXPECT_EQ(disk.bytes(rig.pix), fixtures::pixFile(frames));

  auto changed = frames;
  for (int n : {1, 2, 4}) {
    for (auto& p : changed[n - 1].pixels) p = static_cast<std::uint8_t>(p ^ 0x33);
    disk.setFile(frames[n - 1].name.substr(0, 8) + ".GIF", gifOf(changed[n - 1]));
  }
  counting.created = 0;
  const long beepsBefore = rig.pc.beeps;
  rig.frontend.press(std::string(1, key::ctrlI));
  EXPECT_THROW(mainLoop(rig.program), KeysExhausted);
  EXPECT_EQ(disk.bytes(rig.pix), fixtures::pixFile(changed));
  EXPECT_EQ(rig.pc.beeps, beepsBefore + 2) << "one for each missing GIF";
  EXPECT_EQ(testing::trimmedRow(rig.pc, 24).find("Error: 2 of 5 frames not imported (first: ZIMWLK03.GIF not found)"),
            0u)
      << testing::trimmedRow(rig.pc, 24);
  EXPECT_EQ(counting.created, 1) << "one rewrite: one new file";
}

}  // namespace
}  // namespace amble
