// Import-all in one rewrite of the PIX file against the same imports made one
// after another, each its own rewrite: the same PIX and backup files byte for
// byte, the same outcome for every frame, the same EditorState afterwards,
// and the same work on the screen in the same order (every GIF decoded and
// shown, every size question asked), on the demo game and on files made to
// be awkward: shared names, GIF files missing, undecodable or of another
// size, odd header bytes, a file cut short inside its last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/commands.h"
#include "app/main_loop.h"
#include "convert/gif_import.h"
#include "convert/png_codec.h"
#include "peds/scan.h"
#include "testkit/rig.h"
#include "testkit/test_files.h"
#include "tests/support/frame_gif.h"
#include "tests/support/walk_layout.h"
#include "ui/viewer.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Frame;
using testing::gifOf;

Frame frame(const std::string& name, int width, int height, int seed) {
  Frame f{name, width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) f.pixels.push_back(static_cast<std::uint8_t>(seed * 29 + y * 5 + x * 11));
  }
  return f;
}

Frame edited(Frame f, int key) {
  for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p ^ (key * 37 + 1));
  return f;
}

std::string gifName(const Frame& f) { return f.name.substr(0, f.name.size() - 4) + ".GIF"; }

// Notes what the import shows, in order: each decode with the whole screen
// it left, and each size question.
class Recorder : public ImportDisplay {
 public:
  static std::string screenHash(const Pc& pc) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint8_t byte : pc.framebuffer) hash = (hash ^ byte) * 1099511628211ull;
    return "screen " + std::to_string(hash);
  }
  void decoded(Pc& pc, const GifDecode& d) override {
    log.push_back("decoded " + std::to_string(static_cast<int>(d.result)) + " " + std::to_string(d.width) + "x" +
                  std::to_string(d.height) + " " + screenHash(pc));
  }
  void drawnInGameColours(Pc& pc, const GamePalette&) override { log.push_back("drawn " + screenHash(pc)); }
  void sizeDiffers(Pc&, const SizeDifference& z) override {
    log.push_back("size " + std::to_string(z.firstFrame) + " " + std::to_string(z.frameWidth) + "x" +
                  std::to_string(z.frameHeight) + " " + std::to_string(z.gifWidth) + "x" +
                  std::to_string(z.gifHeight));
  }
  std::vector<std::string> log;
};

std::string describe(const ImportOutcome& o) {
  return "problem " + std::to_string(static_cast<int>(o.problem)) + " found " + std::to_string(o.gifFound) +
         " size " + std::to_string(o.sizeDiffered) + " clean " + std::to_string(o.clean) + " gif " +
         std::to_string(o.gifWidth) + "x" + std::to_string(o.gifHeight) + " " + o.gifFile + " base " +
         o.frameBase.value_or("-") + " " + o.pixFile;
}

// What a run of imports over every frame of one entry left.
struct Result {
  std::vector<std::string> outcomes;
  std::vector<std::string> shown;
  std::map<std::string, Bytes> files;  // every file on the disk afterwards
  std::string state;                   // the EditorState's import results
};

using RigSetup = std::function<void(testing::MemoryRig&)>;

// The frames of `entry` imported one after another (separately) or as one
// series, on a rig made by `setup`.
Result importAll(const RigSetup& setup, int entry, bool asSeries) {
  testing::MemoryRig rig;
  setup(rig);
  Program& program = rig.program;
  EditorState& s = program.state;
  s.curPed = entry;
  Recorder display;
  Result result;
  loadDacPalette(program);
  const int n = program.frames.nFrames[entry];
  if (asSeries) {
    SelectedEntryImport series(program, display);
    for (s.curFrame = 1; s.curFrame <= n; ++s.curFrame) series.addSelected();
    for (const ImportOutcome& o : series.finish()) result.outcomes.push_back(describe(o));
    apply(program.state, series.changes());
  } else {
    for (s.curFrame = 1; s.curFrame <= n; ++s.curFrame) result.outcomes.push_back(describe(importFrame(program, display)));
  }
  result.shown = display.log;
  for (const std::string& name : rig.disk.names()) result.files[name] = rig.disk.bytes(name);
  result.state = std::to_string(s.gifFound) + " " + std::to_string(s.sizeDiffers) + " " + std::to_string(s.ioError) +
                 " " + std::to_string(s.gifWidth) + "x" + std::to_string(s.gifHeight) + " " + s.importedFrom;
  EXPECT_EQ(rig.disk.openCount(), 0u);
  return result;
}

