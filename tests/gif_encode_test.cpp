/*
 * Encodes pictures with encodeGif and checks the bytes by reading them back. giflib and Pillow
 * serve as independent readers, and decodeGif, the import's own decoder, reads those pictures that
 * fit its screen. The helpers build images with known indices and copy giflib's result into a
 * plain struct, so the tests compare values after giflib's memory is gone. A second test steps
 * through picture lengths with giflib alone, and the last one covers images that must be refused.
 */
#include "convert/gif_encode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "convert/gif_decoder.h"
#include "tests/support/outside_tools.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace outside;
using Bytes = std::vector<std::uint8_t>;

// What giflib reads from a GIF held in memory.
struct GiflibView {
  // Becomes true only after the whole file has been parsed; until then the other fields keep their
  // defaults.
  bool opened = false;
  // In transparent, -2 means no graphics control block at all, which differs from giflib's own -1
  // for a block that names no transparent colour.
  int width = 0, height = 0, images = 0, colours = 0, transparent = -2;
  std::vector<Rgb8> palette;
  Bytes indices;
};

struct Reading {
  const Bytes* bytes;
  std::size_t at = 0;
};

// giflib's read callback. Near the end it returns fewer bytes than asked, which giflib takes as a
// read error. Since at never passes the size, the unsigned subtraction cannot wrap.
int readFromMemory(GifFileType* gif, GifByteType* to, int count) {
  auto* r = static_cast<Reading*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(count), r->bytes->size() - r->at);
  std::copy_n(r->bytes->begin() + static_cast<std::ptrdiff_t>(r->at), n, to);
  r->at += n;
  return static_cast<int>(n);
}

GiflibView readWithGiflib(const Bytes& bytes) {
  GiflibView v;
  Reading reading{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reading, readFromMemory, &error);
  if (!gif) return v;
  if (DGifSlurp(gif) == GIF_OK) {
    v.opened = true;
    v.width = gif->SWidth;
    v.height = gif->SHeight;
    v.images = gif->ImageCount;
    if (gif->SColorMap) {
      v.colours = gif->SColorMap->ColorCount;
      for (int i = 0; i < v.colours; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        v.palette.push_back(Rgb8{c.Red, c.Green, c.Blue});
      }
    }
    if (v.images > 0) {
      const SavedImage& image = gif->SavedImages[0];
      const auto pixels = static_cast<std::size_t>(image.ImageDesc.Width * image.ImageDesc.Height);
      // RasterBits holds one byte per pixel and belongs to giflib, so it is copied before
      // DGifCloseFile frees it.
      v.indices.assign(image.RasterBits, image.RasterBits + pixels);
      GraphicsControlBlock gcb;
      v.transparent = DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK ? gcb.TransparentColor : -2;
    }
  }
  DGifCloseFile(gif, &error);
  return v;
}

// Pixels are stored without a check against width times height; the refusal test relies on that to
// build mismatched images.
Image withPixels(int width, int height, Bytes pixels, int transparent = -1) {
  Image image;
  image.width = width;
  image.height = height;
  image.palette = distinctPalette();
  image.indices = std::move(pixels);
  image.transparent = transparent;
  return image;
}

