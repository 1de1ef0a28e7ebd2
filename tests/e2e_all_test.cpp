// The whole game in one call, on the real program: export --all read back by
// Pillow, names that two frames share, import --all of a folder edited by
// ImageMagick read back by the game's chunk layout (tests/tools/pix_chunks.py)
// against Pillow's own mapping of the edited pictures
// (tests/tools/game_indices.py), and round trips that change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/cli_all.h"
#include "tests/support/cli_run.h"
#include "tests/support/outside_tools.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A game in dir/GAME (the demo game, or its palette with PIX files of its
// own), PED_INFO.CFG naming it, and the folder dir/out.
struct AllGame : CliGame {
  AllGame() { fs::create_directory(dir / "out"); }
  explicit AllGame(const std::map<std::string, std::vector<fixtures::Frame>>& pixFiles) : AllGame() {
    for (const auto& entry : fs::directory_iterator(pixDir())) fs::remove(entry.path());
    for (const auto& [name, frames] : pixFiles) {
      EXPECT_TRUE(fixtures::writeFile(pixDir() + name, fixtures::pixFile(frames)));
    }
  }
  std::string pixDir() const { return pix(""); }
  void shell(const std::string& command) const { shellIn("out", command); }
};

// Every picture in `folder` as Pillow reads it: file name -> indices (a
// palette picture) and size.
struct Read {
  std::string mode;
  int width = 0, height = 0;
  Bytes indices;
};
std::map<std::string, Read> pillowFolder(const TempDir& scratch, const std::string& folder) {
  const std::string out = outside::runPython(scratch,
                                             "import os, sys\n"
                                             "from PIL import Image\n"
                                             "for name in sorted(os.listdir(sys.argv[1])):\n"
                                             "    with Image.open(os.path.join(sys.argv[1], name)) as im:\n"
                                             "        print(name, im.mode, im.width, im.height, im.tobytes().hex())\n",
                                             "'" + folder + "'");
  std::map<std::string, Read> read;
  std::istringstream lines(out);
  for (std::string name, mode, hex; lines >> name >> mode;) {
    Read r;
    r.mode = mode;
    lines >> r.width >> r.height >> hex;
    r.indices = outside::fromHex(hex);
    read[name] = r;
  }
  return read;
}

// The pixels of each frame of a PIX file as the game's chunk layout holds them.
std::vector<Bytes> chunkPixels(const std::string& pix) {
  std::vector<Bytes> frames;
  for (const auto& frame : outside::pixChunks(pix)) frames.push_back(outside::fromHex(frame.at("pixels")));
  return frames;
}

// Game palette indices for the picture, worked out by Pillow from the
// picture and the palette of an exported BMP.
Bytes gameIndices(const std::string& paletteBmp, const std::string& picture) {
  const std::string out = outside::commandOutput("/usr/bin/python3 '" AMBLE_SOURCE_DIR "/tests/tools/game_indices.py' '" +
                                                 paletteBmp + "' '" + picture + "'");
  return outside::fromHex(out.substr(0, out.find('\n')));
}

// ImageMagick's arguments to paint pixels (4, 5) to (6, 7) in index 40's
// colour, read by Pillow from the colour table of dir/palette.bmp.
std::string square(const AllGame& game) {
  const std::string colour = outside::runPython(
      game.dir, "from PIL import Image\nprint('rgb(%d,%d,%d)' % tuple(Image.open('" + game.dir / "palette.bmp" +
                    "').getpalette()[120:123]))\n");
  return "-fill '" + colour.substr(0, colour.find('\n')) + "' -draw 'rectangle 4,5 6,7'";
}

fixtures::Frame frameOf(const std::string& name, int seed) {
  fixtures::Frame f{name, 6, 4, {}};
  for (int i = 0; i < f.width * f.height; ++i) f.pixels.push_back(static_cast<std::uint8_t>(16 + seed * 24 + i));
  return f;
}

