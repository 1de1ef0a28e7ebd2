#include "convert/colour_match.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/picture_formats.h"
#include "convert/png_codec.h"
#include "tests/support/outside_tools.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace outside;
using Bytes = std::vector<std::uint8_t>;

// A palette laid out as games lay theirs out: 16 ramps of 16 shades from
// 6-bit DAC values, so every ramp starts with black and some shades repeat.
GamePalette rampPalette() {
  GamePalette p;
  for (int i = 0; i < 256; ++i) {
    const int ramp = i / 16, shade = i % 16;
    const auto dac = [&](int full) { return dacTo8(static_cast<std::uint8_t>(full * shade / 15)); };
    p[static_cast<std::size_t>(i)] = Rgb8{dac((ramp & 1) ? 63 : 21 + ramp), dac((ramp & 2) ? 63 : 10 + ramp * 2),
                                          dac((ramp & 4) ? 63 : ramp * 3)};
  }
  return p;
}

DecodedImage indexedRow(const std::vector<Rgb8>& table, const Bytes& indices, int clear = -1) {
  Image image;
  image.width = static_cast<int>(indices.size());
  image.height = 1;
  image.indices = indices;
  image.colours = static_cast<int>(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) image.palette[i] = table[i];
  image.transparent = clear;
  return decodedIndexed(image);
}

DecodedImage rgbaRow(const std::vector<std::array<std::uint8_t, 4>>& pixels) {
  DecodedImage d;
  d.kind = DecodedImage::Kind::trueColour;
  d.image.width = static_cast<int>(pixels.size());
  d.image.height = 1;
  for (const auto& p : pixels) d.rgba.insert(d.rgba.end(), p.begin(), p.end());
  return d;
}

// ---------------------------------------------------------------------------
// The rules, one small picture each.

