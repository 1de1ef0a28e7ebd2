// The screen's import and export with the game palette: what I and Ctrl-I do
// with a picture whose colour table was rebuilt, made transparent or saved
// as PNG, what they say on the status row, and E writing PNG files when the
// user asks for them. (The real tools' files are imported in
// e2e_edit_tools_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "app/cli_frames.h"
#include "app/commands.h"
#include "convert/png_codec.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "tests/support/gif_files.h"
#include "tests/support/outside_tools.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"
#include "ui/import_screen.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The demo game with frame 2 of ZIM.PIX selected, its palette built as at
// start-up.
struct ScreenRig : testing::MemoryRig {
  ScreenRig() {
    installDemoGame(testing::kRigGameDir);
    buildBmpPalette(program);
    scanPixFiles(program);
    program.state.curPed = 1;
    program.state.curFrame = 2;
    before = disk.bytes(pixPath(program, 1));
  }
  Bytes frame(int number = 2) {
    const PixFrames all = readPixFrames(program.files, pixPath(program, 1));
    return readFramePixels(program.files, pixPath(program, 1), all.frames.at(static_cast<std::size_t>(number - 1))).value();
  }
  std::string import() {
    ScreenImportDisplay display;
    const ImportOutcome outcome = importSelectedFrame(program, display).outcome;
    return statusText(outcome);
  }
  Bytes before;
};

const fixtures::Frame& original() {
  static const fixtures::Frame f = fixtures::demoFrames("ZIM.PIX").at(1);
  return f;
}

// The frame as a paint program that rebuilds the table saves it: the colours
// it uses, in another order, and the pixels as indices into that table.
struct Rebuilt {
  gif::Palette table;
  Bytes pixels;
  std::vector<int> gameIndex;  // the game index of each entry
};

Rebuilt rebuilt(const Bytes& pixels) {
  const fixtures::Palette game = fixtures::demoPalette();
  std::set<int> used(pixels.begin(), pixels.end());
  Rebuilt r;
  r.gameIndex.assign(used.rbegin(), used.rend());
  for (int g : r.gameIndex) {
    const fixtures::Colour& c = game[static_cast<std::size_t>(g)];
    r.table.push_back({c[0], c[1], c[2]});
  }
  // A table of a power of two entries.
  std::size_t size = 2;
  while (size < r.table.size()) size *= 2;
  r.table.resize(size, gif::Rgb{1, 2, 3});
  for (std::uint8_t p : pixels) {
    r.pixels.push_back(static_cast<std::uint8_t>(
        std::find(r.gameIndex.begin(), r.gameIndex.end(), int{p}) - r.gameIndex.begin()));
  }
  return r;
}

Bytes gifFile(const gif::Palette& table, const Bytes& pixels, int transparent = -1) {
  gif::Picture p;
  p.width = original().width;
  p.height = original().height;
  p.global = table;
  p.images.push_back(gif::image(0, 0, p.width, p.height, pixels));
  if (transparent >= 0) p.extensions.push_back({0, 0xF9, {0x01, 0, 0, static_cast<std::uint8_t>(transparent)}});
  return gif::writeWithGiflib(p);
}

// The frame's colours must be the demo palette's at one index each, or the
// rebuilt file could not say which index is meant.
TEST(ColourImport, TheFrameUsesColoursThePaletteHoldsOnce) {
  const fixtures::Palette game = fixtures::demoPalette();
  for (std::uint8_t p : std::set<std::uint8_t>(original().pixels.begin(), original().pixels.end())) {
    EXPECT_EQ(std::count(game.begin(), game.end(), game[p]), 1) << int{p};
  }
}

