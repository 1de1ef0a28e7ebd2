/*
 * Checks the PNG encoder and decoder against Pillow, ImageMagick and pngcheck, so that an error
 * shared by both halves of the codec cannot hide in a round trip. Encoded pattern images are
 * written to a temporary folder and read by the outside tools, then by our decoder. In the other
 * direction, Python scripts fill a folder with good or faulty PNGs before the decoder opens them.
 * The last tests flip single bits and cut files short to pin down which result each kind of damage
 * gives.
 */
#include "convert/png_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/outside_tools.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace outside;

using Bytes = std::vector<std::uint8_t>;

DecodedPng decodeFile(const std::string& path) { return decodePng(fixtures::readFile(path)); }

// ---------------------------------------------------------------------------
// Written PNGs, read back by Pillow, ImageMagick and pngcheck.

TEST(PngEncode, OutsideReadersSeeTheIndicesPaletteAndTransparency) {
  // The sizes run from a single pixel, through an odd width, to 320 x 200, the largest picture the
  // decoder takes: 321 wide or 201 tall is refused further down.
  for (const auto& [width, height] : {std::pair{1, 1}, {37, 5}, {320, 200}}) {
    for (const bool opaque : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (opaque ? " opaque" : ""));
      const Image image = patternImage(width, height);
      const EncodedPng png = encodeIndexedPng(image, opaque);
      // Stops here on failure, since the file and the comparisons below need the encoded bytes.
      ASSERT_EQ(png.result, PngEncodeResult::written) << png.detail;
      TempDir dir;
      const std::string path = dir / "frame.png";
      ASSERT_TRUE(fixtures::writeFile(path, png.bytes));

      const PillowImage pillow = readWithPillow(path);
      EXPECT_EQ(pillow.mode, "P");
      EXPECT_EQ(pillow.width, width);
      EXPECT_EQ(pillow.height, height);
      EXPECT_EQ(pillow.indices, image.indices);
      // Pillow's side is compared as a flat table of 768 colour values and 256 alphas. Unless the
      // image was written opaque, index 0 alone gets alpha 0.
      std::vector<int> palette, alpha(256, 255);
      for (const Rgb8& c : image.palette) palette.insert(palette.end(), {c.r, c.g, c.b});
      if (!opaque) alpha[0] = 0;
      EXPECT_EQ(pillow.palette, palette);
      EXPECT_EQ(pillow.alpha, alpha);

      // ImageMagick's pixels: each index's colour, index 0 see-through.
      const std::string magick = commandOutput("/usr/bin/convert '" + path + "' -depth 8 rgba:-");
      Bytes expected;
      for (std::uint8_t i : image.indices) {
        const Rgb8 c = image.palette[i];
        expected.insert(expected.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(i == 0 && !opaque ? 0 : 255)});
      }
      EXPECT_TRUE(Bytes(magick.begin(), magick.end()) == expected);

      const std::string check = commandOutput("pngcheck -v '" + path + "'");
      EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
      EXPECT_NE(check.find("8-bit palette"), std::string::npos) << check;
      EXPECT_NE(check.find("256 palette entries"), std::string::npos) << check;
      // The tRNS chunk must be there exactly when index 0 is see-through; an opaque image has to
      // leave it out.
      EXPECT_EQ(check.find("tRNS") != std::string::npos, !opaque) << check;

      // And our own reader gives the frame back as it was.
      const DecodedPng back = decodePng(png.bytes);
      ASSERT_EQ(back.result, PngResult::decoded);
      EXPECT_EQ(back.image.kind, DecodedImage::Kind::indexed);
      EXPECT_EQ(back.image.image.indices, image.indices);
      EXPECT_TRUE(back.image.image.palette == image.palette);
      // A transparent value of -1 means that no index is clear, and the set of clear indices must
      // agree: empty when opaque, otherwise one entry.
      EXPECT_EQ(back.image.image.transparent, opaque ? -1 : 0);
      EXPECT_EQ(back.image.clear.count(), opaque ? 0u : 1u);
    }
  }
}

TEST(PngEncode, RefusesAnImageWithoutPixels) {
  // Two ways to be invalid: a width of 0, and a 4 x 4 image whose index list is one short of its
  // 16 pixels.
  Image empty = patternImage(0, 4);
  EXPECT_EQ(encodeIndexedPng(empty, false).result, PngEncodeResult::invalidImage);
  Image mismatched = patternImage(4, 4);
  mismatched.indices.pop_back();
  EXPECT_EQ(encodeIndexedPng(mismatched, false).result, PngEncodeResult::invalidImage);
}