TEST(ColourMatch, TheRulesOnSmallPictures) {
  // Entries all differ except: 200 repeats 10, and 0 is black, which 16
  // repeats; (1, 1, 1) is in no entry and nearest to black.
  GamePalette game = distinctPalette();
  game[200] = game[10];
  game[0] = game[16] = Rgb8{0, 0, 0};
  game[1] = Rgb8{0, 0, 64};
  const Rgb8 off{1, 1, 1}, red{255, 0, 0}, redish{250, 3, 2};
  game[77] = red;
  ASSERT_EQ(game[10], (Rgb8{70, 245, 10}));
  auto entries = [&](std::initializer_list<int> list) {
    std::vector<Rgb8> table;
    for (int i : list) table.push_back(game[static_cast<std::size_t>(i)]);
    return table;
  };
  std::vector<Rgb8> kept(game.begin(), game.end());
  std::vector<Rgb8> keptButBlack5 = kept;
  keptButBlack5[5] = Rgb8{0, 0, 0};

  struct Case {
    const char* what;
    DecodedImage image;
    MatchOutcome outcome;
    Bytes indices;
    int approximated, clearPixels;
  };
  const Case cases[] = {
      {"the game's table", indexedRow(kept, {0, 5, 200, 10, 255}), MatchOutcome::unchanged, {0, 5, 200, 10, 255}, 0, 0},
      {"the game's table, index 0 clear", indexedRow(kept, {0, 5, 0}, 0), MatchOutcome::unchanged, {0, 5, 0}, 0, 0},
      {"a rebuilt table", indexedRow(entries({5, 3, 0}), {0, 1, 2, 1}), MatchOutcome::matched, {5, 3, 0, 3}, 0, 0},
      {"a colour held twice: the file's index kept", indexedRow(kept, {200, 10, 3}), MatchOutcome::unchanged,
       {200, 10, 3}, 0, 0},
      {"a colour held twice: else the lowest", indexedRow(entries({3, 200, 16}), {0, 1, 2}), MatchOutcome::matched,
       {3, 10, 0}, 0, 0},
      {"the transparent index becomes 0", indexedRow(kept, {42, 5, 42, 0}, 42), MatchOutcome::matched, {0, 5, 0, 0},
       0, 2},
      {"with clear pixels, black is not looked up at 0", indexedRow(keptButBlack5, {42, 5, 0}, 42),
       MatchOutcome::matched, {0, 16, 0}, 0, 1},
      {"colours not in the palette, counted once each", indexedRow({off, redish, off}, {0, 1, 2, 1}),
       MatchOutcome::matched, {16, 77, 16, 77}, 2, 0},
      {"an unused transparent index changes nothing", indexedRow(kept, {5, 6}, 42), MatchOutcome::unchanged, {5, 6},
       0, 0},
      {"true colour", rgbaRow({{0, 0, 0, 255}, {255, 0, 0, 255}, {1, 1, 1, 200}, {70, 245, 10, 128}}),
       MatchOutcome::matched, {0, 77, 16, 10}, 1, 0},
      {"true colour with clear pixels", rgbaRow({{0, 0, 0, 255}, {9, 9, 9, 127}, {0, 0, 0, 0}}),
       MatchOutcome::matched, {16, 0, 0}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MatchedImage m = matchToPalette(c.image, game, MatchMode::matchColours);
    EXPECT_EQ(m.outcome, c.outcome);
    EXPECT_EQ(m.indices, c.indices);
    EXPECT_EQ(m.approximated, c.approximated);
    EXPECT_EQ(m.clearPixels, c.clearPixels);
  }

  // Index 0 alone holds a colour and the picture has clear pixels: the
  // opaque pixel of that colour is background too, and it is in the palette.
  GamePalette lonely = game;
  lonely[16] = Rgb8{0, 0, 8};
  const MatchedImage m = matchToPalette(rgbaRow({{0, 0, 0, 255}, {0, 0, 0, 0}}), lonely, MatchMode::matchColours);
  EXPECT_EQ(m.indices, (Bytes{0, 0}));
  EXPECT_EQ(m.approximated, 0);
}

TEST(ColourMatch, KeepIndicesTakesAnIndexedFileAsItIs) {
  const GamePalette game = distinctPalette();
  const DecodedImage rebuilt = indexedRow({Rgb8{1, 2, 3}, Rgb8{4, 5, 6}}, {1, 0, 1, 7}, 1);
  const MatchedImage m = matchToPalette(rebuilt, game, MatchMode::keepIndices);
  EXPECT_EQ(m.outcome, MatchOutcome::keptIndices);
  EXPECT_EQ(m.indices, (Bytes{1, 0, 1, 7}));
  // True colour has no indices to keep.
  const DecodedImage rgba = rgbaRow({{game[9].r, game[9].g, game[9].b, 255}});
  EXPECT_EQ(matchToPalette(rgba, game, MatchMode::keepIndices).indices, Bytes{9});
}

TEST(ColourMatch, PaletteFromTheBmpColourTable) {
  const Bytes table = {3, 2, 1, 0, 30, 20, 10, 0, 99};
  const GamePalette p = paletteFromBmpTable(table);
  EXPECT_EQ(p[0], (Rgb8{1, 2, 3}));
  EXPECT_EQ(p[1], (Rgb8{10, 20, 30}));
  EXPECT_EQ(p[2], (Rgb8{}));
  EXPECT_EQ(p[255], (Rgb8{}));
}

// ---------------------------------------------------------------------------
// The background rule on every route a picture takes: files written by Pillow
// as GIF, indexed PNG, RGBA PNG, 8-bit BMP and 32-bit BMP, each a row of four
// pixels: a palette colour, black or another palette colour, a clear pixel
// or a third palette colour, and a fourth palette colour. The files' tables
// are rebuilt (black at their index 1), so every colour is looked up.

// argv: folder. Writes <route>-<clear>-<black>.<ext> for every route, in the
// colours of folder/game.act.
constexpr const char* kBackgroundPictures = R"PY(
import sys
from PIL import Image
folder = sys.argv[1]
raw = open(folder + "/game.act", "rb").read()
game = [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]
for clear in (0, 1):
    for black in (0, 1):
        name = "%d-%d" % (clear, black)
        table = [game[40], (0, 0, 0), game[41], game[42], game[43], (255, 0, 255)]
        row = [0, 1 if black else 2, 5 if clear else 3, 4]
        p = Image.new("P", (4, 1))
        p.putpalette([v for c in table for v in c])
        p.putdata(row)
        extra = {"transparency": 5} if clear else {}
        p.save(folder + "/gif-" + name + ".gif", optimize=False, **extra)
        p.save(folder + "/png8-" + name + ".png", optimize=False, **extra)
        rgba = Image.new("RGBA", (4, 1))
        rgba.putdata([table[i] + ((0,) if clear and i == 5 else (255,)) for i in row])
        rgba.save(folder + "/png32-" + name + ".png")
        rgba.save(folder + "/bmp32-" + name + ".bmp")
        if not clear:
            p.save(folder + "/bmp8-" + name + ".bmp")
)PY";