TEST(ColourImport, TheScreensImportMatchesTheColoursAndSaysWhatItDid) {
  const Rebuilt edit = rebuilt(original().pixels);
  const std::size_t background = static_cast<std::size_t>(
      std::find(edit.gameIndex.begin(), edit.gameIndex.end(), 0) - edit.gameIndex.begin());
  gif::Palette strange = edit.table;
  strange[1] = gif::Rgb{250, 3, 200};  // entry 1's colour is not in the game palette
  // Index 0 is black in the table; the background moved to another entry that
  // is transparent and black too.
  gif::Palette clear = edit.table;
  const std::uint8_t spare = static_cast<std::uint8_t>(edit.gameIndex.size());
  if (spare >= clear.size()) clear.resize(2 * clear.size(), gif::Rgb{1, 2, 3});
  clear[spare] = gif::Rgb{0, 0, 0};
  Bytes clearPixels = edit.pixels;
  std::replace(clearPixels.begin(), clearPixels.end(), static_cast<std::uint8_t>(background), spare);

  struct Case {
    std::string what;
    Bytes file;
    bool keepIndices;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"the table rebuilt", gifFile(edit.table, edit.pixels), false,
       "Imported From ZIMWLK02.GIF (colours matched to the game palette)"},
      {"a colour not in the palette", gifFile(strange, edit.pixels), false,
       "Imported From ZIMWLK02.GIF (1 colour not in the palette, nearest used)"},
      {"a transparent background", gifFile(clear, clearPixels, spare), false,
       "Imported From ZIMWLK02.GIF (colours matched to the game palette)"},
      {"indices kept on request", gifFile(edit.table, edit.pixels), true, "Imported From ZIMWLK02.GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRig rig;
    rig.program.preferences.keepIndices = c.keepIndices;
    rig.disk.setFile("ZIMWLK02.GIF", c.file);
    EXPECT_EQ(rig.import(), c.status);
    const Bytes got = rig.frame();
    ASSERT_EQ(got.size(), original().pixels.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::uint8_t want = original().pixels[i];
      if (c.keepIndices) {
        ASSERT_EQ(got[i], edit.pixels[i]) << i;
      } else if (c.what == "a colour not in the palette" && edit.pixels[i] == 1) {
        ASSERT_NE(got[i], 0) << i;  // the nearest colour, never the background
      } else {
        ASSERT_EQ(int{got[i]}, int{want}) << i;
      }
    }
    // The other frames are as they were.
    EXPECT_EQ(rig.frame(1), fixtures::demoFrames("ZIM.PIX")[0].pixels);
  }
}

TEST(ColourImport, CtrlISaysWhatItDidWithTheColoursAsIDoes) {
  // Every frame's GIF with a rebuilt table; in frame 2's one colour is not
  // in the game palette.
  ScreenRig rig;
  const std::vector<fixtures::Frame> frames = fixtures::demoFrames("ZIM.PIX");
  for (std::size_t k = 0; k < frames.size(); ++k) {
    Rebuilt edit = rebuilt(frames[k].pixels);
    if (k == 1) edit.table[1] = gif::Rgb{250, 3, 200};
    gif::Picture p;
    p.width = frames[k].width;
    p.height = frames[k].height;
    p.global = edit.table;
    p.images.push_back(gif::image(0, 0, p.width, p.height, edit.pixels));
    rig.disk.setFile(frames[k].name.substr(0, frames[k].name.size() - 4) + ".GIF", gif::writeWithGiflib(p));
  }
  ScreenImportDisplay display;
  EXPECT_EQ(statusText(importEntryFrames(rig.program, display)),
            "Imported From all Old Granny Files (1 colour not in the palette, nearest used).");
}

// A GIF of several images, as an animation or a frame with patches drawn
// over it: the screen holds them composed, which is no one picture, so it
// is refused and the PIX file left as it was.
TEST(ColourImport, AGifOfSeveralImagesIsRefused) {
  const Rebuilt edit = rebuilt(original().pixels);
  gif::Picture p;
  p.width = original().width;
  p.height = original().height;
  p.global = edit.table;
  p.images.push_back(gif::image(0, 0, p.width, p.height, edit.pixels));
  // A 2 x 2 patch at (3, 4) with a table of its own.
  const fixtures::Palette game = fixtures::demoPalette();
  gif::Image patch = gif::image(3, 4, 2, 2, {0, 1, 1, 0});
  patch.local = gif::Palette{{game[5][0], game[5][1], game[5][2]},
                             {game[9][0], game[9][1], game[9][2]},
                             {0, 0, 0},
                             {0, 0, 0}};
  p.images.push_back(patch);
  p.images.push_back(patch);
  ScreenRig rig;
  rig.disk.setFile("ZIMWLK02.GIF", gif::writeWithGiflib(p));
  EXPECT_EQ(rig.import(), "Error: ZIMWLK02.GIF holds 3 images. Frame left unchanged.");
  EXPECT_EQ(rig.disk.bytes(pixPath(rig.program, 1)), rig.before);
}

