// Frames of another size and origins moved, on the real program: the file
// read back by the game's chunk layout (tests/tools/pix_chunks.py), by the
// program's own listing and export, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "host/posix_files.h"
#include "tests/support/cli_run.h"
#include "tests/support/outside_tools.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The game's chunk layout read apart from the program's walk.
const std::string kChunkReader = AMBLE_SOURCE_DIR "/tests/tools/pix_chunks.py";

// The demo game in dir/GAME, PED_INFO.CFG naming it, a work folder.
struct Game : CliGame {
  Game() { fs::create_directory(dir / "work"); }
  std::string pix() const { return CliGame::pix("ZIM.PIX"); }
  void shell(const std::string& command) const { shellIn("work", command); }
  // The pixelmaps of ZIM.PIX as the chunk reader sees them: one map of
  // fields a frame.
  std::vector<std::map<std::string, std::string>> chunks() const { return outside::pixChunks(pix()); }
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


// Checks a sheet as Pillow reads it against the PIX file as the chunk
// reader reads it: argv: sheet.png sheet.json PIX palette.bmp. Prints "ok" or
// what is wrong.
constexpr const char* kSheetCheck = R"PY(
import json, subprocess, sys
from PIL import Image
sheet, described, pix, bmp = sys.argv[1:5]
meta = json.load(open(described))
frames = [json.loads(l) for l in subprocess.run(["/usr/bin/python3", sys.argv[5], pix], check=True,
          capture_output=True, text=True).stdout.splitlines()]
image = Image.open(sheet)
wrong = []
if image.mode != "P":
    wrong.append("mode " + image.mode)
if image.getpalette()[:768] != Image.open(bmp).getpalette()[:768]:
    wrong.append("not the game palette")
clear = image.info.get("transparency")
if clear != 0 and not (isinstance(clear, bytes) and clear[:1] == b"\x00"):
    wrong.append("index 0 is not transparent: %r" % (image.info.get("transparency"),))
if meta["meta"]["size"] != {"w": image.width, "h": image.height}:
    wrong.append("meta size")
if len(meta["frames"]) != len(frames):
    wrong.append("cells")
cells = set()
for cell, frame in zip(meta["frames"], frames):
    r = cell["frame"]
    cells.add((r["w"], r["h"]))
    if cell["filename"] != frame["name"][:-4]:
        wrong.append("filename " + cell["filename"])
    x0 = r["x"] + cell["origin"]["x"] - frame["x"]
    y0 = r["y"] + cell["origin"]["y"] - frame["y"]
    pixels = bytes.fromhex(frame["pixels"])
    for y in range(r["h"]):
        for x in range(r["w"]):
            inside = x0 <= r["x"] + x < x0 + frame["width"] and y0 <= r["y"] + y < y0 + frame["height"]
            want = pixels[(r["y"] + y - y0) * frame["width"] + r["x"] + x - x0] if inside else 0
            if image.getpixel((r["x"] + x, r["y"] + y)) != want:
                wrong.append("%s at %d, %d" % (frame["name"], x, y))
                break
if len(cells) != 1:
    wrong.append("cells of several sizes")
print("ok" if not wrong else "; ".join(wrong[:5]))
)PY";

