// Frames of another size and origins moved, on the real program: the file
// read back by the game's chunk layout (tests/tools/pix_chunks.py), by the
// program's own listing and export, and refusals that change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "tests/support/cli_run.h"
#include "tests/support/outside_tools.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The demo game in dir/GAME, PED_INFO.CFG naming it, a work folder.
struct Game {
  Game() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "GAME"));
    EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG", fixtures::configFile(dir / "GAME/DATA\\PIXELMAP\\")));
    fs::create_directory(dir / "work");
  }
  CliRun run(const std::vector<std::string>& args) const { return runCli(dir.path(), args); }
  std::string pix() const { return dir / "GAME/DATA/PIXELMAP/ZIM.PIX"; }
  void shell(const std::string& command) const {
    int status = -1;
    const std::string out = runCommand({"/bin/sh", "-c", "cd '" + dir / "work" + "' && " + command}, &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
  }
  // The pixelmaps of ZIM.PIX as the chunk reader sees them: one map of
  // fields a frame.
  std::vector<std::map<std::string, std::string>> chunks() const {
    const std::string reader = AMBLE_SOURCE_DIR "/tests/tools/pix_chunks.py";
    const std::string out = outside::commandOutput(
        "/usr/bin/python3 -c \"import json, subprocess, sys; "
        "[print(' '.join('%s=%s' % kv for kv in sorted(json.loads(l).items()))) for l in "
        "subprocess.run(['/usr/bin/python3', '" +
        reader + "', '" + pix() + "'], check=True, capture_output=True, text=True).stdout.splitlines()]\"");
    std::vector<std::map<std::string, std::string>> frames;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::map<std::string, std::string> f;
      std::istringstream words(line);
      for (std::string w; words >> w;) f[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
      frames.push_back(f);
    }
    return frames;
  }
  TempDir dir;
};

// "ZIMWLK02.PIX 30 52 15 26": the row of `frames` for frame n, as words.
std::string framesRow(const Game& game, int n) {
  std::istringstream rows(game.run({"frames", "zim"}).out);
  std::string line;
  for (int k = 0; k <= n; ++k) std::getline(rows, line);
  std::istringstream words(line);
  std::string number, name, w, h, x, y;
  words >> number >> name >> w >> h >> x >> y;
  return name + " " + w + " " + h + " " + x + " " + y;
}

// The picture's indices as Pillow reads them.
Bytes pillowIndices(const std::string& path) { return outside::readWithPillow(path).indices; }

TEST(Reshape, AResizedFrameReadsBackInTheGameLayoutTheListingAndTheExport) {
  struct Case {
    int frame;
    int width, height;
    std::string origin;  // --origin, or ""
    std::string row;     // what `frames` lists after
  };
  const Case cases[] = {
      {2, 30, 52, "", "ZIMWLK02.PIX 30 52 15 26"},
      {3, 10, 113, "4,100", "ZIMWLK03.PIX 10 113 4 100"},
      {1, 40, 60, "", "ZIMWLK01.PIX 40 60 20 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Game game;
    const std::string base = "ZIMWLK0" + std::to_string(c.frame);
    ASSERT_EQ(game.run({"export", "zim", std::to_string(c.frame), "--format", "png", "--out", "work", "-q"}).status, 0);
    // Pillow scales the exported frame, as a modder makes a figure larger.
    game.shell("/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + base + ".PNG'); i.resize((" +
               std::to_string(c.width) + ", " + std::to_string(c.height) + "), Image.NEAREST).save('" + base +
               ".PNG')\"");
    const Bytes picture = pillowIndices(game.dir / ("work/" + base + ".PNG"));
    const std::string before = game.run({"list"}).out;
    std::vector<std::string> args = {"import", "zim", "work/" + base + ".PNG", "--resize"};
    if (!c.origin.empty()) args.insert(args.end(), {"--origin", c.origin});
    const CliRun run = game.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "work/" + base + ".PNG\n");

    // The game's layout, read by chunks: every word of the frame's size.
    const auto frames = game.chunks();
    ASSERT_EQ(frames.size(), 5u);
    const auto& f = frames[static_cast<std::size_t>(c.frame - 1)];
    EXPECT_EQ(f.at("row"), std::to_string(c.width));
    EXPECT_EQ(f.at("width"), std::to_string(c.width));
    EXPECT_EQ(f.at("height"), std::to_string(c.height));
    EXPECT_EQ(f.at("units"), std::to_string(c.width * c.height));
    EXPECT_EQ(f.at("unit"), "1");
    EXPECT_EQ(f.at("name"), base + ".PIX");
    EXPECT_EQ(outside::fromHex(f.at("pixels")), picture);
    EXPECT_EQ(f.at("x") + " " + f.at("y"), c.row.substr(c.row.rfind(' ', c.row.rfind(' ') - 1) + 1));
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (k != static_cast<std::size_t>(c.frame - 1)) {
        EXPECT_EQ(frames[k].at("width"), "24") << k;
      }
    }
    // The program's walk: the same frames, the new size, the export.
    EXPECT_EQ(framesRow(game, c.frame), c.row);
    EXPECT_EQ(game.run({"list"}).out, before);
    ASSERT_EQ(game.run({"export", "zim", std::to_string(c.frame), "--format", "png", "--out", "work", "-q"}).status, 0);
    EXPECT_EQ(pillowIndices(game.dir / ("work/" + base + ".PNG")), picture);
    EXPECT_TRUE(fs::exists(game.dir / "GAME/DATA/PIXELMAP/ZIM.BAK"));
  }
}