void expectSame(const RigSetup& setup, int entry) {
  const Result apart = importAll(setup, entry, false);
  const Result together = importAll(setup, entry, true);
  EXPECT_EQ(together.outcomes, apart.outcomes);
  EXPECT_EQ(together.shown, apart.shown);
  EXPECT_EQ(together.state, apart.state);
  ASSERT_EQ(together.files.size(), apart.files.size());
  for (const auto& [name, bytes] : apart.files) {
    ASSERT_TRUE(together.files.count(name)) << name;
    EXPECT_TRUE(together.files.at(name) == bytes) << name << " differs";
  }
}

// `entry`'s PIX file holding `pix` with `gifs` beside it, scanned.
RigSetup entryWith(int entry, const Bytes& pix, const std::vector<std::pair<std::string, Bytes>>& gifs,
                   const std::function<void(testing::MemoryRig&)>& more = nullptr) {
  return [=](testing::MemoryRig& rig) {
    rig.installGame();
    rig.putPix(entry, pix);
    scanPixFiles(rig.program);
    for (const auto& [name, bytes] : gifs) rig.disk.setFile(name, bytes);
    if (more) more(rig);
  };
}

RigSetup zimWith(const Bytes& pix, const std::vector<std::pair<std::string, Bytes>>& gifs,
                 const std::function<void(testing::MemoryRig&)>& more = nullptr) {
  return entryWith(1, pix, gifs, more);
}

// Every entry of the demo game, each frame's GIF edited, missing, of
// another size or no GIF at all, by a pattern that gives every entry some
// of each.
TEST(ImportSeries, DemoGameGivesTheFilesOfFrameByFrameImports) {
  testing::MemoryRig names;
  names.installGame();
  for (int entry = 1; entry <= kPeds; ++entry) {
    const std::string& pixFile = names.program.catalogue.entry[entry].pixFile;
    SCOPED_TRACE(pixFile);
    const std::vector<Frame> frames = fixtures::demoFrames(pixFile);
    std::vector<std::pair<std::string, Bytes>> gifs;
    for (int k = 1; k <= static_cast<int>(frames.size()); ++k) {
      const Frame& f = frames[static_cast<std::size_t>(k - 1)];
      const int kind = (entry + k) % 9;
      if (kind == 0) continue;  // no GIF
      if (kind == 4) {
        gifs.push_back({gifName(f), gifOf(frame("G", f.width + 2, f.height, k))});
      } else if (kind == 7) {
        gifs.push_back({gifName(f), Bytes{'G', 'I', 'F', '8', '9', 'a', 0}});
      } else {
        gifs.push_back({gifName(f), gifOf(edited(f, entry + k))});
      }
    }
    expectSame(entryWith(entry, fixtures::pixFile(frames), gifs), entry);
  }
}

using testing::walkLayout;