TEST(Sheet, ASheetReadsBackInPillowAndComesBackByteForByte) {
  Game game;
  ASSERT_EQ(game.run({"origin", "zim", "3", "2", "40"}).status, 0);  // one origin off the middle
  ASSERT_EQ(game.run({"export", "zim", "1", "--out", "work", "-q"}).status, 0);  // its colour table: the palette
  const CliRun run = game.run({"export", "zim", "--sheet", "--out", "work"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work/ZIM.sheet.png\nwork/ZIM.sheet.json\n");
  EXPECT_EQ(outside::runPython(game.dir, kSheetCheck,
                               "'" + game.dir / "work/ZIM.sheet.png" + "' '" + game.dir / "work/ZIM.sheet.json" +
                                   "' '" + game.pix() + "' '" + game.dir / "work/ZIMWLK01.BMP" +
                                   "' '" + kChunkReader + "'"),
            "ok\n");

  // Back as it is, and re-saved by the editors: nothing changes.
  const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");
  const std::vector<std::string> resaves = {
      "true",
      "/usr/bin/python3 -c \"from PIL import Image; Image.open('ZIM.sheet.png').save('ZIM.sheet.png')\"",
      "convert ZIM.sheet.png ZIM.sheet.png",
      "GIMP2_DIRECTORY=\"$PWD/gimp-profile\" gimp-console -i -n -d -f -b '(let* ((image (car (file-png-load "
      "RUN-NONINTERACTIVE \"ZIM.sheet.png\" \"ZIM.sheet.png\"))) (drawable (car (gimp-image-get-active-drawable "
      "image)))) (file-png-save-defaults RUN-NONINTERACTIVE image drawable \"ZIM.sheet.png\" \"ZIM.sheet.png\"))' "
      "-b '(gimp-quit 0)' >/dev/null 2>&1",
  };
  for (const std::string& resave : resaves) {
    SCOPED_TRACE(resave);
    game.shell(resave);
    const CliRun back = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n");
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }

  // A square painted into frame 2 in Pillow: frame 2 alone changes, to
  // exactly that.
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
  game.shell("/usr/bin/python3 -c \"import json; from PIL import Image, ImageDraw; i = Image.open('ZIM.sheet.png'); "
             "c = json.load(open('ZIM.sheet.json'))['frames'][1]; x = c['frame']['x'] + c['origin']['x']; "
             "y = c['frame']['y'] + c['origin']['y']; ImageDraw.Draw(i).rectangle([x - 2, y - 2, x + 2, y + 2], "
             "fill=40); i.save('ZIM.sheet.png')\"");
  const auto old = game.chunks();
  const CliRun edited = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png"});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.out, "ZIM.PIX frame 2 (ZIMWLK02.PIX)\n");
  const auto now = game.chunks();
  ASSERT_EQ(now.size(), old.size());
  for (std::size_t k = 0; k < now.size(); ++k) {
    if (k == 1) continue;
    EXPECT_EQ(now[k], old[k]) << k;
  }
  Bytes want = outside::fromHex(old[1].at("pixels"));
  for (int y = 24 - 2; y <= 24 + 2; ++y) {
    for (int x = 12 - 2; x <= 12 + 2; ++x) want[static_cast<std::size_t>(y * 24 + x)] = 40;
  }
  EXPECT_EQ(outside::fromHex(now[1].at("pixels")), want);
}

// The description as Aseprite writes it (--format json-array): its own
// file names, matched by order, and fields we do not write.
TEST(Sheet, AsepritesJsonArrayIsMatchedByOrder) {
  Game game;
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
  game.shell("/usr/bin/python3 -c \"import json; d = json.load(open('ZIM.sheet.json')); "
             "fs = [{'filename': 'walk %d.aseprite' % k, 'frame': f['frame'], 'rotated': False, 'trimmed': False, "
             "'spriteSourceSize': f['spriteSourceSize'], 'sourceSize': f['sourceSize'], 'duration': 100} "
             "for k, f in enumerate(d['frames'])]; "
             "json.dump({'frames': fs, 'meta': {'app': 'https://www.aseprite.org/', 'version': '1.3', "
             "'image': 'walk.png', 'format': 'I8', 'size': d['meta']['size'], 'scale': '1', 'frameTags': [], "
             "'layers': [{'name': 'Layer 1', 'opacity': 255, 'blendMode': 'normal'}], 'slices': []}}, "
             "open('walk.json', 'w'), indent=1)\" && cp ZIM.sheet.png walk.png");
  const Bytes before = fixtures::readFile(game.pix());
  const CliRun run = game.run({"import", "zim", "--sheet", "work/walk.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work/walk.png: no frame changed; " + game.pix() + " left as it is\n");
  EXPECT_EQ(fixtures::readFile(game.pix()), before);
}

TEST(Sheet, HostileSheetsAreRefusedAndNothingChanges) {
  Game game;
  // Frame 3's origin off the middle: the cells are larger than the frames.
  ASSERT_EQ(game.run({"origin", "zim", "3", "2", "40"}).status, 0);
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
  const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");
  struct Case {
    std::string edit;  // Python on d, the description (json), and i, the picture (Pillow)
    std::string err;
  };
  const Case cases[] = {
      {"d['frames'][1]['frame']['w'] += 1",
       "work/bad.json: cell 2 is 35 x 64, not the cells' 34 x 64 (--resize gives a frame its cell's size)"},
      {"d['frames'][1]['frame']['x'] = d['frames'][0]['frame']['x'] + 3",
       "work/bad.json: cell 2 overlaps the cell of frame ZIMWLK01"},
      {"d['frames'].pop()", "work/bad.json: 4 cells for 5 frames"},
      {"d['frames'][0]['frame']['x'] = 10 ** 30",
       "work/bad.json: cell 1: its frame {x, y, w, h} is not four whole numbers"},
      {"d['frames'][0]['frame']['x'] = 2 ** 31 - 10", "work/bad.json: cell 1 lies outside the 102 x 128 picture"},
      {"d['frames'][0]['frame']['y'] = -48", "work/bad.json: cell 1 lies outside the 102 x 128 picture"},
      {"d['frames'][4]['filename'] = 'ZIMWLK01'", "work/bad.json: two cells for frame ZIMWLK01"},
      {"d['meta']['size']['w'] = 5", "work/bad.json: its meta size is not the picture's 102 x 128"},
      {"d['frames'] = {f['filename']: f for f in d['frames']}",
       "work/bad.json: no frames array (an Aseprite sheet needs --format json-array); nothing imported"},
      {"d = '{\"frames\": [' * 100", ""},
      {"i.putpixel((0, 0), 40)",
       "work/bad.png: ZIM.PIX frame 1 (ZIMWLK01.PIX) is drawn outside its 24 x 48 in its cell (a frame keeps its "
       "size unless --resize is given and the description gives its cell another size)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    game.shell("/usr/bin/python3 -c \"import json; from PIL import Image; d = json.load(open('ZIM.sheet.json')); "
               "i = Image.open('ZIM.sheet.png'); " +
               c.edit +
               "; i.save('bad.png'); open('bad.json', 'w').write(d if isinstance(d, str) else json.dumps(d))\"");
    const CliRun run = game.run({"import", "zim", "--sheet", "work/bad.png"});
    EXPECT_EQ(run.status, 1);
    if (c.err.empty()) {
      EXPECT_EQ(run.err.rfind("amblecraft: work/bad.json: not JSON (", 0), 0u) << run.err;
    } else {
      const std::string want = c.err.find("nothing imported") == std::string::npos ? c.err + "; nothing imported"
                                                                                   : c.err;
      EXPECT_EQ(run.err, "amblecraft: " + want + "\n");
    }
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }
}

// A frame's pixels (rows of `width`) twice as wide and twice as tall, each
// pixel a square of four: what ImageMagick's -sample 200% makes of it.
Bytes doubled(const Bytes& pixels, int width, int height) {
  Bytes out;
  for (int y = 0; y < 2 * height; ++y) {
    for (int x = 0; x < 2 * width; ++x) out.push_back(pixels[static_cast<std::size_t>(y / 2 * width + x / 2)]);
  }
  return out;
}

// import --sheet --resize: cells made larger in an editor give their frames
// their sizes; the origins keep their place in the cell unless the
// description moves them.
TEST(Sheet, CellsOfAnotherSizeGiveTheirFramesTheirSizesWithResize) {
  Game game;
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);  // cells of 24 x 48
  const auto old = game.chunks();
  // ImageMagick doubles the picture; the description's cells are doubled
  // by hand, and frame 3's origin moved in it.
  game.shell("convert ZIM.sheet.png -sample 200% ZIM.sheet.png && /usr/bin/python3 -c \"import json; "
             "d = json.load(open('ZIM.sheet.json')); "
             "[c['frame'].update({k: 2 * v for k, v in c['frame'].items()}) for c in d['frames']]; "
             "d['meta']['size'] = {'w': 144, 'h': 192}; d['frames'][2]['origin'] = {'x': 10, 'y': 90}; "
             "json.dump(d, open('ZIM.sheet.json', 'w'))\" && cp ZIM.sheet.png big.png && cp ZIM.sheet.json big.json");
  const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");

  // What the layout cannot hold, or a cell that overlaps another, is
  // refused before anything changes.
  struct Case {
    std::string edit;  // Python on d, the description (json), and i, the picture (Pillow)
    std::string err;
  };
  const Case cases[] = {
      {"d['frames'][0]['frame']['w'] = 47",
       "work/bad.png: 47 x 96 for ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's size is stored halved, so it "
       "is even; the nearest size that works is 48 x 96"},
      {"d['frames'][1]['frame'].update(w=16, h=16)",
       "work/bad.png: 16 x 16 for ZIM.PIX frame 2 (ZIMWLK02.PIX): its pixel count would put a byte 1 in the pixel "
       "chunk's length or count, where readers of the file look for the start of the pixels; the nearest size that "
       "works is 15 x 16"},
      {"j = Image.new('P', (300, 200)); j.putpalette(i.getpalette()); j.paste(i); i = j; "
       "d['meta']['size'] = {'w': 300, 'h': 200}; d['frames'][4]['frame'].update(x=0, y=192, w=256, h=8)",
       "work/bad.png: 256 x 8 for ZIM.PIX frame 5 (ZIMWLK05.PIX): a frame after the first is at most 255 x 255; "
       "the nearest size that works is 255 x 8"},
      {"d['frames'][0]['origin'] = {'x': 5, 'y': 5}",
       "work/bad.png: 48 x 96 for ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's origin is half its size and "
       "cannot be set"},
      {"d['frames'][1]['frame']['w'] = 60", "work/bad.json: cell 3 overlaps the cell of frame ZIMWLK02"},
      {"d['frames'][1]['origin'] = {'x': 'left', 'y': 0}",
       "work/bad.json: cell 2: its origin {x, y} is not two whole numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    game.shell("/usr/bin/python3 -c \"import json; from PIL import Image; d = json.load(open('big.json')); "
               "i = Image.open('big.png'); " +
               c.edit + "; i.save('bad.png'); json.dump(d, open('bad.json', 'w'))\"");
    const CliRun run = game.run({"import", "zim", "--sheet", "work/bad.png", "--resize"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "amblecraft: " + c.err + "; nothing imported\n");
    EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
  }
  // Without --resize the cells must keep the layout's size.
  const CliRun kept = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "amblecraft: work/ZIM.sheet.json: cell 1 is 48 x 96, not the cells' 24 x 48 (--resize gives a "
                      "frame its cell's size); nothing imported\n");
  EXPECT_EQ(treeHashes(game.dir / "GAME"), before);

  const CliRun run = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png", "--resize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "ZIM.PIX frame 1 (ZIMWLK01.PIX): 48 x 96, origin 24, 48\n"
            "ZIM.PIX frame 2 (ZIMWLK02.PIX): 48 x 96, origin 24, 48\n"
            "ZIM.PIX frame 3 (ZIMWLK03.PIX): 48 x 96, origin 10, 90\n"
            "ZIM.PIX frame 4 (ZIMWLK04.PIX): 48 x 96, origin 24, 48\n"
            "ZIM.PIX frame 5 (ZIMWLK05.PIX): 48 x 96, origin 24, 48\n");
  const auto now = game.chunks();
  ASSERT_EQ(now.size(), old.size());
  for (std::size_t k = 0; k < now.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(now[k].at("row") + " " + now[k].at("width") + " " + now[k].at("height") + " " + now[k].at("units"),
              "48 48 96 4608");
    EXPECT_EQ(now[k].at("x") + " " + now[k].at("y"), k == 2 ? "10 90" : "24 48");
    EXPECT_EQ(outside::fromHex(now[k].at("pixels")), doubled(outside::fromHex(old[k].at("pixels")), 24, 48));
  }
  EXPECT_EQ(framesRow(game, 3), "ZIMWLK03.PIX 48 96 10 90");
  // The sheet exported again comes back unchanged.
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
  EXPECT_EQ(game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png", "--resize"}).out,
            "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n");
}

// One cell of another size among cells of the layout's: Pillow moves frame
// 2, scaled to 30 x 52, into a new cell beside the others. That frame alone
// changes, to the cell's pixels.
TEST(Sheet, OneCellResizedInPillowChangesThatFrameAlone) {
  Game game;
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);  // 72 x 96, cells of 24 x 48
  const auto old = game.chunks();
  game.shell("/usr/bin/python3 -c \"import json; from PIL import Image; d = json.load(open('ZIM.sheet.json')); "
             "i = Image.open('ZIM.sheet.png'); c = d['frames'][1]['frame']; box = (c['x'], c['y'], c['x'] + c['w'], "
             "c['y'] + c['h']); cell = i.crop(box).resize((30, 52), Image.NEAREST); cell.save('cell.png'); "
             "j = Image.new('P', (102, 96), 0); j.putpalette(i.getpalette()); j.paste(i); j.paste(0, box); "
             "j.paste(cell, (72, 0)); j.save('ZIM.sheet.png', transparency=0); "
             "d['frames'][1]['frame'] = {'x': 72, 'y': 0, 'w': 30, 'h': 52}; d['meta']['size'] = {'w': 102, 'h': 96}; "
             "json.dump(d, open('ZIM.sheet.json', 'w'))\"");
  const CliRun run = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png", "--resize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ZIM.PIX frame 2 (ZIMWLK02.PIX): 30 x 52, origin 15, 26\n");
  const auto now = game.chunks();
  ASSERT_EQ(now.size(), old.size());
  for (std::size_t k = 0; k < now.size(); ++k) {
    if (k != 1) {
      EXPECT_EQ(now[k], old[k]) << k;
    }
  }
  EXPECT_EQ(now[1].at("width") + " " + now[1].at("height") + " " + now[1].at("units"), "30 52 1560");
  EXPECT_EQ(outside::fromHex(now[1].at("pixels")), pillowIndices(game.dir / "work/cell.png"));
  EXPECT_EQ(framesRow(game, 2), "ZIMWLK02.PIX 30 52 15 26");
}

