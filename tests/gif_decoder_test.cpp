/*
 * Checks the GIF decoder against giflib's own decoding, against hand-built streams whose pixels
 * are known, and through the import on a simulated PC. Pictures are described as data, encoded to
 * bytes, and handed to decodeBytes, which decodes them onto a window filled beforehand with one
 * chosen byte. That fill is what tells untouched memory from background and from drawn pixels.
 * expectSameAsGiflib compares the screen, the size and the resulting DAC with the reference, while
 * the tests of malformed files check the result code and how much was drawn before the fault. The
 * last tests go through PcRig, so that the mode switch, the DAC loading and the printed messages
 * are covered as well.
 */
#include "convert/gif_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "convert/gif_import.h"
#include "app/commands.h"
#include "app/main_loop.h"
#include "peds/scan.h"
#include "ui/import_screen.h"
#include "tests/support/gif_files.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using gif::Bytes;
using gif::Image;
using gif::image;
using gif::Palette;
using gif::Picture;

// Keeps what the decoder reported together with the window it drew on. at() does no range check,
// so x and y must lie inside the window.
struct Decoded {
  GifDecode info;
  std::vector<std::uint8_t> screen;
  GifResult result() const { return info.result; }
  std::uint8_t at(int x, int y) const { return screen[static_cast<std::size_t>(y * kGifScreenWidth + x)]; }
};

// Decodes onto a screen whose every byte holds `before`.
Decoded decodeBytes(const Bytes& bytes, std::uint8_t before = 0) {
  // The window must have its full size before decodeGif runs, because GifScreen is given a bare
  // pointer into this vector. That GifScreen is a temporary and is gone before d is returned.
  Decoded d{{}, std::vector<std::uint8_t>(kGifScreenBytes, before)};
  d.info = decodeGif(bytes, GifScreen(d.screen.data(), kGifScreenBytes));
  return d;
}

// The DAC as the PC holds it once the colours are loaded after a mode
// switch: 6 bits a component, the default palette where no table reached.
std::array<Rgb6, 256> dacOf(const GifColours& colours) {
  std::array<Rgb6, 256> dac = defaultVgaPalette();
  // Only the loaded entries are replaced. The shift drops the two low bits of each 8-bit
  // component, so 255 becomes 63, 128 becomes 32 and 3 becomes 0.
  for (std::size_t i = 0; i < static_cast<std::size_t>(colours.entries); ++i) {
    dac[i] = Rgb6{static_cast<std::uint8_t>(colours.bytes[3 * i] >> 2),
                  static_cast<std::uint8_t>(colours.bytes[3 * i + 1] >> 2),
                  static_cast<std::uint8_t>(colours.bytes[3 * i + 2] >> 2)};
  }
  return dac;
}