TEST(ImportSeries, AwkwardFilesGiveTheFilesOfFrameByFrameImports) {
  // Ten frames: frames 2, 5 and 6 share a name, 6 of another size than its
  // GIF; GIF files missing (3), not a GIF (4), cut short (7), of another
  // size (8); a PNG file in place of the GIF (10).
  std::vector<Frame> mixed = {frame("ZIMWLK01.PIX", 40, 60, 1), frame("ZIMWLK02.PIX", 30, 20, 2),
                              frame("ZIMWLK03.PIX", 24, 30, 3), frame("ZIMWLK04.PIX", 50, 44, 4),
                              frame("ZIMWLK02.PIX", 30, 20, 5), frame("ZIMWLK02.PIX", 26, 20, 6),
                              frame("ZIMWLK07.PIX", 26, 28, 7), frame("ZIMWLK08.PIX", 30, 30, 8),
                              frame("ZIMWLK09.PIX", 36, 40, 9), frame("ZIMWLK10.PIX", 22, 24, 10)};
  Image png;
  png.width = 22;
  png.height = 24;
  png.indices = edited(mixed[9], 10).pixels;
  for (int i = 0; i < 256; ++i) png.palette[i] = Rgb8{static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
  const Bytes cutGif = [&] {
    Bytes g = gifOf(edited(mixed[6], 1));
    g.resize(g.size() - 30);
    return g;
  }();
  const std::vector<std::pair<std::string, Bytes>> mixedGifs = {
      {"ZIMWLK01.GIF", gifOf(edited(mixed[0], 1))}, {"ZIMWLK02.GIF", gifOf(edited(mixed[1], 2))},
      {"ZIMWLK04.GIF", Bytes{'N', 'O', 'T', 'G', 'I', 'F'}}, {"ZIMWLK07.GIF", cutGif},
      {"ZIMWLK08.GIF", gifOf(frame("G", 31, 30, 8))},       {"ZIMWLK09.GIF", gifOf(edited(mixed[8], 9))},
      {"ZIMWLK10.PNG", encodeIndexedPng(png, false).bytes}};
  const Bytes mixedPix = fixtures::pixFile(mixed);

  // Odd header bytes, an odd width, and a file that ends inside the last
  // frame's pixels (the import writes them whole).
  const std::vector<Frame> odd = {frame("ZIMW01.PIX", 20, 10, 1), frame("ZIMW02.PIX", 17, 9, 2),
                                  frame("ZIMW03.PIX", 12, 8, 3)};
  Bytes cutPix = walkLayout(odd);
  cutPix.resize(cutPix.size() - 40);
  std::vector<std::pair<std::string, Bytes>> oddGifs;
  for (const Frame& f : odd) oddGifs.push_back({gifName(f), gifOf(edited(f, 3))});

  // A first frame too large for the screen that shares its name with a
  // later one the GIF fits.
  const std::vector<Frame> large = {frame("ZIMW01.PIX", 340, 4, 1), frame("ZIMW02.PIX", 12, 8, 2),
                                    frame("ZIMW01.PIX", 12, 8, 3)};

  const std::pair<const char*, RigSetup> cases[] = {
      {"shared names and failures", zimWith(mixedPix, mixedGifs)},
      {"over an earlier backup and a working copy left behind",
       zimWith(mixedPix, mixedGifs,
               [](testing::MemoryRig& rig) {
                 const std::string pix = pixPath(rig.program, 1);
                 rig.disk.setFile(siblingPath(pix, ".BAK"), Bytes{1, 2, 3});
                 rig.disk.setFile(siblingPath(pix, ".TMP"), Bytes{4, 5});
                 // Names the file does not hold: each import of them selects
                 // no frame.
                 rig.program.frames.frameName[1][1] = "ZIMWLK98.PIX";
                 rig.program.frames.frameName[1][9] = "ZIMWLK99.PIX";
                 rig.disk.setFile("ZIMWLK98.GIF", gifOf(frame("G", 40, 60, 2)));
                 rig.disk.setFile("ZIMWLK99.GIF", gifOf(frame("G", 36, 40, 2)));
               })},
      {"an index that is no longer the file's, and a name that is no file name",
       zimWith(mixedPix, mixedGifs,
               [](testing::MemoryRig& rig) {
                 rig.program.frames.frameName[1][9] = "ZIMWLK99.PIX";
                 rig.disk.setFile("ZIMWLK99.GIF", gifOf(frame("G", 36, 40, 2)));
                 rig.program.frames.frameName[1][3] = "..\\ZIMWLK03.PIX";
               })},
      {"no GIF at all", zimWith(mixedPix, {})},
      {"the PIX file gone since the scan",
       zimWith(mixedPix, mixedGifs, [](testing::MemoryRig& rig) { rig.disk.remove(pixPath(rig.program, 1)); })},
      {"odd header bytes and a file cut short", zimWith(cutPix, oddGifs)},
      {"a frame too large for the screen",
       zimWith(walkLayout(large), {{"ZIMW01.GIF", gifOf(frame("G", 12, 8, 5))}, {"ZIMW02.GIF", gifOf(large[1])}})},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    expectSame(setup, 1);
  }
}

// The files a rig's program creates (by their last four characters, in
// order) and opens (by file name, for each name how often).
class Counting : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    moves.push_back(std::string(target.substr(target.size() - 4)));
    return inner_.create(target, links);
  }
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override {
    ++opens[upperCase(path.substr(path.find_last_of("/\\") + 1))];
    return inner_.open(path, access);
  }
  std::vector<std::string> moves;
  std::map<std::string, int> opens;
};