// ---------------------------------------------------------------------------
// PNGs saved by Pillow and ImageMagick decode to the pixels those tools see.

// Writes the test pictures into the folder named by argv[1].
constexpr const char* kWriters = R"PY(
import sys
from test_pictures import picture, indexed, rgb, rgba, magick
out = sys.argv[1]
indexed(2, 23, 9).save(out + "/p1bit.png")
indexed(4, 23, 9).save(out + "/p2bit.png", transparency=3)
indexed(16, 23, 9).save(out + "/p4bit.png", transparency=bytes([0, 255, 127, 128, 255, 1]))
indexed(256, 40, 30).save(out + "/p8bit.png", transparency=200)
picture("RGB", 31, 17, rgb).save(out + "/rgb.png")
picture("RGB", 31, 17, rgb).save(out + "/rgb_key.png", transparency=(22, 29, 2))
picture("RGBA", 31, 17, rgba).save(out + "/rgba.png")
picture("L", 13, 7, lambda x, y: (x * 20 + y) % 256).save(out + "/grey.png", transparency=40)
picture("LA", 13, 7, lambda x, y: ((x * 20 + y) % 256, y * 36)).save(out + "/grey_alpha.png")
picture("1", 13, 7, lambda x, y: 255 * ((x + y) % 2)).save(out + "/grey1bit.png")
magick(out, "p8bit.png", ["-interlace", "PNG"], "magick_p8_interlaced.png", "PNG8")
magick(out, "rgba.png", ["-interlace", "PNG"], "magick_rgba_interlaced.png", "PNG32")
magick(out, "rgba.png", ["-depth", "16", "-evaluate", "multiply", "0.7"], "magick_rgba16.png", "PNG64")
magick(out, "rgb.png", ["-depth", "16", "-evaluate", "add", "3%"], "magick_rgb16.png", "PNG48")
magick(out, "grey.png", ["-depth", "16", "-evaluate", "multiply", "0.9"], "magick_grey16.png")
magick(out, "grey.png", ["-colorspace", "gray", "-depth", "4"], "magick_grey4bit.png")
)PY";