// The names of the game's frames: each unique in any case, the later of two
// that share one after its PIX file, whatever name that makes is taken.
TEST(WholeGame, EveryFrameOfTheGameHasANameOfItsOwn) {
  struct Case {
    std::vector<std::vector<std::string>> frames;  // ZIM's, then MOO's, then COW's
    std::vector<std::vector<std::string>> names;   // "" for a frame without one
  } cases[] = {
      {{{"A.PIX", "B.PIX"}, {"C.PIX"}}, {{"A", "B"}, {"C"}}},
      {{{"A.PIX"}, {"a.PIX"}, {"A.PIX"}}, {{"A"}, {"MOO-a"}, {"COW-A"}}},
      {{{"A.PIX", "A.PIX", "A.PIX"}}, {{"A", "ZIM-A", "ZIM-A-2"}}},
      // A later frame whose own name an earlier one was given.
      {{{"A.PIX", "A.PIX"}, {"ZIM-A.PIX"}}, {{"A", "ZIM-A"}, {"MOO-ZIM-A"}}},
      {{{"A.PIX", "ZIM-A.PIX", "A.PIX"}}, {{"A", "ZIM-A", "ZIM-A-2"}}},
      {{{"../X.PIX", "PIX", "A.PIX"}}, {{"", "", "A"}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> bases = {"ZIM", "MOO", "COW"};
    const auto names = cli::gameFrameNames({bases.begin(), bases.begin() + static_cast<long>(c.frames.size())}, c.frames);
    std::vector<std::vector<std::string>> got;
    for (const auto& file : names) {
      got.emplace_back();
      for (const cli::GameFrameName& n : file) got.back().push_back(n.named ? n.base : "");
    }
    EXPECT_EQ(got, c.names) << c.frames[0][0];
  }
}

TEST(WholeGame, ExportAllWritesEveryFrameOfTheGameAsPillowReadsIt) {
  AllGame game;
  const CliRun run = game.run({"export", "--all", "--out", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::map<std::string, Read> read = pillowFolder(game.dir, game.dir / "out");
  std::size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(game.pixDir())) {
    for (const fixtures::Frame& f : fixtures::demoFrames(entry.path().filename().string())) {
      ++frames;
      const std::string name = f.name.substr(0, f.name.size() - 4) + ".BMP";
      ASSERT_EQ(read.count(name), 1u) << name;
      const Read& r = read.at(name);
      EXPECT_EQ(r.mode, "P") << name;
      EXPECT_EQ(r.width, f.width) << name;
      EXPECT_EQ(r.height, f.height) << name;
      EXPECT_EQ(r.indices, f.pixels) << name;
      EXPECT_NE(run.out.find("out/" + name + "\n"), std::string::npos) << name;
    }
  }
  EXPECT_EQ(frames, 481u);
  EXPECT_EQ(read.size(), frames);
}

// Frames that share a name, across two PIX files and inside one, in any
// case: each gets a file of its own, the later ones warned of and named
// after their PIX file; import --all routes those names back to their
// frames.
TEST(WholeGame, NamesTwoFramesShareAreMadeUniqueAndRoutedBack) {
  AllGame game({{"ZIM.PIX", {frameOf("ZIMWLK01.PIX", 0), frameOf("ZIMWLK02.PIX", 1)}},
                {"MOO.PIX", {frameOf("zimwlk01.PIX", 2), frameOf("MOOWLK01.PIX", 3), frameOf("ZIMWLK01.PIX", 4)}}});
  const CliRun run = game.run({"export", "--all", "--out", "out", "--format", "png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "amblecraft: out/zimwlk01.PNG: MOO.PIX frame 1 (zimwlk01.PIX) shares the name of ZIM.PIX frame 1 "
            "(ZIMWLK01.PIX); written as out/MOO-zimwlk01.PNG\n"
            "amblecraft: out/ZIMWLK01.PNG: MOO.PIX frame 3 (ZIMWLK01.PIX) shares the name of ZIM.PIX frame 1 "
            "(ZIMWLK01.PIX); written as out/MOO-ZIMWLK01-2.PNG\n");
  const std::map<std::string, Read> read = pillowFolder(game.dir, game.dir / "out");
  const std::map<std::string, int> seeds = {
      {"ZIMWLK01.PNG", 0}, {"ZIMWLK02.PNG", 1}, {"MOO-zimwlk01.PNG", 2}, {"MOOWLK01.PNG", 3}, {"MOO-ZIMWLK01-2.PNG", 4}};
  ASSERT_EQ(read.size(), seeds.size());
  for (const auto& [name, seed] : seeds) {
    ASSERT_EQ(read.count(name), 1u) << name;
    EXPECT_EQ(read.at(name).indices, frameOf("", seed).pixels) << name;
  }

  // Back unchanged: nothing written. Then the last one edited: only MOO.PIX
  // frame 3 changes.
  const auto before = treeHashes(game.dir / "GAME");
  const CliRun same = game.run({"import", "--all", "--from", "out"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.err, "amblecraft: 0 frames into 0 files\n");
  EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  game.shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('MOO-ZIMWLK01-2.PNG'); im.putpixel((0, 0), 99); "
             "im.save('MOO-ZIMWLK01-2.PNG')\"");
  const CliRun edited = game.run({"import", "--all", "--from", "out"});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.out, "out/MOO-ZIMWLK01-2.PNG\n");
  EXPECT_EQ(edited.err, "amblecraft: 1 frame into 1 file\n");
  std::vector<Bytes> moo = {frameOf("", 2).pixels, frameOf("", 3).pixels, frameOf("", 4).pixels};
  moo[2][0] = 99;
  EXPECT_EQ(chunkPixels(game.pixDir() + "MOO.PIX"), moo);
  EXPECT_EQ(fixtures::readFile(game.pixDir() + "ZIM.PIX"), fixtures::pixFile({frameOf("ZIMWLK01.PIX", 0),
                                                                             frameOf("ZIMWLK02.PIX", 1)}));
}

// export --all then import --all in each format: every PIX file byte for
// byte, no backup, nothing written.
TEST(WholeGame, ARoundTripLeavesEveryFileAsItWas) {
  for (const char* format : {"bmp", "gif", "png"}) {
    SCOPED_TRACE(format);
    AllGame game;
    ASSERT_EQ(game.run({"export", "--all", "--out", "out", "--format", format, "-q"}).status, 0);
    const auto before = treeHashes(game.dir / "GAME");
    const CliRun back = game.run({"import", "--all", "--from", "out"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "");
    EXPECT_EQ(back.err, "amblecraft: 0 frames into 0 files\n");
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }
}

// Two frames of ZIM.PIX and one of MOO.PIX edited in ImageMagick (a square
// in a palette colour, the BMPs saved in place), and pictures that match no
// frame: three frames into two files, one backup each, every other file as
// it was.
TEST(WholeGame, EditedPicturesGoIntoTheirFramesOneRewriteAFile) {
  AllGame game;
  ASSERT_EQ(game.run({"export", "--all", "--out", "out", "-q"}).status, 0);
  fs::copy_file(game.dir / "out/ZIMWLK02.BMP", game.dir / "palette.bmp");
  const std::string fill = square(game);
  game.shell("convert ZIMWLK02.BMP " + fill + " ZIMWLK02.BMP && convert ZIMWLK04.BMP " + fill +
             " ZIMWLK04.GIF && convert MOOWLK03.BMP " + fill + " MOOWLK03.BMP");
  game.shell("cp ZIMWLK01.BMP ZZZ.BMP && cp ZIMWLK01.BMP notes.png && echo x > readme.txt");
  const Bytes zim02 = gameIndices(game.dir / "palette.bmp", game.dir / "out/ZIMWLK02.BMP");
  const Bytes zim04 = gameIndices(game.dir / "palette.bmp", game.dir / "out/ZIMWLK04.GIF");
  const Bytes moo03 = gameIndices(game.dir / "palette.bmp", game.dir / "out/MOOWLK03.BMP");
  // The premise: the square is there, in index 40.
  ASSERT_EQ(zim02.size(), 24u * 48u);
  EXPECT_EQ(int{zim02[6 * 24 + 5]}, 40);
  const Bytes zim = fixtures::readFile(game.pixDir() + "ZIM.PIX");
  const Bytes moo = fixtures::readFile(game.pixDir() + "MOO.PIX");
  auto before = treeHashes(game.dir / "GAME");

  const CliRun run = game.run({"import", "--all", "--from", "out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out/ZIMWLK02.BMP\nout/ZIMWLK04.GIF\nout/MOOWLK03.BMP\n");
  EXPECT_EQ(run.errLines().back(), "amblecraft: 3 frames into 2 files; 2 pictures matched no frame: first out/ZZZ.BMP");
  EXPECT_NE(run.err.find("amblecraft: out/ZIMWLK04.BMP: not imported; ZIM.PIX frame 4 (ZIMWLK04.PIX) takes "
                         "out/ZIMWLK04.GIF\n"),
            std::string::npos)
      << run.err;

  const std::vector<Bytes> zimNow = chunkPixels(game.pixDir() + "ZIM.PIX");
  const std::vector<Bytes> mooNow = chunkPixels(game.pixDir() + "MOO.PIX");
  const auto zimFrames = fixtures::demoFrames("ZIM.PIX");
  const auto mooFrames = fixtures::demoFrames("MOO.PIX");
  ASSERT_EQ(zimNow.size(), zimFrames.size());
  ASSERT_EQ(mooNow.size(), mooFrames.size());
  for (std::size_t k = 0; k < zimNow.size(); ++k) {
    EXPECT_EQ(zimNow[k], k == 1 ? zim02 : k == 3 ? zim04 : zimFrames[k].pixels) << "ZIM frame " << k + 1;
  }
  for (std::size_t k = 0; k < mooNow.size(); ++k) {
    EXPECT_EQ(mooNow[k], k == 2 ? moo03 : mooFrames[k].pixels) << "MOO frame " << k + 1;
  }
  // One backup each, of the file as it was; nothing else new or changed.
  EXPECT_EQ(fixtures::readFile(game.pixDir() + "ZIM.BAK"), zim);
  EXPECT_EQ(fixtures::readFile(game.pixDir() + "MOO.BAK"), moo);
  auto after = treeHashes(game.dir / "GAME");
  for (const char* changed : {"DATA/PIXELMAP/ZIM.PIX", "DATA/PIXELMAP/MOO.PIX", "DATA/PIXELMAP/ZIM.BAK",
                              "DATA/PIXELMAP/MOO.BAK"}) {
    for (auto* tree : {&before, &after}) {
      std::erase_if(*tree, [&](const auto& file) { return file.first.find(changed) != std::string::npos; });
    }
  }
  EXPECT_EQ(after, before);
}

// A refused picture (another size) keeps its PIX file whole, with its other
// edited frame; the other file takes its picture; exit 1.
TEST(WholeGame, ARefusedPictureLeavesItsFileAsItWasAndTheOthersGoIn) {
  AllGame game;
  ASSERT_EQ(game.run({"export", "--all", "--out", "out", "--format", "gif", "-q"}).status, 0);
  ASSERT_EQ(game.run({"export", "zim", "1", "--out", ".", "-q"}).status, 0);
  fs::rename(game.dir / "ZIMWLK01.BMP", game.dir / "palette.bmp");
  const std::string fill = square(game);
  game.shell("convert ZIMWLK02.GIF -crop 10x10+0+0 +repage ZIMWLK02.GIF && convert ZIMWLK03.GIF " + fill +
             " ZIMWLK03.GIF && convert MOOWLK01.GIF " + fill + " MOOWLK01.GIF");
  const Bytes moo01 = gameIndices(game.dir / "palette.bmp", game.dir / "out/MOOWLK01.GIF");
  const Bytes zim = fixtures::readFile(game.pixDir() + "ZIM.PIX");
  const CliRun run = game.run({"import", "--all", "--from", "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "out/MOOWLK01.GIF\n");
  EXPECT_EQ(run.err,
            "amblecraft: out/ZIMWLK02.GIF: 10 x 10, but ZIM.PIX frame 2 (ZIMWLK02.PIX) is 24 x 48; left unchanged\n"
            "amblecraft: " + game.pixDir() + "ZIM.PIX: left as it was; 1 more frame of it not imported\n"
            "amblecraft: out/MOOWLK01.GIF: colours matched to the game palette\n"
            "amblecraft: 2 of 481 frames not imported\n"
            "amblecraft: 1 frame into 1 file\n");
  EXPECT_EQ(fixtures::readFile(game.pixDir() + "ZIM.PIX"), zim);
  EXPECT_FALSE(fs::exists(game.pixDir() + "ZIM.BAK"));
  EXPECT_TRUE(fs::exists(game.pixDir() + "MOO.BAK"));
  EXPECT_EQ(chunkPixels(game.pixDir() + "MOO.PIX")[0], moo01);
  EXPECT_NE(moo01, fixtures::demoFrames("MOO.PIX")[0].pixels);
}

}  // namespace
}  // namespace amble::testing