// I opens the PIX file once: looked at, read, held and backed up from the
// one read, the new file written beside it.
TEST(ImportSeries, OneImportOpensThePixFileOnce) {
  std::vector<Frame> frames = {frame("ZIMWLK01.PIX", 40, 60, 1), frame("ZIMWLK02.PIX", 30, 20, 2)};
  testing::MemoryRig rig;
  zimWith(fixtures::pixFile(frames), {{"ZIMWLK02.GIF", gifOf(edited(frames[1], 2))}})(rig);
  Counting counting(rig.disk);
  rig.routeFilesTo(counting);
  rig.program.state.curFrame = 2;
  Recorder display;
  EXPECT_TRUE(importSelectedFrame(rig.program, display).outcome.imported());
  frames[1] = edited(frames[1], 2);
  EXPECT_EQ(rig.disk.bytes(pixPath(rig.program, 1)), fixtures::pixFile(frames));
  EXPECT_EQ(counting.moves, (std::vector<std::string>{".BAK", ".PIX"}));
  EXPECT_EQ(counting.opens["ZIM.PIX"], 1);
  EXPECT_EQ(counting.opens["ZIMWLK02.GIF"], 1);
}

// The cases above do what they are meant to: the shared name goes into
// frames 2 and 5 but not 6, the others with a good GIF go in, and nothing
// else changes; one rewrite moves one file into place.
TEST(ImportSeries, OneRewriteForTheWholeEntry) {
  std::vector<Frame> frames = {frame("ZIMWLK01.PIX", 40, 60, 1), frame("ZIMWLK02.PIX", 30, 20, 2),
                               frame("ZIMWLK03.PIX", 24, 30, 3), frame("ZIMWLK02.PIX", 30, 20, 4),
                               frame("ZIMWLK02.PIX", 26, 20, 5)};
  testing::MemoryRig rig;
  zimWith(fixtures::pixFile(frames), {{"ZIMWLK01.GIF", gifOf(edited(frames[0], 1))},
                                      {"ZIMWLK02.GIF", gifOf(edited(frames[1], 2))}})(rig);
  Counting counting(rig.disk);
  rig.routeFilesTo(counting);
  const Bytes original = rig.disk.bytes(pixPath(rig.program, 1));

  Recorder display;
  const EntryImportReport report = importEntryFrames(rig.program, display);
  apply(rig.program.state, report.changes);
  auto expected = frames;
  expected[0] = edited(frames[0], 1);
  expected[1] = edited(frames[1], 2);
  expected[3] = edited(frames[1], 2);
  EXPECT_EQ(rig.disk.bytes(pixPath(rig.program, 1)), fixtures::pixFile(expected));
  EXPECT_EQ(rig.disk.bytes(siblingPath(pixPath(rig.program, 1), ".BAK")), original);
  // The backup and the new file, each written anew once.
  EXPECT_EQ(counting.moves, (std::vector<std::string>{".BAK", ".PIX"}));
  // The PIX file opened once for the whole series, and each picture once,
  // ZIMWLK02.GIF too, which frames 2, 4 and 5 take.
  EXPECT_EQ(counting.opens["ZIM.PIX"], 1);
  EXPECT_EQ(counting.opens["ZIMWLK01.GIF"], 1);
  EXPECT_EQ(counting.opens["ZIMWLK02.GIF"], 1);
  // ZIMWLK02.GIF decoded for each of its three frames at frames 2, 4 and 5,
  // the size question for frame 5 each time.
  EXPECT_EQ(std::count_if(display.log.begin(), display.log.end(),
                          [](const std::string& line) { return line.rfind("size ", 0) == 0; }),
            3);
  EXPECT_EQ(display.log.size(), 1u + 3 * (3 + 1));
  EXPECT_EQ(report.problems, 0);
  EXPECT_EQ(report.last.frameBase, "ZIMWLK02");
  EXPECT_EQ(rig.program.state.curFrame, 1);
}

}  // namespace
}  // namespace amble