TEST(PngDecode, FilesFromOutsideToolsDecodeAsThoseToolsSeeThem) {
  TempDir dir;
  // The script has to finish before the loop, which opens its files by name. The quotes keep the
  // folder a single argument in the command line.
  runPython(dir, kWriters, "'" + dir.path() + "'");
  struct Case {
    const char* file;
    DecodedImage::Kind kind;
  };
  // The kind follows the way the file stores its pixels, not how few colours it has: palette files
  // stay indexed at each depth here, while greyscale counts as true colour even at 1 bit.
  const Case cases[] = {
      {"p1bit.png", DecodedImage::Kind::indexed},
      {"p2bit.png", DecodedImage::Kind::indexed},
      {"p4bit.png", DecodedImage::Kind::indexed},
      {"p8bit.png", DecodedImage::Kind::indexed},
      {"magick_p8_interlaced.png", DecodedImage::Kind::indexed},
      {"rgb.png", DecodedImage::Kind::trueColour},
      {"rgb_key.png", DecodedImage::Kind::trueColour},
      {"rgba.png", DecodedImage::Kind::trueColour},
      {"grey.png", DecodedImage::Kind::trueColour},
      {"grey_alpha.png", DecodedImage::Kind::trueColour},
      {"grey1bit.png", DecodedImage::Kind::trueColour},
      {"magick_rgba_interlaced.png", DecodedImage::Kind::trueColour},
      {"magick_rgba16.png", DecodedImage::Kind::trueColour},
      {"magick_rgb16.png", DecodedImage::Kind::trueColour},
      {"magick_grey16.png", DecodedImage::Kind::trueColour},
      {"magick_grey4bit.png", DecodedImage::Kind::trueColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    const DecodedPng png = decodeFile(path);
    ASSERT_EQ(png.result, PngResult::decoded) << png.detail;
    // The kind decides which fields are compared next, so a wrong one ends the test.
    ASSERT_EQ(png.image.kind, c.kind);
    const Image& image = png.image.image;
    const PillowImage pillow = readWithPillow(path);
    EXPECT_EQ(image.width, pillow.width);
    EXPECT_EQ(image.height, pillow.height);
    if (c.kind == DecodedImage::Kind::indexed) {
      ASSERT_EQ(pillow.mode, "P");
      EXPECT_EQ(image.indices, pillow.indices);
      const int colours = image.colours;
      for (int i = 0; i < 256; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Entries past the file's own colours are compared only where ours is black and Pillow's
        // red is 0. The clear flags are compared for all 256 indices.
        const Rgb8 entry = image.palette[k];
        // Pillow pads a short table with black, as the Image does.
        if (i < colours || (entry == Rgb8{} && pillow.palette[k * 3] == 0)) {
          EXPECT_EQ((std::vector<int>{entry.r, entry.g, entry.b}),
                    (std::vector<int>(pillow.palette.begin() + i * 3, pillow.palette.begin() + i * 3 + 3)))
              << "entry " << i;
        }
        // Alpha is reduced to clear or solid at 128: 127 is clear, 128 is not.
        EXPECT_EQ(png.image.clear.test(k), pillow.alpha[k] < 128) << "entry " << i;
      }
      // _Find_first returns the set's size when no bit is set, hence the test with any() to give
      // -1. With several clear entries, transparent holds the lowest: 0 for p4bit.png, where 0, 2
      // and 5 are clear.
      const int firstClear = png.image.clear.any() ? static_cast<int>(png.image.clear._Find_first()) : -1;
      EXPECT_EQ(image.transparent, firstClear);
    } else {
      // The samples as ImageMagick reads them, 16 bits each; 16-bit
      // samples are scaled to the nearest 8-bit value (Pillow and
      // ImageMagick's own 8-bit output take the high byte instead).
      const std::string magick = commandOutput("/usr/bin/convert '" + path + "' -depth 16 -endian MSB rgba:-");
      Bytes expected;
      // Each sample is two bytes, high byte first, as asked for by -endian MSB.
      for (std::size_t i = 0; i + 1 < magick.size(); i += 2) {
        const unsigned v = static_cast<unsigned char>(magick[i]) << 8 | static_cast<unsigned char>(magick[i + 1]);
        // Adding 32767, half the divisor, rounds to the nearest value: 255 gives (65025 + 32767) /
        // 65535 = 1, where the high byte alone would be 0. An 8-bit sample widened by 257 comes
        // back unchanged: 200 becomes 51400 and then 200 again.
        expected.push_back(static_cast<std::uint8_t>((v * 255 + 32767) / 65535));
      }
      EXPECT_TRUE(png.image.rgba == expected);
      // Pillow's pixels are compared only for files without "16" in their name, because it rounds
      // 16-bit samples differently. A new 16-bit case therefore needs "16" in its file name.
      if (std::string(c.file).find("16") == std::string::npos) {
        EXPECT_TRUE(png.image.rgba == pillow.rgba);
      }
    }
  }
  // The tRNS entries below 128 are the clear ones: 0 and 2 (127) but not 3 (128).
  const DecodedPng partial = decodeFile(dir / "p4bit.png");
  // Bit 5 is set as well, for the sixth entry of the table, whose alpha is 1.
  EXPECT_EQ(partial.image.clear.to_ulong(), 0b100101u);
}

// ---------------------------------------------------------------------------
// Files that are not, or no longer, good PNGs.

// Hand-made PNGs: each chunk with its right CRC, so only the named fault is
// wrong. argv[1] is the folder to write them to.
constexpr const char* kBadFiles = R"PY(
import struct, sys, zlib
from PIL import Image, PngImagePlugin
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(width, height, depth, colour, rows, plte=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    body = chunk(b"IHDR", ihdr) + (chunk(b"PLTE", plte) if plte else b"")
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(out + "/depth3.png", "wb").write(png(2, 2, 3, 0, b"\0\0\0\0"))
open(out + "/no_plte.png", "wb").write(png(2, 2, 8, 3, b"\0\0\0\0\0\0"))
open(out + "/short_data.png", "wb").write(png(4, 4, 8, 0, b"\0\1\2\3\4"))
open(out + "/wide.png", "wb").write(png(321, 1, 8, 0, b"\0" * 322))
open(out + "/tall.png", "wb").write(png(1, 201, 8, 0, b"\0\0" * 201))
open(out + "/huge.png", "wb").write(png(100000, 100000, 8, 6, b""))
info = PngImagePlugin.PngInfo()
info.add_text("Comment", "drawn by hand")
Image.new("P", (5, 3)).save(out + "/text.png", pnginfo=info)
)PY";

TEST(PngDecode, RefusesDamagedAndOversizedFilesWithTheirReason) {
  TempDir dir;
  runPython(dir, kBadFiles, "'" + dir.path() + "'");
  struct Case {
    const char* file;
    PngResult result;
    int width, height;
  };
  // The sizes show how far the decoder got. A bit depth of 3 is refused before a size is reported,
  // while a missing palette or short data is found after it: short_data.png holds 5 of the 20
  // bytes that four rows of a filter byte and 4 pixels need. huge.png has no pixel data at all,
  // yet must come back as too large, so the limit has to be judged from the header.
  const Case cases[] = {
      {"depth3.png", PngResult::invalid, 0, 0},
      {"no_plte.png", PngResult::invalid, 2, 2},
      {"short_data.png", PngResult::invalid, 4, 4},
      {"wide.png", PngResult::tooLarge, 321, 1},
      {"tall.png", PngResult::tooLarge, 1, 201},
      {"huge.png", PngResult::tooLarge, 100000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodedPng png = decodeFile(dir / c.file);
    EXPECT_EQ(png.result, c.result);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    // Only an invalid file carries a detail text; for one that is too large, the width and height
    // tell the reason.
    EXPECT_EQ(png.detail.empty(), c.result != PngResult::invalid) << png.detail;
  }

  // The undamaged file must decode first, or the failures below would prove nothing about the
  // flipped bits.
  const Bytes good = fixtures::readFile(dir / "text.png");
  ASSERT_EQ(decodePng(good).result, PngResult::decoded);
  // Copies the good file and flips one bit, counted from the start of the chunk's data, which
  // follows the four letters of its type. An offset equal to the data's length hits the first byte
  // of the CRC. The type has to occur in the file.
  auto flipped = [&](const std::string& chunkType, std::size_t intoData) {
    Bytes b = good;
    const auto at = std::string(b.begin(), b.end()).find(chunkType);
    b.at(at + 4 + intoData) ^= 0x20;
    return b;
  };
  EXPECT_EQ(decodePng(flipped("IHDR", 13)).result, PngResult::badChecksum);  // the CRC itself
  // Byte 5 is the blue of palette entry 1. Any value is legal there, so only the CRC can give the
  // change away.
  EXPECT_EQ(decodePng(flipped("PLTE", 5)).result, PngResult::badChecksum);
  const auto idat = std::string(good.begin(), good.end()).find("IDAT");
  // The chunk's length stands in the four bytes before its type, high byte first. The lower two
  // are enough for this 5 x 3 picture, whose data is far below 65536 bytes.
  const std::size_t idatLength = std::size_t{good.at(idat - 2)} << 8 | good.at(idat - 1);
  // Here the compressed data is whole and only its CRC is wrong, which must still be refused.
  EXPECT_EQ(decodePng(flipped("IDAT", idatLength)).result, PngResult::badChecksum);
  // Damaged compressed data is found by zlib or by the CRC, whichever comes first.
  for (std::size_t at = 0; at < idatLength; ++at) {
    const PngResult result = decodePng(flipped("IDAT", at)).result;
    EXPECT_TRUE(result == PngResult::badChecksum || result == PngResult::invalid) << "byte " << at;
  }
  // A damaged comment is dropped; the picture is still whole.
  EXPECT_EQ(decodePng(flipped("tEXt", 3)).result, PngResult::decoded);
}

TEST(PngDecode, EveryCutOfAFileIsTruncatedAndNoFileIsNotPng) {
  const Bytes good = encodeIndexedPng(patternImage(9, 7), false).bytes;
  // Starts at 1 because an empty file counts as not a PNG, and ends one byte short of the whole,
  // where only the last CRC byte of IEND is missing.
  for (std::size_t length = 1; length < good.size(); ++length) {
    const DecodedPng png = decodePng(std::span(good).first(length));
    ASSERT_EQ(png.result, PngResult::truncated) << "cut at " << length << ": " << png.detail;
  }
  // Being short is not enough to count as truncated: the bytes present must match the PNG
  // signature. "BM6" differs at its first byte, and the last text only at the eighth, which is \r
  // in place of \n.
  for (const std::string text : {"", "BM6", "GIF89a\x01\x00\x01\x00", "\x89PNG\r\n\x1a\r"}) {
    EXPECT_EQ(decodePng(Bytes(text.begin(), text.end())).result, PngResult::notPng) << text;
  }
}

}  // namespace
}  // namespace amble::testing