// An origin moved in the description of a cell that kept the export's size
// moves that frame's origin, with --resize or without: the frame's pixels
// stay where they are in the cell and its origin goes to the new point, as
// the origin verb would put it. What the origin verb refuses is refused,
// naming the cell.
TEST(Sheet, AnOriginMovedInTheDescriptionMovesThatFramesOrigin) {
  for (const bool resize : {false, true}) {
    SCOPED_TRACE(resize ? "--resize" : "without --resize");
    Game game;
    ASSERT_EQ(game.run({"origin", "zim", "3", "2", "40"}).status, 0);  // cells of 34 x 64, origins at 12, 40
    ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
    const std::map<std::string, std::string> before = treeHashes(game.dir / "GAME");
    std::vector<std::string> args = {"import", "zim", "--sheet", "work/bad.png"};
    if (resize) args.push_back("--resize");
    struct Case {
      std::string edit;  // Python on d, the description
      std::string err;
    };
    const Case cases[] = {
        {"d['frames'][0]['origin'] = {'x': 15, 'y': 35}",
         "work/bad.json: the origin 15, 35 in the cell of ZIM.PIX frame 1 (ZIMWLK01.PIX): the first frame's origin "
         "is half its size and cannot be set (give the cell its origin 12, 40 again)"},
        // Frame 3's pixels begin 10 columns into its cell.
        {"d['frames'][2]['origin'] = {'x': 1, 'y': 40}",
         "work/bad.json: the origin 1, 40 in the cell of ZIM.PIX frame 3 (ZIMWLK03.PIX) is -9, 40 in the frame: an "
         "origin is 0 to 65535 (the frame's pixels begin at 10, 0 in the cell; an origin lies there or to the right "
         "and below)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.edit);
      game.shell("/usr/bin/python3 -c \"import json; d = json.load(open('ZIM.sheet.json')); " + c.edit +
                 "; json.dump(d, open('bad.json', 'w'))\" && cp ZIM.sheet.png bad.png");
      const CliRun run = game.run(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "amblecraft: " + c.err + "; nothing imported\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(treeHashes(game.dir / "GAME"), before);
    }

    // Frame 3's origin 3 to the right and 5 up in its cell; frame 2's
    // written as it was.
    const auto old = game.chunks();
    game.shell("/usr/bin/python3 -c \"import json; d = json.load(open('ZIM.sheet.json')); "
               "d['frames'][2]['origin'] = {'x': 15, 'y': 35}; d['frames'][1]['origin'] = {'x': 12, 'y': 40}; "
               "json.dump(d, open('bad.json', 'w'))\" && cp ZIM.sheet.png bad.png");
    const CliRun run = game.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ZIM.PIX frame 3 (ZIMWLK03.PIX): 24 x 48, origin 5, 35\n");
    EXPECT_EQ(run.err, "");
    const auto now = game.chunks();
    ASSERT_EQ(now.size(), old.size());
    for (std::size_t k = 0; k < now.size(); ++k) {
      if (k != 2) {
        EXPECT_EQ(now[k], old[k]) << k;
      }
    }
    EXPECT_EQ(now[2].at("x") + " " + now[2].at("y"), "5 35");
    EXPECT_EQ(now[2].at("width") + " " + now[2].at("height") + " " + now[2].at("pixels"),
              old[2].at("width") + " " + old[2].at("height") + " " + old[2].at("pixels"));
    // The sheet exported again places frame 3 by its new origin and comes
    // back unchanged.
    ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
    args[3] = "work/ZIM.sheet.png";
    EXPECT_EQ(game.run(args).out, "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n");
  }
}

// A PIX file that cannot be held (read-only, or busy in another copy of the
// program) takes no changed sheet; an unchanged one needs nothing written and
// says so, as on a file that can be held.
TEST(Sheet, AnUnchangedSheetNeedsNoHoldOfTheFile) {
  Game game;
  ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);
  game.shell("cp ZIM.sheet.json painted.json && /usr/bin/python3 -c \"from PIL import Image, ImageDraw; "
             "i = Image.open('ZIM.sheet.png'); ImageDraw.Draw(i).rectangle([30, 20, 34, 24], fill=40); "
             "i.save('painted.png')\"");
  const Bytes before = fixtures::readFile(game.pix());
  struct Case {
    bool readOnly;  // else busy
    std::string sheet;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {true, "work/ZIM.sheet.png", 0, "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n", ""},
      {true, "work/painted.png", 1, "", "amblecraft: " + game.pix() + ": read-only; nothing changed\n"},
      {false, "work/ZIM.sheet.png", 0, "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n", ""},
      {false, "work/painted.png", 1, "",
       "amblecraft: " + game.pix() + ": busy in another copy of the program; nothing changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.readOnly ? "read-only " : "busy ") + c.sheet);
    PosixFileSystem other;
    std::optional<LockAttempt> held;
    if (c.readOnly) {
      fs::permissions(game.pix(), fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    } else {
      held = other.lock(game.pix());
      ASSERT_EQ(held->outcome, LockOutcome::held);
    }
    const CliRun run = game.run({"import", "zim", "--sheet", c.sheet});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    held.reset();
    fs::permissions(game.pix(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    EXPECT_EQ(fixtures::readFile(game.pix()), before);
    EXPECT_FALSE(fs::exists(game.dir / "GAME/DATA/PIXELMAP/ZIM.BAK"));
  }
}

// What the colour match did is said once for the sheet, in the words of the
// import of one picture: the colours no game index holds are counted over
// the whole sheet, a colour painted into two cells once.
TEST(Sheet, TheImportSaysWhatTheColourMatchDidOnceForTheSheet) {
  struct Case {
    std::string edit;  // in the work folder, on ZIM.sheet.png
    std::string out, err;
  };
  const std::string all3 = "ZIM.PIX frame 1 (ZIMWLK01.PIX)\nZIM.PIX frame 2 (ZIMWLK02.PIX)\n"
                           "ZIM.PIX frame 3 (ZIMWLK03.PIX)\n";
  const Case cases[] = {
      // Two colours of no game index, one of them in two cells.
      {"convert ZIM.sheet.png -fill 'rgb(201,31,29)' -draw 'point 12,30' -draw 'point 36,30' "
       "-fill 'rgb(3,200,77)' -draw 'point 60,30' ZIM.sheet.png",
       all3, "amblecraft: work/ZIM.sheet.png: 2 colours not in the game palette, the nearest used\n"},
      // Saved in true colour by ImageMagick, nothing painted.
      {"convert ZIM.sheet.png -type TrueColorAlpha PNG32:ZIM.sheet.png", "",
       "amblecraft: work/ZIM.sheet.png: colours matched to the game palette\n"},
      // Pillow keeps the palette: the indices as they are, nothing to say.
      {"/usr/bin/python3 -c \"from PIL import Image, ImageDraw; i = Image.open('ZIM.sheet.png'); "
       "ImageDraw.Draw(i).rectangle([30, 20, 34, 24], fill=40); i.save('ZIM.sheet.png')\"",
       "ZIM.PIX frame 2 (ZIMWLK02.PIX)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    Game game;
    ASSERT_EQ(game.run({"export", "zim", "--sheet", "--out", "work", "-q"}).status, 0);  // cells of 24 x 48
    game.shell(c.edit);
    const CliRun run = game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out.empty() ? "work/ZIM.sheet.png: no frame changed; " + game.pix() + " left as it is\n"
                                     : c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(game.run({"import", "zim", "--sheet", "work/ZIM.sheet.png", "-q"}).err, "") << "quiet";
  }
}

// The animation read frame by frame by Pillow and ImageMagick: each frame on
// the canvas where its origin puts it, the delays, the loop. argv: the GIF,
// the PIX file, the chunk reader, the first frame, the frames a second, and
// optionally the frames as pictures another reader wrote (GIMP's layers),
// first frame first, checked in place of the GIF's own frames.
constexpr const char* kAnimationCheck = R"PY(
import json, subprocess, sys
from PIL import Image
gif, pix, reader, first, fps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
layers = sys.argv[6:]
frames = [json.loads(l) for l in subprocess.run(["/usr/bin/python3", reader, pix], check=True,
          capture_output=True, text=True).stdout.splitlines()][first - 1:]
image = Image.open(gif)
wrong = []
if image.n_frames != len(frames) or (layers and len(layers) != len(frames)):
    wrong.append("%d frames, %d layers" % (image.n_frames, len(layers)))
if image.info.get("loop") != 0:
    wrong.append("no loop")
left = max(f["x"] for f in frames); top = max(f["y"] for f in frames)
palette = image.getpalette()
for k, f in enumerate(frames):
    image.seek(k)
    if image.info.get("duration") != 10 * (100 // fps):
        wrong.append("frame %d: %s ms" % (k, image.info.get("duration")))
    rgba = (Image.open(layers[k]) if layers else image).convert("RGBA")
    if rgba.size != image.size:
        wrong.append("frame %d: %r" % (k, rgba.size))
        continue
    pixels = bytes.fromhex(f["pixels"])
    x0, y0 = left - f["x"], top - f["y"]
    for y in range(image.height):
        for x in range(image.width):
            inside = x0 <= x < x0 + f["width"] and y0 <= y < y0 + f["height"]
            index = pixels[(y - y0) * f["width"] + x - x0] if inside else 0
            want = (0, 0, 0, 0) if index == 0 else tuple(palette[3 * index:3 * index + 3]) + (255,)
            got = rgba.getpixel((x, y))
            if (got[3] == 0 and want[3] == 0) or got == want:
                continue
            wrong.append("frame %d at %d, %d: %r for %r" % (k, x, y, got, want))
            break
print("ok" if not wrong else "; ".join(wrong[:4]))
)PY";

TEST(Animation, AnAnimationReadsBackFrameByFrameInPillowAndImageMagick) {
  Game game;
  ASSERT_EQ(game.run({"origin", "zim", "3", "2", "40"}).status, 0);  // one frame placed off the middle
  const CliRun run = game.run({"export", "zim", "--animation", "--fps", "4", "--frames", "2-5", "--out", "work"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work/ZIM.anim.gif\n");
  const std::string gif = game.dir / "work/ZIM.anim.gif";
  EXPECT_EQ(outside::runPython(game.dir, kAnimationCheck,
                               "'" + gif + "' '" + game.pix() + "' '" + kChunkReader + "' 2 4"),
            "ok\n");
  // ImageMagick: four frames of the canvas, 25 hundredths each, looping.
  EXPECT_EQ(outside::commandOutput("identify -format '%T %W %H %n\n' '" + gif + "'"),
            "25 34 64 4\n25 34 64 4\n25 34 64 4\n25 34 64 4\n");
  EXPECT_EQ(outside::commandOutput("identify -verbose '" + gif + "' | grep -c 'Iterations: 0'"), "4\n");
  EXPECT_EQ(outside::commandOutput("identify -verbose '" + gif + "' | grep -c 'Dispose: Background'"), "4\n");
  // The default: every frame, 10 a second.
  ASSERT_EQ(game.run({"export", "zim", "--animation", "--out", "work", "-q"}).status, 0);
  EXPECT_EQ(outside::runPython(game.dir, kAnimationCheck,
                               "'" + gif + "' '" + game.pix() + "' '" + kChunkReader + "' 1 10"),
            "ok\n");
  const CliRun bad = game.run({"export", "zim", "--animation", "--fps", "0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "amblecraft: --fps 0: not a number of frames a second from 1 to 100\n");
}

// GIMP in batch mode opens the animation as one layer a frame: each of the
// canvas's size at 0, 0, its delay in its name, "(replace)" (the frame
// before cleared) on every frame after the first; each layer, saved by GIMP,
// holds its frame where its origin puts it.
TEST(Animation, GimpOpensTheAnimationAsOneLayerAFrame) {
  if (std::system("command -v gimp-console >/dev/null 2>&1") != 0) GTEST_SKIP() << "gimp-console is not installed";
  Game game;
  ASSERT_EQ(game.run({"origin", "zim", "3", "2", "40"}).status, 0);  // one frame placed off the middle
  ASSERT_EQ(game.run({"export", "zim", "--animation", "--fps", "4", "--frames", "2-5", "--out", "work", "-q"}).status,
            0);
  // GIMP lists its layers top first: the last frame first.
  const std::string script =
      "(let* ((image (car (file-gif-load RUN-NONINTERACTIVE \"ZIM.anim.gif\" \"ZIM.anim.gif\"))) "
      "(count (car (gimp-image-get-layers image))) (layers (cadr (gimp-image-get-layers image)))) "
      "(gimp-message (string-append \"LAYERS \" (number->string count))) "
      "(let loop ((k 0)) (if (< k count) (let* ((layer (vector-ref layers k)) "
      "(offsets (gimp-drawable-offsets layer))) "
      "(gimp-message (string-append \"LAYER \" (car (gimp-item-get-name layer)) \" | \" "
      "(number->string (car (gimp-drawable-width layer))) \" \" (number->string (car (gimp-drawable-height layer))) "
      "\" \" (number->string (car offsets)) \" \" (number->string (cadr offsets)))) "
      "(file-png-save RUN-NONINTERACTIVE image layer (string-append \"layer\" (number->string (- count k)) \".png\") "
      "\"layer.png\" 0 9 0 0 0 0 0) (loop (+ k 1))))))";
  std::ofstream(game.dir / "work/layers.scm") << script;
  const std::string out = outside::commandOutput(
      "cd '" + game.dir / "work" + "' && GIMP2_DIRECTORY=\"$PWD/gimp-profile\" gimp-console -i -n -d -f "
      "-b \"$(cat layers.scm)\" -b '(gimp-quit 0)' 2>&1 | grep -o 'LAYER.*' || true");
  EXPECT_EQ(out,
            "LAYERS 4\n"
            "LAYER Frame 4 (250ms) (replace) | 34 64 0 0\n"
            "LAYER Frame 3 (250ms) (replace) | 34 64 0 0\n"
            "LAYER Frame 2 (250ms) (replace) | 34 64 0 0\n"
            "LAYER Background (250ms) | 34 64 0 0\n");
  const std::string work = game.dir / "work/";
  EXPECT_EQ(outside::runPython(game.dir, kAnimationCheck,
                               "'" + work + "ZIM.anim.gif' '" + game.pix() + "' '" + kChunkReader + "' 2 4 '" + work +
                                   "layer1.png' '" + work + "layer2.png' '" + work + "layer3.png' '" + work +
                                   "layer4.png'"),
            "ok\n");
}

}  // namespace
}  // namespace amble::testing