// A GIF that kept the game palette goes in byte for byte, even with the
// background as its transparent index 0.
TEST(ColourImport, AGifWithTheGamePaletteGoesInAsItIs) {
  const fixtures::Palette game = fixtures::demoPalette();
  gif::Palette table;
  for (const fixtures::Colour& c : game) table.push_back({c[0], c[1], c[2]});
  Bytes pixels = original().pixels;
  pixels[30] = 177;  // (0, 0, 10), as 176 is: an index of a colour held twice is kept
  for (const int transparent : {-1, 0}) {
    ScreenRig rig;
    rig.disk.setFile("ZIMWLK02.GIF", gifFile(table, pixels, transparent));
    EXPECT_EQ(rig.import(), "Imported From ZIMWLK02.GIF");
    EXPECT_EQ(rig.frame(), pixels);
  }
}

TEST(ColourImport, ThePngOfTheFrameIsTakenWhenThereIsNoGif) {
  const Rebuilt edit = rebuilt(original().pixels);
  Image image;
  image.width = original().width;
  image.height = original().height;
  image.indices = edit.pixels;
  for (std::size_t i = 0; i < edit.table.size(); ++i) image.palette[i] = {edit.table[i].r, edit.table[i].g, edit.table[i].b};
  const Bytes png = encodeIndexedPng(image, true).bytes;

  ScreenRig rig;
  rig.disk.setFile("ZIMWLK02.PNG", png);
  EXPECT_EQ(rig.import(), "Imported From ZIMWLK02.PNG (colours matched to the game palette)");
  EXPECT_EQ(rig.frame(), original().pixels);
  // It was shown in the game's colours at the top left of the screen.
  EXPECT_EQ(rig.pc.mode, Mode::graphics);
  EXPECT_EQ(rig.pc.framebuffer[0], original().pixels[0]);
  EXPECT_EQ(rig.pc.framebuffer[kScreenWidth + 5], original().pixels[static_cast<std::size_t>(original().width) + 5]);
  const fixtures::Colour c = fixtures::demoPalette()[40];
  EXPECT_EQ(rig.pc.dac[40], (Rgb6{static_cast<std::uint8_t>(c[0] / 4), static_cast<std::uint8_t>(c[1] / 4),
                                  static_cast<std::uint8_t>(c[2] / 4)}));

  // With both, the GIF; Ctrl-I takes each frame's PNG too.
  ScreenRig both;
  both.disk.setFile("ZIMWLK02.PNG", png);
  both.disk.setFile("ZIMWLK02.GIF", Bytes{'G', 'I', 'F', '8', '9', 'a'});
  EXPECT_EQ(both.import(), "Error: ZIMWLK02.GIF holds invalid or truncated image data. Frame left unchanged.");
  EXPECT_EQ(both.disk.bytes(pixPath(both.program, 1)), both.before);

  ScreenRig all;
  all.disk.setFile("ZIMWLK02.PNG", png);
  ScreenImportDisplay display;
  const EntryImportReport report = importEntryFrames(all.program, display);
  EXPECT_EQ(report.problems, 0);
  EXPECT_EQ(all.frame(), original().pixels);
}

// A PNG that cannot be read whole leaves the frame, and says why in one line.
TEST(ColourImport, ADamagedPngLeavesTheFrameAndSaysWhy) {
  Image image;
  image.width = original().width;
  image.height = original().height;
  image.indices = original().pixels;
  const Bytes png = encodeIndexedPng(image, false).bytes;
  Bytes crc = png;
  crc[50] ^= 0xFF;  // inside the palette chunk's colours
  struct Case {
    std::string what;
    Bytes file;
    std::string status;
  };
  for (const Case& c : {Case{"cut short", Bytes(png.begin(), png.end() - 40),
                             "Error: ZIMWLK02.PNG is damaged (cut short). Frame left unchanged."},
                        Case{"a bad checksum", crc,
                             "Error: ZIMWLK02.PNG is damaged (bad checksum). Frame left unchanged."},
                        Case{"no PNG at all", Bytes{'G', 'I', 'F'},
                             "Error: ZIMWLK02.PNG is Not a PNG file. Frame left unchanged."}}) {
    SCOPED_TRACE(c.what);
    ScreenRig rig;
    rig.disk.setFile("ZIMWLK02.PNG", c.file);
    ScreenImportDisplay display;
    const ImportOutcome outcome = importSelectedFrame(rig.program, display).outcome;
    EXPECT_EQ(statusText(outcome), c.status);
    EXPECT_EQ(beeps(outcome), 1);
    EXPECT_EQ(rig.frame(), original().pixels);
  }
}