// The same seed gives the same bytes on every run. The top byte is taken because the low bits of
// such a generator repeat after short periods.
Bytes noise(std::size_t count, unsigned seed) {
  Bytes out(count);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// Pictures that take the code stream through its corners: one pixel, long
// runs (codes up to 12 bits without a clear), noise (the table fills again
// and again), and sizes that end just as the code width grows.
std::vector<std::pair<std::string, Image>> pictures() {
  std::vector<std::pair<std::string, Image>> out;
  out.emplace_back("one pixel", withPixels(1, 1, {7}));
  out.emplace_back("flat 320 x 200", withPixels(320, 200, Bytes(64000, 3)));
  out.emplace_back("noise 320 x 200", withPixels(320, 200, noise(64000, 1)));
  out.emplace_back("frame with index 0 transparent", patternImage(45, 61));
  // Index 0 is a valid transparent colour, so only negative values may mean none.
  out.back().second.transparent = 0;
  out.emplace_back("transparent index 200", withPixels(9, 9, noise(81, 5), 200));
  // With 8-bit pixels the first free code is 258. If each pixel adds one entry, 258 + 254 = 512
  // outgrows 9 bits and 258 + 3838 = 4096 fills the 12-bit table.
  for (std::size_t n : {254u, 255u, 256u, 257u, 3837u, 3838u, 3839u, 3840u}) {
    out.emplace_back("noise of " + std::to_string(n), withPixels(static_cast<int>(n), 1, noise(n, 9)));
  }
  return out;
}

TEST(GifEncode, GiflibPillowAndOurDecoderReadBackTheIndicesAndPalette) {
  for (const auto& [what, image] : pictures()) {
    SCOPED_TRACE(what);
    const EncodedGif gif = encodeGif(image);
    ASSERT_EQ(gif.result, GifEncodeResult::written);

    const GiflibView giflib = readWithGiflib(gif.bytes);
    ASSERT_TRUE(giflib.opened);
    EXPECT_EQ(std::string(gif.bytes.begin(), gif.bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(giflib.width, image.width);
    EXPECT_EQ(giflib.height, image.height);
    EXPECT_EQ(giflib.images, 1);
    EXPECT_EQ(giflib.colours, 256);
    // Compares only as many entries as giflib returned, so the count of 256 above is what makes it
    // cover the whole palette.
    EXPECT_TRUE(std::equal(giflib.palette.begin(), giflib.palette.end(), image.palette.begin()));
    EXPECT_TRUE(giflib.indices == image.indices);
    // An opaque picture must come back as -2, so it may carry no graphics control block.
    EXPECT_EQ(giflib.transparent, image.transparent >= 0 ? image.transparent : -2);

    TempDir dir;
    ASSERT_TRUE(fixtures::writeFile(dir / "frame.gif", gif.bytes));
    const PillowImage pillow = readWithPillow(dir / "frame.gif");
    // Mode P means Pillow kept palette indices instead of converting to RGB.
    EXPECT_EQ(pillow.mode, "P");
    EXPECT_TRUE(pillow.indices == image.indices);
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb8 c = image.palette[i];
      EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}),
                (std::vector<int>(pillow.palette.begin() + static_cast<std::ptrdiff_t>(i * 3),
                                  pillow.palette.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3))))
          << "entry " << i;
    }

    // The import's decoder, where the picture fits its screen.
    if (image.width > kGifScreenWidth || image.height > kGifScreenHeight) continue;
    std::array<std::uint8_t, kGifScreenBytes> screen{};
    const GifDecode ours = decodeGif(gif.bytes, screen);
    EXPECT_EQ(ours.result, GifResult::complete);
    EXPECT_TRUE(ours.drewImage);
    EXPECT_EQ(ours.width, image.width);
    EXPECT_EQ(ours.height, image.height);
    EXPECT_EQ(ours.colours.lastEntries, 256);
    for (int y = 0; y < image.height; ++y) {
      // Screen rows lie kGifScreenWidth apart but image rows only image.width: for the picture 45
      // wide, row 2 starts at index 90 of the image.
      const auto row = static_cast<std::ptrdiff_t>(y * kGifScreenWidth);
      ASSERT_TRUE(std::equal(screen.begin() + row, screen.begin() + row + image.width,
                             image.indices.begin() + static_cast<std::ptrdiff_t>(y * image.width)))
          << "row " << y;
    }
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb8 c = image.palette[i];
      EXPECT_EQ((Rgb8{ours.colours.bytes[i * 3], ours.colours.bytes[i * 3 + 1], ours.colours.bytes[i * 3 + 2]}), c);
    }
  }
}

// Every length of noise up to past the first clear code: the stream ends at
// each code width and each point of the table filling up.
TEST(GifEncode, EveryLengthUpToAFullTableReadsBack) {
  // Repeated pairs in the noise yield fewer codes than pixels, so the length that fills the table
  // is found by trying each one.
  const Bytes all = noise(4600, 3);
  for (std::size_t n = 1; n <= all.size(); ++n) {
    const Image image = withPixels(static_cast<int>(n), 1, Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
    const EncodedGif gif = encodeGif(image);
    const GiflibView giflib = readWithGiflib(gif.bytes);
    ASSERT_TRUE(giflib.opened && giflib.indices == image.indices) << n << " pixels";
  }
}

TEST(GifEncode, RefusesAnImageWithoutPixels) {
  EXPECT_EQ(encodeGif(withPixels(0, 1, {})).result, GifEncodeResult::invalidImage);
  EXPECT_EQ(encodeGif(withPixels(2, 2, {1, 2, 3})).result, GifEncodeResult::invalidImage);
  // The pixel count matches here; only the width is wrong, as a GIF stores sizes in 16 bits, at
  // most 65535.
  EXPECT_EQ(encodeGif(withPixels(70000, 1, Bytes(70000))).result, GifEncodeResult::invalidImage);
}

}  // namespace
}  // namespace amble::testing