TEST(Reshape, WhatTheLayoutCannotHoldIsRefusedAndNothingChanges) {
  Game game;
  const auto picture = [&](const std::string& name, int w, int h) {
    game.shell("/usr/bin/python3 -c \"from PIL import Image; Image.new('P', (" + std::to_string(w) + ", " +
               std::to_string(h) + "), 40).save('" + name + "')\"");
  };
  picture("ZIMWLK03.PNG", 16, 16);
  picture("ZIMWLK04.PNG", 300, 20);
  picture("ZIMWLK01.PNG", 25, 20);
  picture("ZIMWLK02.PNG", 40, 40);
  picture("ZIMWLK05.PNG", 321, 20);
  const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"work/ZIMWLK03.PNG"}, 1,
       "work/ZIMWLK03.PNG: 16 x 16 for ZIM.PIX frame 3 (ZIMWLK03.PIX): its pixel count would put a byte 1 in the "
       "pixel chunk's length or count, where readers of the file look for the start of the pixels; the nearest size "
       "that works is 15 x 16; nothing imported"},
      {{"work/ZIMWLK04.PNG"}, 1,
       "work/ZIMWLK04.PNG: 300 x 20 for ZIM.PIX frame 4 (ZIMWLK04.PIX): a frame after the first is at most 255 x "
       "255; the nearest size that works is 255 x 20; nothing imported"},
      {{"work/ZIMWLK01.PNG"}, 1,
       "work/ZIMWLK01.PNG: 25 x 20 for ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's size is stored halved, so "
       "it is even; the nearest size that works is 26 x 20; nothing imported"},
      {{"work/ZIMWLK02.PNG", "work/ZIMWLK04.PNG"}, 1,
       "work/ZIMWLK04.PNG: 300 x 20 for ZIM.PIX frame 4 (ZIMWLK04.PIX): a frame after the first is at most 255 x "
       "255; the nearest size that works is 255 x 20; nothing imported"},
      {{"work/ZIMWLK05.PNG"}, 1,
       "work/ZIMWLK05.PNG: 321 x 20, larger than the 320 x 200 screen; nothing imported"},
      {{"work/ZIMWLK01.PNG", "--origin", "1,1"}, 1,
       "ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's origin is half its size and cannot be set; nothing "
       "imported"},
      {{"work/ZIMWLK02.PNG", "--origin", "1"}, 2, "--origin 1: not X,Y (two numbers 0 to 65535)"},
      {{"work/ZIMWLK02.PNG", "--origin", "70000,1"}, 2, "--origin 70000,1: not X,Y (two numbers 0 to 65535)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import", "zim"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--resize");
    const CliRun run = game.run(args);
    SCOPED_TRACE(c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "amblecraft: " + c.err + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }
  // Without --resize a size that differs is refused as before.
  const CliRun plain = game.run({"import", "zim", "work/ZIMWLK02.PNG", "--origin", "1,1"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err, "amblecraft: --origin X,Y goes with --resize\n");
  EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
}

TEST(Reshape, TheOriginVerbMovesALaterFramesOrigin) {
  Game game;
  const CliRun run = game.run({"origin", "zim", "ZIMWLK03", "5", "300"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ZIM.PIX frame 3 (ZIMWLK03.PIX): origin 5, 300\n");
  const auto frames = game.chunks();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[2].at("x") + "," + frames[2].at("y"), "5,300");
  EXPECT_EQ(frames[1].at("x") + "," + frames[1].at("y"), "12,24");
  EXPECT_EQ(framesRow(game, 3), "ZIMWLK03.PIX 24 48 5 300");
  EXPECT_TRUE(fs::exists(game.dir / "GAME/DATA/PIXELMAP/ZIM.BAK"));

  const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"origin", "zim", "1", "5", "5"}, 1,
       "ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's origin is half its size and cannot be set; nothing "
       "changed"},
      {{"origin", "zim", "2", "65536", "5"}, 1,
       "ZIM.PIX frame 2 (ZIMWLK02.PIX): an origin is 0 to 65535; nothing changed"},
      {{"origin", "zim", "2", "-1", "5"}, 2, ""},
      {{"origin", "zim", "2", "x", "5"}, 2, "X x: not a number"},
      {{"origin", "zim", "2", "5"}, 2, ""},
  };
  for (const Case& c : cases) {
    const CliRun refused = game.run(c.args);
    SCOPED_TRACE(refused.err);
    EXPECT_EQ(refused.status, c.status);
    if (!c.err.empty()) {
      EXPECT_EQ(refused.err, "amblecraft: " + c.err + "\n");
    }
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }
  fs::permissions(game.pix(), fs::perms::owner_read, fs::perm_options::replace);
  const CliRun readOnly = game.run({"origin", "zim", "2", "1", "1"});
  EXPECT_EQ(readOnly.status, 1);
  if (::geteuid() != 0) {
    EXPECT_EQ(readOnly.err, "amblecraft: " + game.pix() + ": read-only; nothing changed\n");
  }
}

}  // namespace
}  // namespace amble::testing
