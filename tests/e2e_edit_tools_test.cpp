// Frames edited with the tools modders use, each with its default options,
// and imported again by the real program: the frame in the PIX file must be
// the edited picture's colours in game palette indices, as an independent
// mapping with Pillow (tests/tools/game_indices.py) works them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cli_frames.h"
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

// The demo game in dir/GAME with PED_INFO.CFG naming it, and in dir/work
// the exported frame 2 of ZIM.PIX as ZIMWLK02.BMP (also kept as palette.bmp,
// whose colour table is the game palette) and as the GIF the command line
// writes with the game palette kept (good.gif).
struct EditGame : CliGame {
  EditGame() {
    fs::create_directory(dir / "work");
    EXPECT_EQ(run({"export", "zim", "2", "--out", "work", "-q"}).status, 0);
    EXPECT_EQ(run({"export", "zim", "2", "--out", "work", "--format", "gif", "-q"}).status, 0);
    fs::copy_file(dir / "work/ZIMWLK02.BMP", dir / "work/palette.bmp");
    fs::copy_file(dir / "work/ZIMWLK02.GIF", dir / "work/good.gif");
    fs::remove(dir / "work/ZIMWLK02.GIF");
    original = frame();
  }
  std::string pix() const { return CliGame::pix("ZIM.PIX"); }

  // Frame 2 of ZIM.PIX as the file holds it now.
  Bytes frame() const {
    PosixFileSystem files;
    const PixFrames all = readPixFrames(files, pix());
    if (all.frames.size() < 2) return {};
    return readFramePixels(files, pix(), all.frames[1]).value();
  }

  // Runs a shell command in dir/work.
  void edit(const std::string& command) const { shellIn("work", command); }

  Bytes original;
};

struct Expected {
  Bytes indices;
  int missing = 0;  // distinct colours the game palette does not hold
};

Expected mapped(const EditGame& game, const std::string& picture, bool keep = false) {
  const std::string out =
      outside::commandOutput("/usr/bin/python3 '" AMBLE_SOURCE_DIR "/tests/tools/game_indices.py' '" +
                             game.dir / "work/palette.bmp" + "' '" + game.dir / ("work/" + picture) + "'" +
                             (keep ? " keep" : ""));
  const auto newline = out.find('\n');
  Expected e;
  e.indices = outside::fromHex(out.substr(0, newline));
  e.missing = std::stoi(out.substr(newline + 1));
  return e;
}

// One edit: a command run in the work folder that leaves `file` there, and
// what the import must say of it.
struct Edit {
  std::string what;
  std::string command;
  std::string file = "ZIMWLK02.GIF";
  bool rebuilt = true;     // the tool rebuilt the colour table: the colours are matched
  bool clear = false;      // the tool made the background transparent
  std::string reference = {};  // the picture the mapping is worked out from; default: `file`
  // The tool erased the square to transparent, or painted it black, and
  // left the rest of the background opaque: all of the frame's background
  // and the square must be index 0, and every colour is one the palette has.
  bool squareIsBackground = false;
};