// Decodes with both decoders and compares everything the caller relies on.
void expectSameAsGiflib(const Bytes& bytes) {
  const auto reference = gif::referenceScreen(bytes);
  // Has to come before the first use of reference, which is empty when giflib fails. ASSERT leaves
  // only this helper, so a caller that loops over cases goes on with its next one.
  ASSERT_TRUE(reference) << "giflib refused the file";
  ASSERT_GT(reference->images, 0);
  // Whatever the screen held before, and the unseen rest of the window too.
  const Decoded d = decodeBytes(bytes, 0xC5);
  EXPECT_EQ(d.result(), GifResult::complete);
  EXPECT_TRUE(d.info.drewImage);
  EXPECT_TRUE(d.info.sizeKnown);
  EXPECT_EQ(d.info.width, reference->width);
  EXPECT_EQ(d.info.height, reference->height);
  // Differences are counted and reported once, with the place of the first, as a bad decode could
  // otherwise print up to 64000 failures. In rows of 320 pixels an index of 643 is reported as x
  // 3, y 2.
  int wrong = 0, first = -1;
  for (std::size_t i = 0; i < kFramebufferSize; ++i) {
    if (d.screen[i] != reference->framebuffer[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "first at x " << first % kScreenWidth << " y " << first / kScreenWidth;
  // Comparing whole DACs rather than tables also covers the entries that no table reached, which
  // must keep their default colours.
  const std::array<Rgb6, 256> dac = dacOf(d.info.colours);
  for (int i = 0; i < 256; ++i) {
    const auto k = static_cast<std::size_t>(i);
    EXPECT_EQ(dac[k], reference->dac[k]) << "DAC entry " << i;
  }
  // The size of the last table cannot be read from the DAC contents, so it is compared on its own.
  EXPECT_EQ(d.info.colours.lastEntries, reference->lastTableEntries);
}

// Makes a picture with one image at (5, 3), leaving a margin of 4 columns on its right and 2 rows
// below it: the default 61 x 43 image sits on a 70 x 48 logical screen. The background is the last
// colour of the table.
Picture onePicture(int colours, bool interlaced, int width = 61, int height = 43) {
  Picture p;
  p.width = width + 9;
  p.height = height + 5;
  p.background = colours - 1;
  p.global = gif::greyPalette(colours);
  p.images.push_back(image(5, 3, width, height, gif::photoPixels(width, height, colours), interlaced));
  return p;
}

// Runs an outside program (ImageMagick, gifsicle) on a GIF and returns what it wrote.
Bytes throughTool(const Bytes& input, const std::string& command) {
  testing::TempDir dir;
  {
    // The inner block closes the stream, so that all bytes are in the file before the tool reads
    // it.
    std::ofstream out(dir / "in.gif", std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  std::string line = command;
  // Each search starts again from the front of the line, and IN is replaced before OUT. A command
  // may therefore use these capital letters only as placeholders, and the directory's path must
  // not contain them.
  for (std::size_t at; (at = line.find("IN")) != std::string::npos;) line.replace(at, 2, dir / "in.gif");
  for (std::size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, dir / "out.gif");
  // A tool that is not installed also gives a non-zero status from the shell, so the cases that
  // use one fail here instead of comparing an empty file.
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
  std::ifstream in(dir / "out.gif", std::ios::binary);
  // Stream buffer iterators copy the bytes as they are, without skipping those that look like
  // white space.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------
// Files from real encoders decode exactly as giflib decodes them.

struct EncoderCase {
  // make is called only inside the test's loop, so the encoder runs, and may throw, while the
  // trace with this case's name is active.
  std::string name;
  std::function<Bytes()> make;
};

std::vector<EncoderCase> encoderCases() {
  std::vector<EncoderCase> cases;
  // Minimum code sizes 2 to 8 (giflib derives them from the table size).
  for (int colours : {2, 4, 8, 16, 32, 64, 128, 256}) {
    for (bool interlaced : {false, true}) {
      // Captures by value, because the loop variables are gone by the time make is called.
      cases.push_back({"giflib " + std::to_string(colours) + (interlaced ? " colours interlaced" : " colours"),
                       [=] { return gif::writeWithGiflib(onePicture(colours, interlaced)); }});
    }
  }
  cases.push_back({"giflib global and local tables, several images partly off screen", [] {
                     Picture p;
                     p.width = 400;
                     p.height = 260;
                     p.background = 3;
                     p.global = gif::greyPalette(16);
                     p.images.push_back(image(0, 0, 320, 200, gif::photoPixels(320, 200, 16)));
                     // Covers columns 300 to 339, so only the left 20 of its 40 columns are on the
                     // screen.
                     Image local = image(300, 10, 40, 30, gif::photoPixels(40, 30, 256, 3));
                     local.local = gif::greyPalette(256);
                     p.images.push_back(local);
                     p.images.push_back(image(10, 190, 50, 20, gif::noisePixels(50, 20, 16), true));
                     // Lies wholly outside the 320 x 200 screen. Its table has 4 entries, far
                     // fewer than the 256 of the local table before it, and the image after it
                     // uses the global table again.
                     Image small = image(350, 220, 20, 20, gif::flatPixels(20, 20, 1));
                     small.local = Palette{{255, 128, 3}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
                     p.images.push_back(small);
                     p.images.push_back(image(100, 50, 30, 30, gif::photoPixels(30, 30, 4), true));
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"giflib extensions before, between and after images", [] {
                     Picture p = onePicture(64, false);
                     p.images.push_back(image(20, 20, 10, 10, gif::noisePixels(10, 10, 64)));
                     // The first number is the count of images in front of the block: with two
                     // images here, 0, 1 and 2 place it before, between and after them.
                     p.extensions.push_back({0, 0xF9, {0x01, 0x00, 0x00, 0x05}});
                     p.extensions.push_back({0, 0xFE, Bytes(200, 'c')});
                     p.extensions.push_back({1, 0xFF, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}});
                     p.extensions.push_back({1, 0x01, Bytes(30, 7)});
                     p.extensions.push_back({2, 0xFE, Bytes(3, 'x')});
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"giflib long runs of one colour", [] {
                     Picture p = onePicture(256, false);
                     // In a run of one colour each string can be one pixel longer than the last,
                     // so the 64000 pixels take only some 360 codes and the strings grow to
                     // hundreds of pixels.
                     p.images[0] = image(0, 0, 320, 200, gif::flatPixels(320, 200, 77));
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"giflib noise, clears when the table fills", [] {
                     Picture p = onePicture(256, false);
                     p.images[0] = image(0, 0, 320, 200, gif::noisePixels(320, 200, 256));
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"giflib data in 1-byte sub-blocks", [] {
                     // With a single data byte in each sub-block a length byte stands between any
                     // two data bytes, so a code that spans bytes spans sub-blocks too.
                     return gif::reblock(gif::writeWithGiflib(onePicture(32, true)), 1);
                   }});
  cases.push_back({"giflib data in 7-byte sub-blocks", [] {
                     return gif::reblock(gif::writeWithGiflib(onePicture(256, false, 320, 100)), 7);
                   }});
  // Images of more pixels than the decoder holds at once: drawn a buffer at
  // a time, with strings from before each drawing built from the table.
  cases.push_back({"giflib 400 x 300 photo, partly off screen", [] {
                     Picture p = onePicture(256, false, 400, 300);
                     // Moved to the corner, the image loses 80 columns and 100 rows: of its 120000
                     // pixels 64000 are visible, yet the rest must still be decoded to keep the
                     // code table right.
                     p.images[0].left = p.images[0].top = 0;
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"giflib 330 x 250 long runs, interlaced", [] {
                     Picture p = onePicture(16, true, 330, 250);
                     p.images[0] = image(0, 0, 330, 250, gif::flatPixels(330, 250, 6), true);
                     return gif::writeWithGiflib(p);
                   }});
  cases.push_back({"deferred clear on a full table, 500 x 260", [] {
                     Picture p = onePicture(256, false, 500, 260);
                     p.images[0] = image(0, 0, 500, 260, gif::noisePixels(500, 260, 256));
                     // Once all 4096 codes are in use the table stays as it is and codes stay 12
                     // bits wide until a clear code arrives. Noise fills the table early, so much
                     // of the image is coded in that state. The 8 is the minimum code size for 256
                     // colours.
                     return gif::writeOwn(p, 8, {.clearFirst = true, .deferClear = true});
                   }});
  cases.push_back({"deferred clear, 4 colours, 300 x 400 at (10, 0)", [] {
                     Picture p = onePicture(4, false, 300, 400);
                     // Fits the screen in width, from column 10 to 309, but has 400 rows, so the
                     // lower half falls below the screen.
                     p.images[0] = image(10, 0, 300, 400, gif::photoPixels(300, 400, 4));
                     return gif::writeOwn(p, 2, {.clearFirst = true, .deferClear = true});
                   }});
  // Our own writer, for streams giflib never writes.
  cases.push_back({"deferred clear on a full table", [] {
                     Picture p = onePicture(256, false);
                     p.images[0] = image(0, 0, 320, 200, gif::noisePixels(320, 200, 256));
                     return gif::writeOwn(p, 8, {.clearFirst = true, .deferClear = true});
                   }});
  // A clear code after a run of codes with the table full, at each place
  // among the codes that the full table's loop reads at once.
  for (int codes : {1, 2, 3, 4, 5, 6, 7, 8, 101}) {
    cases.push_back({"a clear code after " + std::to_string(codes) + (codes == 1 ? " code" : " codes") +
                         " with the table full",
                     [codes] {
                       Picture p = onePicture(256, false);
                       p.images[0] = image(0, 0, 320, 200, gif::noisePixels(320, 200, 256));
                       return gif::writeOwn(p, 8, {.clearFirst = true, .deferClear = true, .clearAfterFull = codes});
                     }});
  }
  cases.push_back({"deferred clear, interlaced, 5 colour bits", [] {
                     Picture p = onePicture(32, true, 200, 150);
                     // Replaces only the pixels; the image stays interlaced and at (5, 3), as
                     // onePicture made it.
                     p.images[0].pixels = gif::noisePixels(200, 150, 32);
                     return gif::writeOwn(p, 5, {.clearFirst = true, .deferClear = true});
                   }});
  cases.push_back({"no clear code before the first code", [] {
                     // The decoder has to start with an empty table by itself, as no clear code
                     // tells it to.
                     return gif::writeOwn(onePicture(16, false), 4, {.clearFirst = false});
                   }});
  cases.push_back({"no end code after the last pixel", [] {
                     // Reaching the last pixel is enough for a complete image. Data that stops
                     // earlier is a fault, which InvalidDataStopsDecodingAndSaysSo checks.
                     return gif::writeOwn(onePicture(16, true), 4, {.endCode = false});
                   }});
  // Other encoders, fed with giflib's files.
  cases.push_back({"ImageMagick", [] {
                     return throughTool(gif::writeWithGiflib(onePicture(256, false, 150, 90)),
                                        "/usr/bin/convert IN OUT");
                   }});
  cases.push_back({"ImageMagick interlaced", [] {
                     return throughTool(gif::writeWithGiflib(onePicture(64, false, 150, 90)),
                                        "/usr/bin/convert IN -interlace GIF OUT");
                   }});
  cases.push_back({"ImageMagick gradient with 200 colours", [] {
                     // The tool makes this picture itself: the input file is written empty, and
                     // the command has no IN to refer to it.
                     return throughTool({}, "/usr/bin/convert -size 173x71 gradient:red-blue -colors 200 OUT");
                   }});
  cases.push_back({"gifsicle", [] {
                     return throughTool(gif::writeWithGiflib(onePicture(128, false, 200, 120)),
                                        "gifsicle --no-warnings -O2 IN -o OUT");
                   }});
  cases.push_back({"gifsicle interlaced, 4 colours", [] {
                     return throughTool(gif::writeWithGiflib(onePicture(256, false, 90, 77)),
                                        "gifsicle --no-warnings --interlace --colors 4 IN -o OUT");
                   }});
  return cases;
}

TEST(GifDecoder, DrawsFilesFromRealEncodersAsGiflibDoes) {
  for (const EncoderCase& c : encoderCases()) {
    // The checks fail on lines inside expectSameAsGiflib, so without this trace a failure would
    // not tell which encoder's file it was.
    SCOPED_TRACE(c.name);
    expectSameAsGiflib(c.make());
  }
}

// ---------------------------------------------------------------------------
// The screen, the DAC and the reported size.

TEST(GifDecoder, ReportsTheLogicalScreenAndFillsTheRestWithTheBackground) {
  Picture p;
  p.width = 40;
  p.height = 60;
  p.background = 9;
  p.global = gif::greyPalette(16);
  p.images.push_back(image(0, 0, 40, 60, gif::flatPixels(40, 60, 2)));
  // The fill of 0xAA differs from the image's 2, the background's 9 and the 0 beyond the visible
  // part, so each of the three areas must really have been written.
  const Decoded d = decodeBytes(gif::writeWithGiflib(p), 0xAA);
  EXPECT_EQ(d.result(), GifResult::complete);
  EXPECT_TRUE(d.info.sizeKnown);
  EXPECT_EQ(d.info.width, 40);
  EXPECT_EQ(d.info.height, 60);
  EXPECT_EQ(d.info.background, 9);
  for (int y = 0; y < kScreenHeight; ++y) {
    // ASSERT stops at the first wrong pixel. The logical screen is only 40 x 60, but the
    // background must fill all of the 320 x 200 pixels around the image.
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(d.at(x, y), (x < 40 && y < 60) ? 2 : 9) << x << "," << y;
  }
  // The unseen rest of the video window is what the mode switch leaves.
  EXPECT_EQ(d.screen[64000], 0);
  EXPECT_EQ(d.screen[65535], 0);
}

// Every image counts, each after its own table or none (the import refuses
// a file of several images by this count).
TEST(GifDecoder, CountsTheImagesDrawn) {
  Picture p;
  p.width = 20;
  p.height = 1;
  p.global = gif::greyPalette(16);
  for (int i = 0; i < 20; ++i) {
    p.images.push_back(image(i, 0, 1, 1, gif::flatPixels(1, 1, 1)));
    // Images 3, 10 and 17 get a table of their own, so images with a local table are followed by
    // others that use the global one.
    if (i % 7 == 3) p.images.back().local = Palette{{255, 0, 0}, {0, 255, 0}};
  }
  const Decoded d = decodeBytes(gif::writeWithGiflib(p));
  EXPECT_EQ(d.result(), GifResult::complete);
  EXPECT_EQ(d.info.imagesDrawn, 20);
  p.images.resize(1);
  EXPECT_EQ(decodeBytes(gif::writeWithGiflib(p)).info.imagesDrawn, 1);
}

// The tables as the file gives them, each loaded from entry 0 at its image:
// a smaller local table leaves the rest of a larger one in place.
TEST(GifDecoder, GivesTheColourTablesAsLoaded) {
  Picture p;
  p.width = p.height = 8;
  p.global = gif::greyPalette(16);
  p.images.push_back(image(0, 0, 4, 4, gif::flatPixels(4, 4, 1)));
  Image local = image(4, 4, 4, 4, gif::flatPixels(4, 4, 2));
  local.local = Palette{{255, 128, 3}, {4, 8, 252}, {1, 2, 3}, {9, 9, 9}};
  p.images.push_back(local);
  const Decoded d = decodeBytes(gif::writeWithGiflib(p));
  // entries tells how far any table has reached, lastEntries how long the latest one was: 16 from
  // the global table, then 4 from the local one.
  EXPECT_EQ(d.info.colours.entries, 16);
  EXPECT_EQ(d.info.colours.lastEntries, 4);
  const Palette grey = gif::greyPalette(16);
  for (std::size_t i = 0; i < 16; ++i) {
    // Entries 0 to 3 come from the local table, which was loaded last; 4 to 15 are still the
    // global greys.
    const gif::Rgb c = i < 4 ? (*local.local)[i] : grey[i];
    EXPECT_EQ(d.info.colours.bytes[3 * i], c.r) << i;
    EXPECT_EQ(d.info.colours.bytes[3 * i + 1], c.g) << i;
    EXPECT_EQ(d.info.colours.bytes[3 * i + 2], c.b) << i;
  }

  // Without the global table, and with the image that had a local one removed, the file holds no
  // colours at all. No entry may be reported, but the pixels are drawn all the same.
  p.global.reset();
  p.images.pop_back();
  const Decoded bare = decodeBytes(gif::writeOwn(p, 2));
  EXPECT_EQ(bare.result(), GifResult::complete);
  EXPECT_EQ(bare.info.colours.entries, 0);
  EXPECT_EQ(bare.at(0, 0), 1);
}

// The transparent index comes from the graphic control extension before an
// image (flag bit 0, fourth byte); the pixels of that index are still drawn.
TEST(GifDecoder, TellsTheTransparentIndexOfTheGraphicControlExtension) {
  struct Case {
    const char* what;
    std::vector<gif::Extension> extensions;
    int transparent;
  };
  // Both blocks name index 42 in their fourth byte and differ only in bit 0 of the first, which
  // decides whether that index counts.
  const Bytes withFlag = {0x01, 0, 0, 42};
  const Bytes withoutFlag = {0x00, 0, 0, 42};
  // A transparent value of -1 means none. A control block counts only if an image follows it, and
  // when two images each have one, the first is reported, hence 7 in the last row.
  const std::vector<Case> cases = {
      {"none", {}, -1},
      {"flag set", {{0, 0xF9, withFlag}}, 42},
      {"flag clear", {{0, 0xF9, withoutFlag}}, -1},
      {"a comment is no control", {{0, 0xFE, withFlag}}, -1},
      {"before the second image", {{1, 0xF9, withFlag}}, 42},
      {"after the last image", {{2, 0xF9, withFlag}}, -1},
      {"the first image's wins", {{0, 0xF9, {0x01, 0, 0, 7}}, {1, 0xF9, withFlag}}, 7},
  };
  for (const Case& c : cases) {
    Picture p;
    p.width = p.height = 8;
    p.global = gif::greyPalette(64);
    // The first image consists of the very index that the control blocks name, so the check at (0,
    // 0) shows that transparent pixels are not left out.
    p.images = {image(0, 0, 8, 4, gif::flatPixels(8, 4, 42)), image(0, 4, 8, 4, gif::flatPixels(8, 4, 3))};
    p.extensions = c.extensions;
    const Decoded d = decodeBytes(gif::writeWithGiflib(p));
    EXPECT_EQ(d.result(), GifResult::complete) << c.what;
    EXPECT_EQ(d.info.transparent, c.transparent) << c.what;
    EXPECT_EQ(d.at(0, 0), 42) << c.what;
  }

  // An empty control extension (its first length byte the terminator) and
  // one cut short: the blocks after them are still found.
  Picture p;
  p.width = p.height = 8;
  p.global = gif::greyPalette(4);
  p.images = {image(0, 0, 8, 8, gif::flatPixels(8, 8, 2))};
  Bytes plain = gif::writeOwn(p, 2);
  // The signature and the screen descriptor take 13 bytes and the table 3 bytes for each of its 4
  // colours, so the first block starts at 25, where the extension is put in.
  const std::size_t afterHeader = 13 + 3 * 4;
  // The second block declares 2 data bytes and has the flag set, but ends before the byte that
  // would hold the index, so no transparent index may be reported.
  for (const Bytes& extension : {Bytes{0x21, 0xF9, 0x00}, Bytes{0x21, 0xF9, 0x02, 0x01, 0x00, 0x00}}) {
    Bytes file = plain;
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(afterHeader), extension.begin(), extension.end());
    const Decoded d = decodeBytes(file);
    EXPECT_EQ(d.result(), GifResult::complete);
    EXPECT_TRUE(d.info.drewImage);
    EXPECT_EQ(d.info.transparent, -1);
    EXPECT_EQ(d.at(7, 7), 2);
  }
}

TEST(GifDecoder, InterlacedRowsGoToTheirRows) {
  // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
  // and every 2nd from 1. Ten rows thus arrive as 0 8, 4, 2 6, 1 3 5 7 9. With three rows the
  // second pass is empty, and in the last case the image's top of 5 is added to each row.
  struct Case {
    int top, height;
    std::vector<int> rows;  // screen row of each row in file order
  } cases[] = {
      {0, 10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
      {0, 3, {0, 2, 1}},
      {5, 10, {5, 13, 9, 7, 11, 6, 8, 10, 12, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rows));
    // Each row holds its place in the file; written without reordering.
    Bytes stored;
    // Values start at 1, so that no file row looks like a window byte that is still 0. The largest
    // is 10, which fits the code size of 4 used below.
    for (int k = 0; k < c.height; ++k) stored.insert(stored.end(), 6, static_cast<std::uint8_t>(k + 1));
    Picture p;
    p.width = 6;
    p.height = c.top + c.height;
    p.background = 0xEE;
    Image i = image(0, c.top, 6, c.height, stored, true);
    const Bytes block = gif::imageBlock(i, 4, gif::lzwCompress(stored, 4));
    // The file has no colour table; only the indexes on the screen matter here.
    Bytes file = gif::header(p.width, p.height, p.background, std::nullopt);
    file.insert(file.end(), block.begin(), block.end());
    file.push_back(0x3B);
    const Decoded d = decodeBytes(file);
    ASSERT_EQ(d.result(), GifResult::complete);
    for (int k = 0; k < c.height; ++k) EXPECT_EQ(d.at(3, c.rows[static_cast<std::size_t>(k)]), k + 1) << "file row " << k;
    // The row just below the image must be background, which shows that no pass ran past the
    // image's height.
    EXPECT_EQ(d.at(0, c.top + c.height), 0xEE);
  }
}

TEST(GifDecoder, HeaderAndTrailerOnlySetTheSizeAndNothingElse) {
  Bytes file = gif::header(123, 45, 0, gif::greyPalette(4));
  // After the header come a stray zero byte, a comment extension of two bytes, another stray zero
  // and the trailer. Zero bytes between blocks are passed over and do not count as unknown blocks.
  file.insert(file.end(), {0x00, 0x21, 0xFE, 0x02, 'h', 'i', 0x00, 0x00, 0x3B});
  file[3] = 'x';  // any version text is accepted
  const Decoded d = decodeBytes(file, 0x5A);
  EXPECT_EQ(d.result(), GifResult::complete);
  EXPECT_TRUE(d.info.sizeKnown);
  EXPECT_EQ(d.info.width, 123);
  EXPECT_EQ(d.info.height, 45);
  EXPECT_FALSE(d.info.drewImage);
  // The header does carry four colours, but a table is loaded only when an image is reached. The
  // same holds for the background fill, so the window keeps its 0x5A.
  EXPECT_EQ(d.info.colours.entries, 0);
  EXPECT_EQ(d.screen, std::vector<std::uint8_t>(kGifScreenBytes, 0x5A));
}

TEST(GifDecoder, NotAGifLeavesTheScreenAndTellsNoSize) {
  // Read as a GIF header, the first file would give a size of 40 x 50. That no size is known shows
  // that a wrong signature ends the work before the size is taken. The second file is empty.
  for (const Bytes& file : {Bytes{'B', 'M', 'x', 0, 0, 0, 40, 0, 50, 0}, Bytes{}}) {
    const Decoded d = decodeBytes(file, 0x5A);
    EXPECT_EQ(d.result(), GifResult::notGif);
    EXPECT_FALSE(d.info.sizeKnown);
    EXPECT_FALSE(d.info.drewImage);
    EXPECT_EQ(d.screen, std::vector<std::uint8_t>(kGifScreenBytes, 0x5A));
  }
}

// ---------------------------------------------------------------------------
// Malformed files.

TEST(GifDecoder, UnknownBlockIsReportedWithoutEndingTheProgram) {
  Picture p = onePicture(16, false, 20, 10);
  Bytes file = gif::writeWithGiflib(p);
  file.back() = 0x42;  // in place of the trailer
  // A proper trailer follows, so the unknown byte is the only thing wrong with the file.
  file.push_back(0x3B);
  const Decoded d = decodeBytes(file);
  EXPECT_EQ(d.result(), GifResult::unknownBlock);
  EXPECT_TRUE(d.info.drewImage);
  // onePicture puts its image at (5, 3), so this is the image's first pixel; what was drawn before
  // the unknown block stays.
  EXPECT_EQ(d.at(5, 3), p.images[0].pixels[0]);
}

// Builds a file around hand-written codes: one 8 x 2 image at (0, 0), the
// background index 9.
Bytes withCodes(int m, const std::function<void(gif::CodeWriter&)>& codes, int width = 8, int height = 2) {
  gif::CodeWriter w(m);
  codes(w);
  Bytes file = gif::header(width, height, 9, gif::greyPalette(4));
  // The image is given no pixels, because its data comes from the codes written above.
  const Bytes block = gif::imageBlock(image(0, 0, width, height, {}), m, w.bytes());
  file.insert(file.end(), block.begin(), block.end());
  file.push_back(0x3B);
  return file;
}

TEST(GifDecoder, InvalidDataStopsDecodingAndSaysSo) {
  struct Case {
    std::string name;
    Bytes file;
    // The row's colours repeat 0, 1, 2, 3, so this count also gives the expected values. Pixels
    // from here to the row's end must hold the background.
    int drawn;  // pixels of the first row drawn before the fault (-1: screen not set up)
  };
  // Sends each pixel of the first row as a code of its own, so that row is complete and the second
  // has not begun when the fault follows.
  const auto eightPixels = [](gif::CodeWriter& w) {
    w.put(w.clearCode());
    for (int i = 0; i < 8; ++i) w.put(i % 4);
  };
  // The valid file from which several faulty ones are cut or patched. Its first 41 bytes are 13 of
  // header, 12 of colour table, 10 of image descriptor with its separator, the code size, the
  // length of the sub-block and 4 bytes of data.
  Bytes validFile = withCodes(2, [&](gif::CodeWriter& w) {
    eightPixels(w);
    for (int i = 0; i < 8; ++i) w.put(3);
    w.put(w.endCode());
  });
  std::vector<Case> cases = {
      {"a code above the next free code", withCodes(2, [&](gif::CodeWriter& w) {
         eightPixels(w);
         // The next free code itself would be legal, as it means the previous string followed by
         // that string's first pixel. One higher has no meaning yet.
         w.put(w.nextFree() + 1);
       }), 8},
      {"a table code straight after a clear", withCodes(2, [](gif::CodeWriter& w) {
         w.put(w.clearCode());
         // With a minimum code size of 2 the clear code is 4, and 6 is the first code of the
         // table. Just after a clear nothing has been stored there.
         w.put(w.clearCode() + 2);
       }), 0},
      {"the end code before the last pixel", withCodes(2, [&](gif::CodeWriter& w) {
         eightPixels(w);
         w.put(w.endCode());
       }), 8},
      {"data ending before the last pixel", withCodes(2, eightPixels), 8},
      {"a minimum code size of 12", withCodes(12, [](gif::CodeWriter&) {}), -1},
      // The first four data bytes hold the clear code and eight pixels.
      {"a file ending inside the data", Bytes(validFile.begin(), validFile.begin() + 41), 8},
      {"a file ending inside the descriptor", Bytes(validFile.begin(), validFile.begin() + 13 + 12 + 5), -1},
  };
  Bytes wide = validFile;
  // Sizes are stored low byte first, so this is the high byte of the width: 8 becomes 0x8008.
  wide[7] = 0x80;  // logical screen width 32776
  cases.push_back({"a logical screen width of 32768 and more", wide, -1});
  for (int field = 0; field < 4; ++field) {
    Bytes bad = validFile;
    // The descriptor's separator is at 25, and its left, top, width and height follow as two-byte
    // words. Their high bytes are at 27, 29, 31 and 33.
    bad[13 + 12 + 1 + 2 * field + 1] = 0x80;
    cases.push_back({"descriptor word " + std::to_string(field) + " of 32768 and more", bad, -1});
  }
  // If the unchanged file did not decode, the cases made from it would prove nothing about their
  // own faults.
  ASSERT_EQ(decodeBytes(validFile).result(), GifResult::complete);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decodeBytes(c.file, 0x5A);
    EXPECT_EQ(d.result(), GifResult::invalidData);
    // These faults are found before anything is drawn, so even the background fill must not have
    // happened and the window still holds 0x5A.
    if (c.drawn < 0) {
      EXPECT_FALSE(d.info.drewImage);
      EXPECT_EQ(d.at(0, 0), 0x5A);
      continue;
    }
    EXPECT_TRUE(d.info.drewImage);
    // The fault takes back nothing: pixels decoded before it stay, and the others show the
    // background laid down when the image began.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d.at(x, 0), x < c.drawn ? x % 4 : 9) << x;
    EXPECT_EQ(d.at(0, 1), 9);
  }
}

TEST(GifDecoder, PixelsAfterTheImagesLastRowAreDropped) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    // Twelve rows of data for an image ten rows high, then more sub-blocks.
    const Bytes stored = gif::flatPixels(16, 12, 5);
    Bytes file = gif::header(16, 10, 1, gif::greyPalette(8));
    const Bytes block = gif::imageBlock(image(0, 0, 16, 10, {}, interlaced), 3, gif::lzwCompress(stored, 3), 3);
    file.insert(file.end(), block.begin(), block.end());
    // A second image after the surplus sub-blocks is still found.
    const Bytes dot = gif::imageBlock(image(30, 0, 1, 1, {}), 3, gif::lzwCompress({4}, 3));
    file.insert(file.end(), dot.begin(), dot.end());
    file.push_back(0x3B);
    const Decoded d = decodeBytes(file);
    EXPECT_EQ(d.result(), GifResult::complete);
    // Rows 10 to 13 must show background 1; a 5 there would mean that the surplus rows were drawn
    // below the image.
    for (int y = 0; y < 14; ++y) EXPECT_EQ(d.at(3, y), y < 10 ? 5 : 1) << y;
    // Finding this dot means that the rest of the first image's sub-blocks was skipped up to their
    // end. The dot lies outside the 16-pixel logical screen and is drawn all the same, as only the
    // edges of the real screen clip.
    EXPECT_EQ(d.at(30, 0), 4);
  }
}

TEST(GifDecoder, ImagesPastTheRightAndBottomEdgesAreClipped) {
  Picture p;
  p.width = 400;
  p.height = 300;
  p.background = 0;
  p.global = gif::greyPalette(256);
  // Only the upper left 20 x 10 pixels of this image are on the screen.
  p.images.push_back(image(300, 190, 40, 30, gif::photoPixels(40, 30, 256)));
  p.images.push_back(image(320, 0, 10, 10, gif::flatPixels(10, 10, 3)));  // wholly off screen
  // Starts on row 200, the first one below the screen, and is interlaced, so the rows of every
  // pass must be clipped.
  p.images.push_back(image(0, 200, 10, 10, gif::flatPixels(10, 10, 3), true));
  expectSameAsGiflib(gif::writeWithGiflib(p));
}

// Every byte of a valid file changed in turn, and every shorter prefix of it:
// each must decode to some result without touching memory it must not.
TEST(GifDecoder, SurvivesACorruptionSweep) {
  Picture p = onePicture(8, true, 12, 9);
  p.images.push_back(image(310, 195, 20, 9, gif::noisePixels(20, 9, 8)));
  p.images.back().local = gif::greyPalette(4);
  // The local table has only 4 colours, so the pixels made for 8 colours are replaced by ones that
  // fit it. At (310, 195) the image also crosses both edges, which lets damaged sizes and
  // positions act close to the end of the screen.
  p.images.back().pixels = gif::noisePixels(20, 9, 4);
  p.extensions.push_back({1, 0xF9, {0, 0, 0, 0}});
  const Bytes valid = gif::writeWithGiflib(p);
  // Indexed by the numeric value of GifResult, which must stay within 0 to 3; a further result
  // needs a larger array.
  long counts[4] = {};
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // Tries both extreme values and a change of a single bit, which keeps the byte close to a
    // plausible one.
    for (int v : {0x00, 0xFF, valid[i] ^ 0x10}) {
      Bytes bad = valid;
      bad[i] = static_cast<std::uint8_t>(v);
      ++counts[static_cast<int>(decodeBytes(bad).result())];
    }
    // Prefixes run from the empty file up to one byte short of the whole.
    ++counts[static_cast<int>(decodeBytes(Bytes(valid.begin(), valid.begin() + static_cast<long>(i))).result())];
  }
  // Seeing both outcomes shows that the sweep reaches the fault checks and also leaves some files
  // decodable, such as those where only a colour has changed.
  EXPECT_GT(counts[static_cast<int>(GifResult::invalidData)], 0);
  EXPECT_GT(counts[static_cast<int>(GifResult::complete)], 0);
}

// ---------------------------------------------------------------------------
// On the PC: the import reads the GIF, decodes it onto the Framebuffer and
// shows it as the PC does.

struct PcRig : testing::MemoryRig {
  PcRig() {
    installGame("C:\\CARMA\\");
    program.state.curPed = 1;
    // The PIX file must be in place before scanPixFiles looks for it.
    putPix(1, fixtures::pixFile({{"ZIMWLK01.PIX", 8, 8, gif::flatPixels(8, 8, 3)}}));
    scanPixFiles(program);
    program.state.curFrame = 1;
  }
  ImportProblem import(const Bytes& gifFile) {
    // The GIF has the same base name as the one picture in the PIX file, which is the frame
    // selected in the constructor.
    disk.setFile("ZIMWLK01.GIF", gifFile);
    ScreenImportDisplay display;
    return importFrame(program, display).problem;
  }
};

// A file of two images is shown as it is drawn, and then refused: it is no
// one picture.
TEST(GifDecoder, TheImportShowsTheImagesWithTheirColoursInTheGraphicsMode) {
  Picture p;
  p.width = p.height = 8;
  p.background = 7;
  p.global = Palette{{255, 128, 3}, {4, 8, 252}, {0, 0, 0}, {0, 0, 0}, {8, 12, 16}, {20, 24, 28}, {}, {}};
  p.images.push_back(image(0, 0, 4, 4, gif::flatPixels(4, 4, 1)));
  Image local = image(4, 4, 4, 4, gif::flatPixels(4, 4, 2));
  local.local = Palette{{40, 44, 48}, {52, 56, 60}, {64, 68, 72}, {76, 80, 84}};
  p.images.push_back(local);
  PcRig rig;
  // Leaves traces of an earlier text screen, a byte beyond the visible pixels and a changed DAC
  // entry. The checks below need them to show that the switch to the graphics mode resets all
  // three.
  rig.pc.printText("before", true);
  rig.pc.framebuffer[65000] = 0x33;
  rig.pc.dac[200] = Rgb6{1, 1, 1};
  EXPECT_EQ(rig.import(gif::writeWithGiflib(p)), ImportProblem::severalImages);
  EXPECT_EQ(rig.pc.mode, Mode::graphics);
  EXPECT_EQ(testing::trimmedRow(rig.pc, 1), "");
  EXPECT_EQ(rig.pc.framebuffer[0], 1);
  EXPECT_EQ(rig.pc.framebuffer[4 * 320 + 4], 2);
  // Column 4 of row 0 is right of the first image and above the second, so it shows the
  // background.
  EXPECT_EQ(rig.pc.framebuffer[4], 7);
  EXPECT_EQ(rig.pc.framebuffer[65000], 0);
  // Each table from entry 0, reduced to 6 bits; the DAC's index stops after
  // the last table, with no component pending.
  const std::array<Rgb6, 6> expected = {Rgb6{10, 11, 12}, Rgb6{13, 14, 15}, Rgb6{16, 17, 18},
                                        Rgb6{19, 20, 21}, Rgb6{2, 3, 4},    Rgb6{5, 6, 7}};
  // Entries 0 to 3 are the local table's, with 40, 44, 48 shifted down to 10, 11, 12. Entries 4
  // and 5 remain from the global table, where 8, 12, 16 give 2, 3, 4.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rig.pc.dac[i], expected[i]) << i;
  // The global table has 8 entries, so 8 is the first one that no table reaches.
  EXPECT_EQ(rig.pc.dac[8], defaultVgaPalette()[8]);
  EXPECT_EQ(rig.pc.dac[200], defaultVgaPalette()[200]);
  EXPECT_EQ(rig.pc.dacIndex, 4);
  EXPECT_EQ(rig.pc.dacComponent, 0);
  EXPECT_EQ(rig.program.state.gifWidth, 8);
  EXPECT_EQ(rig.program.state.gifHeight, 8);
}

TEST(GifDecoder, TheImportPrintsTheDecodersMessages) {
  {
    PcRig rig;
    // Arbitrary old values: a file that is no GIF must leave the stored size alone.
    rig.program.state.gifWidth = 11;
    rig.program.state.gifHeight = 22;
    rig.pc.locate(5, 3);
    EXPECT_EQ(rig.import(Bytes{'B', 'M', 'x', 0, 0, 0, 40, 0, 50, 0}), ImportProblem::notThisFormat);
    // The message starts at the cursor, set to row 5 and column 3, hence the two blanks in front.
    // With no image reached, the PC stays in text mode.
    EXPECT_EQ(testing::trimmedRow(rig.pc, 5), "  Not a GIF file.");
    EXPECT_EQ(rig.pc.mode, Mode::text);
    EXPECT_EQ(rig.program.state.gifWidth, 11);
    EXPECT_EQ(rig.program.state.gifHeight, 22);
  }
  {
    PcRig rig;
    Bytes file = gif::writeWithGiflib(onePicture(16, false, 20, 10));
    file.back() = 0x42;  // in place of the trailer
    file.push_back(0x3B);
    EXPECT_EQ(rig.import(file), ImportProblem::unknownBlock);
    EXPECT_EQ(rig.pc.mode, Mode::graphics);
    EXPECT_EQ(testing::trimmedRow(rig.pc, 1), "Unknown GIF extension type.");
    // Relies on onePicture giving the same pixels for the same arguments, as the picture is built
    // anew here.
    EXPECT_EQ(rig.pc.framebuffer[3 * 320 + 5], onePicture(16, false, 20, 10).images[0].pixels[0]);
  }
}

}  // namespace
}  // namespace amble