TEST(ColourMatch, IndexZeroIsTheBackgroundOnEveryRoute) {
  TempDir dir;
  for (const bool otherBlack : {false, true}) {
    GamePalette game = distinctPalette();
    game[0] = Rgb8{0, 0, 0};
    game[16] = otherBlack ? Rgb8{0, 0, 0} : Rgb8{0, 0, 8};
    Bytes act;
    for (const Rgb8& c : game) act.insert(act.end(), {c.r, c.g, c.b});
    ASSERT_TRUE(fixtures::writeFile(dir / "game.act", act));
    runPython(dir, kBackgroundPictures, "'" + dir.path() + "'");
    for (const char* route : {"gif", "png8", "png32", "bmp8", "bmp32"}) {
      for (const bool clear : {false, true}) {
        for (const bool black : {false, true}) {
          if (clear && std::string(route) == "bmp8") continue;  // an 8-bit BMP has no transparency
          const std::string name = std::string(route) + "-" + (clear ? "1" : "0") + "-" + (black ? "1" : "0") +
                                   (route[0] == 'g' ? ".gif" : route[0] == 'p' ? ".png" : ".bmp");
          SCOPED_TRACE(name + (otherBlack ? ", black also at 16" : ", black only at 0"));
          const Bytes bytes = fixtures::readFile(dir / name);
          std::vector<std::uint8_t> screen(kGifScreenBytes);
          const PictureRead read = readPicture(bytes, pictureFormatFor(name, bytes), GifScreen(screen.data(), kGifScreenBytes));
          ASSERT_EQ(read.result, PictureResult::decoded);
          const MatchedImage m = matchToPalette(read.image, game, MatchMode::matchColours);
          // Black is the outline colour 16 where the palette has it and the
          // clear pixel says where the background is; else the background.
          const std::uint8_t drawn = black ? (otherBlack && clear ? 16 : 0) : 41;
          EXPECT_EQ(m.indices, (Bytes{40, drawn, static_cast<std::uint8_t>(clear ? 0 : 42), 43}));
          EXPECT_EQ(m.approximated, 0) << "black is in the palette";
          EXPECT_EQ(m.clearPixels, clear ? 1 : 0);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Frames edited with outside tools, matched pixel by pixel against the same
// rules carried out in Python on what Pillow reads from the file.

// argv: folder, file names...; the game palette is folder/game.act. Prints
// for each file: "<name> <outcome> <approximated> <indices hex>".
constexpr const char* kIndependentMatch = R"PY(
import sys
from PIL import Image
folder = sys.argv[1]
raw = open(folder + "/game.act", "rb").read()
game = [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]
def distance(a, b):
    reds = a[0] + b[0]
    return (1024 + reds) * (a[0] - b[0]) ** 2 + 2048 * (a[1] - b[1]) ** 2 + (1534 - reds) * (a[2] - b[2]) ** 2
def match(path):
    with Image.open(path) as im:
        im.load()
        rgba = list(im.convert("RGBA").getdata())
        own = list(im.getdata()) if im.mode == "P" else None
    clear = [p[3] < 128 for p in rgba]
    if own is not None and all((own[k] == 0) if clear[k] else rgba[k][:3] == game[own[k]] for k in range(len(rgba))):
        return "unchanged", 0, own
    lowest = {}
    for i in range(1, 256):
        lowest.setdefault(game[i], i)
    approximated = set()
    out = []
    for k, p in enumerate(rgba):
        c = p[:3]
        if clear[k]:
            out.append(0)
        elif own is not None and game[own[k]] == c:
            out.append(own[k])
        elif c == game[0]:
            out.append(lowest[c] if any(clear) and c in lowest else 0)
        elif c in lowest:
            out.append(lowest[c])
        else:
            approximated.add(c)
            out.append(min(range(1, 256), key=lambda i: (distance(c, game[i]), i)))
    return "matched", len(approximated), out
for name in sys.argv[2:]:
    outcome, approximated, indices = match(folder + "/" + name)
    print(name, outcome, approximated, bytes(indices).hex())
)PY";

// The edits, made on folder/frame.png (the exported frame) by Pillow and
// ImageMagick, as modders make them.
constexpr const char* kEdits = R"PY(
import subprocess, sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
frame = folder + "/frame.png"
def magick(*args):
    subprocess.run(["/usr/bin/convert", frame] + list(args), check=True)
# A square painted in a palette colour, and one in a colour the palette lacks.
magick("-fill", "rgb(85,170,255)", "-draw", "rectangle 3,3,5,5", "PNG8:" + folder + "/magick_square.png")
magick("-fill", "rgb(200,100,7)", "-draw", "rectangle 20,2,29,9", "PNG8:" + folder + "/magick_off_palette.png")
magick("-fill", "rgb(85,170,255)", "-draw", "rectangle 3,3,5,5", "PNG32:" + folder + "/magick_rgba.png")
magick("-transparent", "rgb(0,0,0)", "PNG8:" + folder + "/magick_transparent.png")
with Image.open(frame) as im:
    im.load()
    im.transpose(Image.Transpose.FLIP_LEFT_RIGHT).save(folder + "/pillow_mirror.png")
    rgb = im.convert("RGB")
    rgb.info.pop("transparency", None)
    ImageDraw.Draw(rgb).line([(0, 0), (40, 30)], fill=(128, 40, 40), width=3)
    rgb.save(folder + "/pillow_rgb.png")
    rgb.quantize(64).save(folder + "/pillow_quantized.png")
    rgba = im.convert("RGBA")
    ImageDraw.Draw(rgba).rectangle([10, 10, 16, 14], fill=(9, 200, 9, 100))
    ImageDraw.Draw(rgba).rectangle([30, 2, 34, 6], fill=(240, 240, 0, 255))
    rgba.save(folder + "/pillow_rgba.png")
)PY";

TEST(ColourMatch, EditedFramesMatchAnIndependentMappingPixelByPixel) {
  const GamePalette game = rampPalette();
  TempDir dir;
  Bytes act;
  for (const Rgb8& c : game) act.insert(act.end(), {c.r, c.g, c.b});
  ASSERT_TRUE(fixtures::writeFile(dir / "game.act", act));
  // The exported frame: background 0 around a figure of several ramps.
  Image frame;
  frame.width = 45;
  frame.height = 33;
  frame.palette = game;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const bool figure = (x - 22) * (x - 22) / 2 + (y - 16) * (y - 16) < 180;
      frame.indices.push_back(static_cast<std::uint8_t>(figure ? 16 * ((x / 6) % 16) + 1 + (x + y) % 15 : 0));
    }
  }
  ASSERT_TRUE(fixtures::writeFile(dir / "frame.png", encodeIndexedPng(frame, false).bytes));
  runPython(dir, kEdits, "'" + dir.path() + "'");

  const std::vector<std::string> files = {"frame.png",          "magick_square.png", "magick_off_palette.png",
                                          "magick_rgba.png",    "magick_transparent.png", "pillow_mirror.png",
                                          "pillow_rgb.png",     "pillow_quantized.png", "pillow_rgba.png"};
  std::string names;
  for (const std::string& f : files) names += " '" + f + "'";
  std::istringstream expected(runPython(dir, kIndependentMatch, "'" + dir.path() + "'" + names));
  int approximatedSomewhere = 0, matchedFiles = 0;
  for (std::string name, outcome, hex; expected >> name >> outcome;) {
    int approximated = 0;
    expected >> approximated >> hex;
    SCOPED_TRACE(name);
    const DecodedPng png = decodePng(fixtures::readFile(dir / name));
    ASSERT_EQ(png.result, PngResult::decoded);
    const MatchedImage m = matchToPalette(png.image, game, MatchMode::matchColours);
    EXPECT_EQ(m.outcome == MatchOutcome::unchanged ? "unchanged" : "matched", outcome);
    EXPECT_EQ(m.approximated, approximated);
    const Bytes want = fromHex(hex);
    ASSERT_EQ(m.indices.size(), want.size());
    int wrong = 0, first = -1;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (m.indices[i] != want[i] && wrong++ == 0) first = static_cast<int>(i);
    }
    EXPECT_EQ(wrong, 0) << "first at x " << first % png.width << " y " << first / png.width;
    approximatedSomewhere += approximated > 0;
    matchedFiles += outcome == "matched";
  }
  // The edits do what they are meant to: most rebuild the table, several
  // bring colours the palette lacks.
  EXPECT_GE(matchedFiles, 6);
  EXPECT_GE(approximatedSomewhere, 3);
}

}  // namespace
}  // namespace amble::testing