// Imports the edit with the command line and compares the frame with the
// mapping, pixel by pixel.
void importAndCompare(const Edit& e) {
  SCOPED_TRACE(e.what);
  EditGame game;
  game.edit(e.command);
  const Expected want = mapped(game, e.reference.empty() ? e.file : e.reference);
  ASSERT_EQ(want.indices.size(), game.original.size());
  if (e.squareIsBackground) {
    EXPECT_EQ(want.missing, 0) << "every colour is in the game palette";
    for (std::size_t i = 0; i < want.indices.size(); ++i) {
      const std::size_t x = i % 24, y = i / 24;
      const bool square = x >= 4 && x <= 6 && y >= 5 && y <= 7;
      if (game.original[i] == 0 || square) {
        ASSERT_EQ(want.indices[i], 0) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  if (e.clear) {
    // The test's own premise: the background the tool made transparent is
    // the frame's background, index 0 (but where a square was painted).
    for (std::size_t i = 0; i < want.indices.size(); ++i) {
      const std::size_t x = i % 24, y = i / 24;
      const bool painted = x >= 4 && x <= 6 && y >= 5 && y <= 7;
      if (game.original[i] == 0 && !painted) {
        ASSERT_EQ(want.indices[i], 0) << "pixel " << i;
      }
    }
  }

  const CliRun run = game.run({"import", "zim", "work/" + e.file});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work/" + e.file + "\n");
  const Bytes got = game.frame();
  ASSERT_EQ(got.size(), want.indices.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(int{got[i]}, int{want.indices[i]}) << "pixel (" << i % 24 << ", " << i / 24 << ")";
  }
  std::string note;
  if (want.missing > 0) {
    note = "work/" + e.file + ": " + std::to_string(want.missing) +
           (want.missing == 1 ? " colour" : " colours") + " not in the game palette, the nearest used";
  } else if (e.rebuilt) {
    note = "work/" + e.file + ": colours matched to the game palette";
  }
  EXPECT_EQ(run.err, note.empty() ? "" : "amblecraft: " + note + "\n");
}

// A colour of the game palette (index 40) and one it does not hold.
std::string paletteColour(const EditGame& game) {
  const std::string out = outside::commandOutput(
      "/usr/bin/python3 -c \"from PIL import Image; p = Image.open('" + game.dir / "work/palette.bmp" +
      "').getpalette(); print('rgb(%d,%d,%d)' % tuple(p[120:123]))\"");
  return out.substr(0, out.find('\n'));
}
const char* const kStrangeColour = "rgb(250,3,200)";

// Paints pixels (4, 5) to (6, 7).
std::string square(const std::string& colour) { return "-fill '" + colour + "' -draw 'rectangle 4,5 6,7'"; }

std::string pillow(const std::string& program) { return "/usr/bin/python3 -c \"" + program + "\""; }

// Script-Fu for GIMP's batch mode on the exported BMP, with a profile of its
// own in the work folder (runs side by side share nothing).
std::string gimp(const std::string& steps) {
  return "GIMP2_DIRECTORY=\"$PWD/gimp-profile\" gimp-console -i -n -d -f -b '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"ZIMWLK02.BMP\" "
         "\"ZIMWLK02.BMP\"))) (drawable (car (gimp-image-get-active-drawable image)))) " +
         steps + ")' -b '(gimp-quit 0)' >/dev/null 2>&1";
}
const char* const kGimpClearBlack =
    "(gimp-layer-add-alpha drawable) (gimp-image-select-color image CHANNEL-OP-REPLACE drawable (list 0 0 0)) "
    "(gimp-drawable-edit-clear drawable) ";

// The rows of the table of tools modders use, saving a GIF: which keep the
// palette's order and which rebuild it.
TEST(EditTools, GifsFromEveryToolComeBackInTheGameColours) {
  EditGame probe;
  const std::string colour = paletteColour(probe);
  const std::vector<Edit> edits = {
      {"ImageMagick, no pixel changed", "convert ZIMWLK02.BMP ZIMWLK02.GIF", "ZIMWLK02.GIF", false},
      {"ImageMagick, a square in a palette colour", "convert ZIMWLK02.BMP " + square(colour) + " ZIMWLK02.GIF"},
      {"ImageMagick, a square in a colour not in the palette",
       "convert ZIMWLK02.BMP " + square(kStrangeColour) + " ZIMWLK02.GIF"},
      {"GraphicsMagick, a square in a palette colour", "gm convert ZIMWLK02.BMP " + square(colour) + " ZIMWLK02.GIF"},
      {"Pillow, saved as it is", pillow("from PIL import Image; Image.open('ZIMWLK02.BMP').save('ZIMWLK02.GIF')")},
      {"Pillow, mirrored and drawn on",
       pillow("from PIL import Image, ImageDraw, ImageOps; i = ImageOps.mirror(Image.open('ZIMWLK02.BMP')); "
              "ImageDraw.Draw(i).rectangle([4, 5, 6, 7], fill=40); i.save('ZIMWLK02.GIF')")},
      {"netpbm", "bmptopnm ZIMWLK02.BMP 2>/dev/null | ppmtogif > ZIMWLK02.GIF 2>/dev/null"},
      {"gifsicle, flipped", "gifsicle --flip-horizontal good.gif > ZIMWLK02.GIF"},
      {"gifsicle -O2", "gifsicle -O2 good.gif > ZIMWLK02.GIF"},
      {"GIMP, the indexed image saved as GIF",
       gimp("(file-gif-save RUN-NONINTERACTIVE image drawable \"ZIMWLK02.GIF\" \"ZIMWLK02.GIF\" 0 0 0 0)"),
       "ZIMWLK02.GIF", false},
  };
  for (const Edit& e : edits) importAndCompare(e);
}

TEST(EditTools, TransparentGifsGiveTheBackgroundIndexZero) {
  const std::vector<Edit> edits = {
      {"ImageMagick -transparent black", "convert ZIMWLK02.BMP -transparent black ZIMWLK02.GIF", "ZIMWLK02.GIF",
       true, true},
      {"Pillow, RGBA with a clear background",
       pillow("from PIL import Image; i = Image.open('ZIMWLK02.BMP'); m = i.point(lambda v: 0 if v == 0 else 255, "
              "'L'); r = i.convert('RGBA'); r.putalpha(m); r.save('ZIMWLK02.GIF')"),
       "ZIMWLK02.GIF", true, true},
      {"GIMP, with alpha", gimp(std::string(kGimpClearBlack) +
                                "(file-gif-save RUN-NONINTERACTIVE image drawable \"ZIMWLK02.GIF\" \"ZIMWLK02.GIF\" "
                                "0 0 0 0)"),
       "ZIMWLK02.GIF", true, true},
  };
  for (const Edit& e : edits) importAndCompare(e);
}

// Index 0 is the background: a few pixels erased to transparent, the rest
// of the background left opaque black (the one black of the palette), in
// ImageMagick, Pillow and GIMP, and as a hand-made GIF with a local table;
// and black painted on the exported PNG, whose index 0 is transparent.
TEST(EditTools, ErasedPixelsAndPaintedBlackAreTheBackground) {
  const std::vector<Edit> edits = {
      {"ImageMagick, -alpha transparent on a region",
       "convert ZIMWLK02.BMP -alpha set -region 3x3+4+5 -alpha transparent +region ZIMWLK02.PNG", "ZIMWLK02.PNG"},
      {"Pillow, RGBA with pixels cleared",
       pillow("from PIL import Image, ImageDraw; r = Image.open('ZIMWLK02.BMP').convert('RGBA'); "
              "ImageDraw.Draw(r).rectangle([4, 5, 6, 7], fill=(0, 0, 0, 0)); r.save('ZIMWLK02.PNG')"),
       "ZIMWLK02.PNG"},
      {"GIMP, Add Alpha and Clear",
       gimp("(gimp-layer-add-alpha drawable) (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 4 5 3 3) "
            "(gimp-drawable-edit-clear drawable) "
            "(file-png-save-defaults RUN-NONINTERACTIVE image drawable \"ZIMWLK02.PNG\" \"ZIMWLK02.PNG\")"),
       "ZIMWLK02.PNG"},
      {"a GIF89a with a local table and a transparent index",
       pillow("from PIL import Image, ImageDraw; r = Image.open('ZIMWLK02.BMP').convert('RGBA'); "
              "ImageDraw.Draw(r).rectangle([4, 5, 6, 7], fill=(0, 0, 0, 0)); r.save('erased.png')") +
           " && /usr/bin/python3 '" AMBLE_SOURCE_DIR "/tests/tools/local_table_gif.py' erased.png ZIMWLK02.GIF",
       "ZIMWLK02.GIF"},
      {"black painted on the exported PNG",
       "cd .. && '" AMBLE_BINARY "' export zim 2 --format png --out work -q && cd work && " +
           pillow("from PIL import Image, ImageDraw; r = Image.open('ZIMWLK02.PNG').convert('RGBA'); "
                  "ImageDraw.Draw(r).rectangle([4, 5, 6, 7], fill=(0, 0, 0, 255)); r.save('ZIMWLK02.PNG')"),
       "ZIMWLK02.PNG"},
  };
  for (Edit e : edits) {
    e.squareIsBackground = true;
    importAndCompare(e);
  }
}

TEST(EditTools, PngsFromEveryToolComeBackInTheGameColours) {
  EditGame probe;
  const std::string colour = paletteColour(probe);
  const std::vector<Edit> edits = {
      {"the program's own PNG",
       "cd .. && '" AMBLE_BINARY "' export zim 2 --format png --out work -q", "ZIMWLK02.PNG", false},
      {"ImageMagick, indexed", "convert ZIMWLK02.BMP " + square(colour) + " PNG8:ZIMWLK02.PNG", "ZIMWLK02.PNG"},
      {"ImageMagick, RGBA with a clear background",
       "convert ZIMWLK02.BMP " + square(kStrangeColour) + " -transparent black PNG32:ZIMWLK02.PNG", "ZIMWLK02.PNG",
       true, true},
      {"ImageMagick, 16 bits a sample", "convert ZIMWLK02.BMP " + square(colour) +
                                            " -depth 16 PNG48:ZIMWLK02.PNG && convert ZIMWLK02.PNG -depth 8 "
                                            "PNG24:reference.png",
       "ZIMWLK02.PNG", true, false, "reference.png"},
      {"ImageMagick, grey with alpha, 16 bits",
       "convert ZIMWLK02.BMP -transparent black -colorspace Gray -define png:color-type=4 -define png:bit-depth=16 "
       "ZIMWLK02.PNG && convert ZIMWLK02.PNG -depth 8 PNG32:reference.png",
       "ZIMWLK02.PNG", true, true, "reference.png"},
      {"Pillow, indexed and drawn on",
       pillow("from PIL import Image, ImageDraw; i = Image.open('ZIMWLK02.BMP'); ImageDraw.Draw(i).rectangle([4, 5, "
              "6, 7], fill=40); i.save('ZIMWLK02.PNG')"),
       "ZIMWLK02.PNG", false},
      {"Pillow, RGBA", pillow("from PIL import Image; Image.open('ZIMWLK02.BMP').convert('RGBA').save('ZIMWLK02.PNG')"),
       "ZIMWLK02.PNG"},
      {"Pillow, grey with alpha",
       pillow("from PIL import Image; Image.open('ZIMWLK02.BMP').convert('LA').save('ZIMWLK02.PNG')"), "ZIMWLK02.PNG"},
      {"GIMP, indexed",
       gimp("(file-png-save-defaults RUN-NONINTERACTIVE image drawable \"ZIMWLK02.PNG\" \"ZIMWLK02.PNG\")"),
       "ZIMWLK02.PNG", false},
      {"GIMP, RGBA with a clear background",
       gimp("(gimp-image-convert-rgb image) " + std::string(kGimpClearBlack) +
            "(file-png-save-defaults RUN-NONINTERACTIVE image drawable \"ZIMWLK02.PNG\" \"ZIMWLK02.PNG\")"),
       "ZIMWLK02.PNG", true, true},
  };
  for (const Edit& e : edits) importAndCompare(e);
}

// The test's premise: ImageMagick saved the BMP run-length encoded.
const char* const kIsRle = " && test $(identify -format %C ZIMWLK02.BMP) = RLE";

// The exported BMP edited in place: saved again as an 8-bit BMP (the palette
// kept or not), or as true colour.
TEST(EditTools, BmpsComeBackInTheGameColours) {
  EditGame probe;
  const std::string colour = paletteColour(probe);
  const std::vector<Edit> edits = {
      {"the exported BMP as it is", "true", "ZIMWLK02.BMP", false},
      {"Pillow, drawn on and saved", pillow("from PIL import Image, ImageDraw; i = Image.open('ZIMWLK02.BMP'); "
                                            "ImageDraw.Draw(i).rectangle([4, 5, 6, 7], fill=40); i.save('ZIMWLK02.BMP')"),
       "ZIMWLK02.BMP", false},
      {"ImageMagick, 8 bits, the palette rebuilt",
       "convert ZIMWLK02.BMP " + square(colour) + " -type Palette -compress None BMP3:ZIMWLK02.BMP", "ZIMWLK02.BMP"},
      {"ImageMagick, 24 bits", "convert ZIMWLK02.BMP " + square(kStrangeColour) + " -type TrueColor BMP3:ZIMWLK02.BMP",
       "ZIMWLK02.BMP"},
      {"ImageMagick, 32 bits with alpha",
       "convert ZIMWLK02.BMP -transparent black ZIMWLK02.PNG && convert ZIMWLK02.PNG -define bmp:format=bmp4 "
       "BMP:ZIMWLK02.BMP",
       "ZIMWLK02.BMP", true, true, "ZIMWLK02.PNG"},
      {"ImageMagick, flipped in place (RLE8)", "convert ZIMWLK02.BMP -flip ZIMWLK02.BMP" + std::string(kIsRle),
       "ZIMWLK02.BMP", false},
      {"ImageMagick, rotated in place (RLE8)", "convert ZIMWLK02.BMP -rotate 180 ZIMWLK02.BMP" + std::string(kIsRle),
       "ZIMWLK02.BMP", false},
      {"Pillow, 32 bits", pillow("from PIL import Image; Image.open('ZIMWLK02.BMP').convert('RGBA').save('ZIMWLK02.BMP')"),
       "ZIMWLK02.BMP"},
  };
  for (const Edit& e : edits) importAndCompare(e);
}

// An animated GIF, from ImageMagick and from Pillow, is no one picture: the
// import refuses it and touches nothing (no backup either).
TEST(EditTools, AnAnimatedGifIsRefusedAndNothingChanges) {
  const std::vector<std::pair<std::string, int>> animations = {
      {"convert -delay 10 ZIMWLK02.BMP \\( ZIMWLK02.BMP -flip \\) -loop 0 ZIMWLK02.GIF", 2},
      {pillow("from PIL import Image, ImageOps; i = Image.open('ZIMWLK02.BMP'); "
              "i.save('ZIMWLK02.GIF', save_all=True, append_images=[ImageOps.flip(i), ImageOps.mirror(i)], "
              "duration=100, loop=0)"),
       3},
  };
  for (const auto& [command, images] : animations) {
    SCOPED_TRACE(command);
    EditGame game;
    game.edit(command);
    const Bytes before = fixtures::readFile(game.pix());
    const CliRun run = game.run({"import", "zim", "work/ZIMWLK02.GIF"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "amblecraft: work/ZIMWLK02.GIF holds " + std::to_string(images) +
                           " images; a frame takes one picture: use --sheet\n");
    EXPECT_EQ(fixtures::readFile(game.pix()), before);
    EXPECT_FALSE(fs::exists(game.dir / "GAME/DATA/PIXELMAP/ZIM.BAK"));
  }
}

// With AMBLECRAFT_KEEP_INDICES=1, or --keep-indices, a GIF's indices go in as
// they are, whatever its colour table says; a true-colour PNG is matched
// all the same.
TEST(EditTools, KeepIndicesTakesTheFilesIndices) {
  for (const bool byVariable : {false, true}) {
    EditGame game;
    game.edit("convert ZIMWLK02.BMP -transparent black ZIMWLK02.GIF");
    const Expected kept = mapped(game, "ZIMWLK02.GIF", true);
    ASSERT_NE(kept.indices, game.original) << "ImageMagick kept the palette: the test shows nothing";
    const CliRun run = byVariable ? runCli(game.dir.path(),
                                           {"AMBLECRAFT_KEEP_INDICES=1", AMBLE_BINARY, "import", "zim", "work/ZIMWLK02.GIF"},
                                           "/usr/bin/env")
                                  : game.run({"import", "zim", "work/ZIMWLK02.GIF", "--keep-indices"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(game.frame(), kept.indices);
  }
  EditGame game;
  game.edit("convert ZIMWLK02.BMP PNG32:ZIMWLK02.PNG");
  const CliRun run = game.run({"import", "zim", "work/ZIMWLK02.PNG", "--keep-indices"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(game.frame(), game.original);

  const CliRun wrong = runCli(game.dir.path(), {"AMBLECRAFT_KEEP_INDICES=yes", AMBLE_BINARY, "list"}, "/usr/bin/env");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "amblecraft: AMBLECRAFT_KEEP_INDICES=yes is not one of 0, 1\n");
}

// The exported PNG as outside readers see it: the frame's indices, the whole
// game palette, index 0 transparent unless --opaque.
TEST(EditTools, ExportedPngsReadBackWithTheirIndicesPaletteAndTransparency) {
  for (const bool opaque : {false, true}) {
    EditGame game;
    std::vector<std::string> args = {"export", "zim", "2", "--format", "png", "--out", "work", "-q"};
    if (opaque) args.push_back("--opaque");
    ASSERT_EQ(game.run(args).status, 0);
    const std::string png = game.dir / "work/ZIMWLK02.PNG";
    const outside::PillowImage seen = outside::readWithPillow(png);
    const outside::PillowImage bmp = outside::readWithPillow(game.dir / "work/palette.bmp");
    EXPECT_EQ(seen.mode, "P");
    EXPECT_EQ(seen.indices, game.original);
    EXPECT_EQ(seen.palette, bmp.palette);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(seen.alpha[static_cast<std::size_t>(i)], i == 0 && !opaque ? 0 : 255) << i;
    EXPECT_NE(outside::commandOutput("pngcheck '" + png + "'").find("8-bit palette"), std::string::npos);
    // ImageMagick's pixels: each index's colour, clear where index 0 is.
    const Bytes rgba = outside::fromHex(outside::commandOutput(
        "convert '" + png + "' -depth 8 RGBA:- | /usr/bin/python3 -c 'import sys; print(sys.stdin.buffer.read().hex())'"));
    ASSERT_EQ(rgba.size(), 4 * game.original.size());
    for (std::size_t i = 0; i < game.original.size(); ++i) {
      const std::size_t k = game.original[i];
      const bool clear = k == 0 && !opaque;
      ASSERT_EQ(rgba[4 * i + 3], clear ? 0 : 255) << i;
      if (clear) continue;
      for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(int{rgba[4 * i + c]}, seen.palette[3 * k + c]) << i;
    }
  }
}

// The real program's screen with the two settings: E writes the PNG, I takes
// a GIF whose table ImageMagick rebuilt and says that the colours were
// matched, and without a GIF takes the PNG; with AMBLECRAFT_KEEP_INDICES=1 the
// GIF's indices go in as they are.
TEST(EditTools, TheScreensKeysFollowTheSettings) {
  EditGame game;
  const std::string colour = paletteColour(game);
  game.edit("convert ZIMWLK02.BMP " + square(colour) + " ../ZIMWLK02.GIF");
  const Expected matched = mapped(game, "../ZIMWLK02.GIF");
  const Expected kept = mapped(game, "../ZIMWLK02.GIF", true);
  ASSERT_NE(matched.indices, kept.indices);
  {
    TmuxSession s(game.dir.path(), {}, {"AMBLECRAFT_EXPORT=png"}, "", 80, 25);
    ASSERT_TRUE(s.waitForText("Old Granny")) << s.screen();
    s.press("Right");
    s.press("Down");
    s.type("e");
    ASSERT_TRUE(s.waitForText("Exported To: ZIMWLK02.PNG")) << s.screen();
    EXPECT_EQ(outside::readWithPillow(game.dir / "ZIMWLK02.PNG").indices, game.original);
    EXPECT_FALSE(fs::exists(game.dir / "ZIMWLK02.BMP"));

    s.type("i");
    ASSERT_TRUE(s.waitForText("Imported From ZIMWLK02.GIF (colours matched to the game palette)")) << s.screen();
    EXPECT_EQ(game.frame(), matched.indices);

    fs::remove(game.dir / "ZIMWLK02.GIF");
    s.type("i");
    ASSERT_TRUE(s.waitForText("Imported From ZIMWLK02.PNG")) << s.screen();
    EXPECT_EQ(game.frame(), game.original);
    s.press("Escape");
    s.type("y");
  }
  game.edit("convert ZIMWLK02.BMP " + square(colour) + " ../ZIMWLK02.GIF");
  TmuxSession s(game.dir.path(), {}, {"AMBLECRAFT_KEEP_INDICES=1"}, "", 80, 25);
  ASSERT_TRUE(s.waitForText("Old Granny")) << s.screen();
  s.press("Right");
  s.press("Down");
  s.type("i");
  ASSERT_TRUE(s.waitForText("Imported From ZIMWLK02.GIF")) << s.screen();
  EXPECT_EQ(s.screen().find("matched"), std::string::npos) << s.screen();
  EXPECT_EQ(game.frame(), kept.indices);
}

}  // namespace
}  // namespace amble::testing