// Every status line of an import fits the row's 80 columns; a long reason is
// cut short.
TEST(ColourImport, StatusLinesFitTheRow) {
  ImportOutcome o;
  o.gifFound = true;
  o.clean = true;
  o.gifFile = "ABCDEFGH.PNG";
  o.colours = MatchOutcome::matched;
  o.approximated = 255;
  EXPECT_EQ(statusText(o), "Imported From ABCDEFGH.PNG (255 colours not in the palette, nearest used)");
  o.noGamePalette = true;
  o.colours = MatchOutcome::keptIndices;
  EXPECT_EQ(statusText(o), "Imported From ABCDEFGH.PNG (no game palette: indices kept)");
  o.clean = false;
  o.problem = ImportProblem::damaged;
  o.detail = std::string(100, 'x');
  const std::string damaged = statusText(o);
  EXPECT_EQ(damaged.size(), 80u);
  EXPECT_EQ(damaged.substr(0, 35), "Error: ABCDEFGH.PNG is damaged (xxx");
  EXPECT_EQ(damaged.substr(damaged.size() - 29), "xx...). Frame left unchanged.");
  o.problem = ImportProblem::noGamePalette;
  EXPECT_LE(statusText(o).size(), 80u);
}

// AMBLECRAFT_EXPORT=png: E and Ctrl-E write PNG files, as outside readers
// see them the frame's indices with the whole game palette, 0 transparent.
TEST(ColourImport, ExportWritesPngsWhenAsked) {
  ScreenRig rig;
  rig.program.preferences.exportPng = true;
  const FrameExportReport one = exportSelectedFrame(rig.program);
  EXPECT_EQ(statusText(one), "Exported To: ZIMWLK02.PNG");
  EXPECT_FALSE(rig.disk.has("ZIMWLK02.BMP"));
  testing::TempDir dir;
  std::ofstream(dir / "f.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(rig.disk.bytes("ZIMWLK02.PNG").data()),
             static_cast<std::streamsize>(rig.disk.bytes("ZIMWLK02.PNG").size()));
  const testing::outside::PillowImage seen = testing::outside::readWithPillow(dir / "f.png");
  EXPECT_EQ(seen.mode, "P");
  EXPECT_EQ(seen.indices, original().pixels);
  ASSERT_EQ(seen.palette.size(), 768u);
  const fixtures::Palette game = fixtures::demoPalette();
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(seen.palette[3 * i + k], game[i][k]) << i;
    ASSERT_EQ(seen.alpha[i], i == 0 ? 0 : 255) << i;
  }

  const EntryExportReport all = exportEntryFrames(rig.program);
  EXPECT_EQ(all.failures, 0);
  for (const fixtures::Frame& f : fixtures::demoFrames("ZIM.PIX")) {
    EXPECT_TRUE(rig.disk.has(f.name.substr(0, 8) + ".PNG")) << f.name;
  }
}

TEST(Preferences, ReadFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    bool keepIndices;
    bool exportPng;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, false, false, ""},
      {{{"AMBLECRAFT_KEEP_INDICES", "1"}, {"AMBLECRAFT_EXPORT", "PNG"}}, true, true, ""},
      {{{"AMBLECRAFT_KEEP_INDICES", "0"}, {"AMBLECRAFT_EXPORT", "bmp"}}, false, false, ""},
      {{{"AMBLECRAFT_KEEP_INDICES", ""}, {"AMBLECRAFT_EXPORT", ""}}, false, false, ""},
      {{{"AMBLECRAFT_KEEP_INDICES", "yes"}}, false, false, "AMBLECRAFT_KEEP_INDICES=yes is not one of 0, 1"},
      {{{"AMBLECRAFT_EXPORT", "gif"}}, false, false, "AMBLECRAFT_EXPORT=gif is not one of bmp, png"},
  };
  for (const Case& c : cases) {
    const PreferencesOrError read = readPreferences([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(read.preferences.keepIndices, c.keepIndices) << c.error;
    EXPECT_EQ(read.preferences.exportPng, c.exportPng) << c.error;
    EXPECT_EQ(read.error, c.error);
  }
}

}  // namespace
}  // namespace amble
