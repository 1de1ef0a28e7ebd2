/*
 * Checks decodeBmp against programs that already read and write BMP, and against files built to be
 * refused. Python scripts, run first in each test that uses them, write files into a temporary
 * folder; the test then loads the bytes, decodes them and compares the outcome with what Pillow or
 * ImageMagick reads from the same path. Run-length streams and cut files are also assembled byte
 * by byte in memory, where the expected indices can be worked out by hand. The tests share no
 * state apart from the script texts, but they need Python with Pillow, ImageMagick and GIMP on the
 * machine.
 */
#include "convert/bmp_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/outside_tools.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace outside;
using Bytes = std::vector<std::uint8_t>;

// BMPs from Pillow, ImageMagick and a few made by hand (top-down rows, masks
// in an unusual order), written into the folder argv[1].
constexpr const char* kWriters = R"PY(
import struct, sys
from test_pictures import picture, indexed, rgb, rgba, magick
out = sys.argv[1]
indexed(256, 37, 9).save(out + "/pillow_8bit.bmp")
picture("1", 13, 7, lambda x, y: 255 * ((x + y) % 2)).save(out + "/pillow_1bit.bmp")
picture("L", 13, 7, lambda x, y: (x * 20 + y) % 256).save(out + "/pillow_grey.bmp")
picture("RGB", 31, 17, rgb).save(out + "/pillow_24bit.bmp")
picture("RGBA", 31, 17, rgba).save(out + "/pillow_32bit_alpha.bmp")
picture("RGBA", 31, 17, rgba).save(out + "/rgba.png")
indexed(16, 21, 5).save(out + "/p16.png")
magick(out, "rgba.png", [], "magick_32bit_alpha.bmp")
magick(out, "rgba.png", ["-alpha", "off"], "magick_24bit.bmp")
magick(out, "rgba.png", ["-alpha", "off"], "magick_bmp3_24bit.bmp", "BMP3")
magick(out, "rgba.png", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], "magick_16bit.bmp")
magick(out, "p16.png", ["-type", "Palette"], "magick_palette.bmp", "BMP3")
magick(out, "p16.png", ["-type", "Palette", "-compress", "RLE"], "magick_rle.bmp", "BMP3")
runs = picture("P", 40, 12, lambda x, y: (x // 7 + y) % 5 if y % 3 else (x * 3 + y) % 11)
runs.putpalette([(i * 37 + c * 91) % 256 for i in range(11) for c in range(3)])
runs.save(out + "/runs.png")
magick(out, "runs.png", ["-compress", "RLE"], "magick_rle_runs.bmp")
magick(out, "rgba.png", ["-alpha", "off"], "magick_os2.bmp", "BMP2")
def bmp(width, height, bits, rows, table=b"", compression=0, masks=b"", colours=0):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(rows), 0, 0, colours, 0)
    offset = 14 + len(header) + len(masks) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + masks + table + rows
def rows24(w, h, order):
    data = b""
    for y in order:
        row = b"".join(bytes(reversed(rgb(x, y))) for x in range(w))
        data += row + b"\0" * (-len(row) % 4)
    return data
open(out + "/topdown_24bit.bmp", "wb").write(bmp(5, -3, 24, rows24(5, 3, range(3))))
grey = b"".join(bytes([i, i, i, 0]) for i in range(256))
rows8 = b"".join(bytes([(x * 9 + y * 50) % 256 for x in range(6)]) + b"\0\0" for y in range(4))
open(out + "/topdown_8bit.bmp", "wb").write(bmp(6, -4, 8, rows8, grey))
high = struct.pack("<III", 0xFF000000, 0xFF0000, 0xFF00)
pixels = b"".join(struct.pack("<I", (x * 40) << 24 | (y * 60) << 16 | (x * y * 9) << 8) for y in range(3) for x in range(4))
open(out + "/bitfields_rgbx.bmp", "wb").write(bmp(4, 3, 32, pixels, compression=3, masks=high))
)PY";

// Decodes each picture written by kWriters and compares it with an independent reader: Pillow for
// the size and for pictures with a colour table, ImageMagick for true colour. A new picture needs
// both a line in the script and a row in the table below, since a file without a row goes
// unchecked here.
TEST(BmpRead, FilesFromOutsideToolsDecodeAsThoseToolsSeeThem) {
  TempDir dir;
  // The folder is put in single quotes because the argument passes through a shell; the script
  // sees it as argv[1].
  runPython(dir, kWriters, "'" + dir.path() + "'");
  struct Case {
    const char* file;
    // Decides which half of the result is compared below: indices and palette for indexed, the
    // rgba bytes for trueColour.
    DecodedImage::Kind kind;
  };
  const Case cases[] = {
      {"pillow_8bit.bmp", DecodedImage::Kind::indexed},
      {"pillow_1bit.bmp", DecodedImage::Kind::indexed},
      {"pillow_grey.bmp", DecodedImage::Kind::indexed},
      {"magick_palette.bmp", DecodedImage::Kind::indexed},
      {"topdown_8bit.bmp", DecodedImage::Kind::indexed},
      {"magick_rle.bmp", DecodedImage::Kind::indexed},
      {"magick_rle_runs.bmp", DecodedImage::Kind::indexed},
      {"pillow_24bit.bmp", DecodedImage::Kind::trueColour},
      {"pillow_32bit_alpha.bmp", DecodedImage::Kind::trueColour},
      {"magick_32bit_alpha.bmp", DecodedImage::Kind::trueColour},
      {"magick_24bit.bmp", DecodedImage::Kind::trueColour},
      {"magick_bmp3_24bit.bmp", DecodedImage::Kind::trueColour},
      {"magick_16bit.bmp", DecodedImage::Kind::trueColour},
      {"topdown_24bit.bmp", DecodedImage::Kind::trueColour},
      {"bitfields_rgbx.bmp", DecodedImage::Kind::trueColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    const DecodedBmp bmp = decodeBmp(fixtures::readFile(path));
    // An ASSERT leaves the whole test, so the cases after a file that fails to decode are not run;
    // the trace names the file that stopped it.
    ASSERT_EQ(bmp.result, BmpResult::decoded) << bmp.detail;
    ASSERT_EQ(bmp.image.kind, c.kind);
    const Image& image = bmp.image.image;
    const PillowImage pillow = readWithPillow(path);
    // For the top-down files the header holds a negative height, -3 or -4, yet the size compared
    // here is the plain 3 or 4.
    EXPECT_EQ(image.width, pillow.width);
    EXPECT_EQ(image.height, pillow.height);
    if (c.kind == DecodedImage::Kind::indexed) {
      // The index comparison relies on Pillow having kept one value a pixel; another mode would
      // mean it saw no colour table in the file.
      ASSERT_EQ(pillow.mode == "P" || pillow.mode == "L" || pillow.mode == "1", true) << pillow.mode;
      // Pillow turns a grey table into mode L or 1: compare the colours.
      Bytes colours;
      // Looks each index up in the decoded palette and adds alpha 255, which gives the same layout
      // as pillow.rgba. The 37 x 9 picture has 333 indices and so gives 1332 bytes; row padding
      // left in by mistake would show as a different length.
      for (std::uint8_t i : image.indices) {
        const Rgb8 e = image.palette[i];
        colours.insert(colours.end(), {e.r, e.g, e.b, 255});
      }
      EXPECT_TRUE(colours == pillow.rgba);
      // Only in mode P are Pillow's pixels table indices. In L and 1 they are grey levels, which
      // need not equal the index stored in the file.
      if (pillow.mode == "P") {
        EXPECT_EQ(image.indices, pillow.indices);
      }
      // A BMP colour table marks no entry as transparent, so no clear flag may be set, whatever
      // the fourth byte of an entry holds.
      EXPECT_EQ(bmp.image.clear.none(), true);
    } else {
      // ImageMagick takes the alpha of a 32-bit file as this reader does.
      const std::string magick = commandOutput("/usr/bin/convert '" + path + "' -depth 8 rgba:-");
      // ImageMagick writes bare RGBA bytes, top row first, so whole buffers can be compared. A
      // mismatch reports only false, not where the buffers differ.
      EXPECT_TRUE(bmp.image.rgba == Bytes(magick.begin(), magick.end()));
    }
  }
}

// argv[1]: the folder. Files whose headers say something wrong, each with
// only that fault.
constexpr const char* kBadFiles = R"PY(
import struct, sys
out = sys.argv[1]
def bmp(width, height, bits, rows=b"", table=b"", compression=0, masks=b"", colours=0, offset=None, size=40):
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, len(rows), 0, 0, colours, 0)
    header += b"\0" * (size - 40)
    if offset is None:
        offset = 14 + len(header) + len(masks) + len(table)
    return b"BM" + struct.pack("<IHHI", 0, 0, 0, offset) + header + masks + table + rows
def put(name, data):
    open(out + "/" + name, "wb").write(data)
put("zero_width.bmp", bmp(0, 3, 24))
put("wide.bmp", bmp(321, 1, 24, b"\0" * 964))
put("tall_topdown.bmp", bmp(1, -201, 24, b"\0" * 804))
put("bits7.bmp", bmp(4, 1, 7, b"\0" * 4))
put("bits2.bmp", bmp(4, 1, 2, b"\0" * 4, b"\0" * 16))
put("table300.bmp", bmp(4, 1, 8, b"\0" * 4, b"\0" * 1200, colours=300))
put("overlapping_masks.bmp", bmp(1, 1, 32, b"\0" * 4, compression=3, masks=struct.pack("<III", 0xFF, 0x1FF, 0xFF0000)))
put("gappy_mask.bmp", bmp(1, 1, 32, b"\0" * 4, compression=3, masks=struct.pack("<III", 0x101, 0xFF00, 0xFF0000)))
put("pixels_in_header.bmp", bmp(1, 1, 24, b"\0" * 4, offset=20))
put("masks_on_8bit.bmp", bmp(1, 1, 8, b"\0" * 4, b"\0" * 1024, compression=3))
put("compression9.bmp", bmp(1, 1, 24, b"\0" * 4, compression=9))
put("os2_v2.bmp", bmp(1, 1, 24, b"\0" * 4, size=64))
put("jpeg_inside.bmp", bmp(1, 1, 24, b"\0" * 4, compression=4))
put("table_cut.bmp", bmp(2, 1, 8, b"", b"\0" * 100)[:14 + 40 + 100])
)PY";

// Gives decodeBmp one faulty or unsupported file at a time and checks three things: the kind of
// refusal, the size reported with it, and whether a reason in words comes along.
TEST(BmpRead, RefusesWhatItCannotReadWithTheReason) {
  TempDir dir;
  runPython(dir, kBadFiles, "'" + dir.path() + "'");
  // Needed only for magick_os2.bmp, the last case; the other files come from kBadFiles.
  runPython(dir, kWriters, "'" + dir.path() + "'");
  struct Case {
    const char* file;
    BmpResult result;
    // The size the decoder reports although it refuses the file. It is 0 x 0 where the width is
    // zero or the header is an OS/2 one; otherwise it is the header's size without the sign, so a
    // height of -201 is expected as 201.
    int width, height;
  };
  // The pixel data of the two oversized files is complete, so only the size can be the cause: 321
  // pixels of 3 bytes are 963, padded to 964, and 201 rows of 4 bytes are 804. The file
  // table_cut.bmp holds 100 of the 1024 bytes its 256 colours need, which counts as truncated, not
  // invalid.
  const Case cases[] = {
      {"zero_width.bmp", BmpResult::invalid, 0, 0},
      {"wide.bmp", BmpResult::tooLarge, 321, 1},
      {"tall_topdown.bmp", BmpResult::tooLarge, 1, 201},
      {"bits7.bmp", BmpResult::invalid, 4, 1},
      {"bits2.bmp", BmpResult::unsupported, 4, 1},
      {"table300.bmp", BmpResult::invalid, 4, 1},
      {"overlapping_masks.bmp", BmpResult::invalid, 1, 1},
      {"gappy_mask.bmp", BmpResult::invalid, 1, 1},
      {"pixels_in_header.bmp", BmpResult::invalid, 1, 1},
      {"masks_on_8bit.bmp", BmpResult::invalid, 1, 1},
      {"compression9.bmp", BmpResult::invalid, 1, 1},
      {"os2_v2.bmp", BmpResult::unsupported, 0, 0},
      {"jpeg_inside.bmp", BmpResult::unsupported, 1, 1},
      {"table_cut.bmp", BmpResult::truncated, 2, 1},
      {"magick_os2.bmp", BmpResult::unsupported, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodedBmp bmp = decodeBmp(fixtures::readFile(dir / c.file));
    EXPECT_EQ(bmp.result, c.result);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height);
    // Only invalid and unsupported carry a detail text. For tooLarge and truncated it must be
    // empty, so the check below works in both directions.
    const bool explained = c.result == BmpResult::invalid || c.result == BmpResult::unsupported;
    EXPECT_EQ(bmp.detail.empty(), !explained) << bmp.detail;
  }
}

// Run-length encoded files: RLE4 as GIMP writes it (RLE8 from ImageMagick is
// in the table above), read as Pillow reads it; the same stream with the
// rows top-down; and streams that are damaged in each way a stream can be.
TEST(BmpRead, RunLengthEncodedFiles) {
  TempDir dir;
  runPython(dir, kWriters, "'" + dir.path() + "'");
  // The cd lets GIMP find runs.png by its bare name and puts its profile inside the temporary
  // folder. Its output is thrown away, so a failed run shows only in the checks on gimp_rle4.bmp
  // that follow.
  commandOutput("cd '" + dir.path() +
                "' && GIMP2_DIRECTORY=\"$PWD/gimp-profile\" gimp-console -i -n -d -f -b '(let* ((image (car "
                "(gimp-file-load RUN-NONINTERACTIVE \"runs.png\" \"runs.png\"))) (drawable (car "
                "(gimp-image-get-active-drawable image)))) (file-bmp-save2 RUN-NONINTERACTIVE image drawable "
                "\"gimp_rle4.bmp\" \"gimp_rle4.bmp\" 1 1 0))' -b '(gimp-quit 0)' >/dev/null 2>&1");
  const Bytes gimp = fixtures::readFile(dir / "gimp_rle4.bmp");
  // Guards the reads at offsets 28 and 30 below, and stops the test here if GIMP left no file.
  ASSERT_GE(gimp.size(), 34u);
  // Offset 28 holds the bits a pixel and offset 30 the compression, both little-endian, so the low
  // byte is enough. Without these two checks an uncompressed file would pass and RLE4 would go
  // untested.
  ASSERT_EQ(gimp[28], 4) << "GIMP wrote 4 bits a pixel";
  ASSERT_EQ(gimp[30], 2) << "GIMP compressed with RLE4";
  const DecodedBmp four = decodeBmp(gimp);
  ASSERT_EQ(four.result, BmpResult::decoded) << four.detail;
  const PillowImage pillow = readWithPillow(dir / "gimp_rle4.bmp");
  EXPECT_EQ(four.image.image.indices, pillow.indices);
  // The runs picture uses 11 colours, so only those entries are compared. Pillow's palette is
  // flat, three bytes a colour: entry 10 is bytes 30 to 32.
  for (std::size_t i = 0; i < 11; ++i) {
    const Rgb8 c = four.image.image.palette[i];
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}),
              (std::vector<int>(pillow.palette.begin() + static_cast<long>(3 * i),
                                pillow.palette.begin() + static_cast<long>(3 * i + 3))));
  }

  // Top-down: the same stream gives the rows in the other order.
  Bytes magick = fixtures::readFile(dir / "magick_rle_runs.bmp");
  const DecodedBmp bottomUp = decodeBmp(magick);
  ASSERT_EQ(bottomUp.result, BmpResult::decoded) << bottomUp.detail;
  ASSERT_EQ(magick[30], 1) << "ImageMagick compressed with RLE8";
  // A negative height means top-down rows. The picture is 12 high, so -12 goes into offsets 22 to
  // 25, low byte first, as F4 FF FF FF; the compressed stream itself stays untouched.
  const std::int32_t height = -bottomUp.height;
  for (int k = 0; k < 4; ++k) magick[22 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(height >> (8 * k));
  const DecodedBmp topDown = decodeBmp(magick);
  ASSERT_EQ(topDown.result, BmpResult::decoded) << topDown.detail;
  const int w = bottomUp.width;
  for (int y = 0; y < bottomUp.height; ++y) {
    for (int x = 0; x < w; ++x) {
      // Row y of one must be row height - 1 - y of the other: row 0 against row 11, for example.
      ASSERT_EQ(topDown.image.image.indices[static_cast<std::size_t>(y * w + x)],
                bottomUp.image.image.indices[static_cast<std::size_t>((bottomUp.height - 1 - y) * w + x)]);
    }
  }

  // Hand-made streams of a 4 x 2 picture (the first row in the stream is
  // the bottom one).
  const auto file = [](int bits, int compression, const Bytes& stream) {
    // Fills offsets 0 to 27: the pixel offset 70 (54 header bytes and 16 table bytes) at 10, the
    // header size 40 at 14, width 4 at 18, height 2 at 22 and one plane at 26. The bits must
    // therefore be pushed next, to land at 28, and the compression at 30. The file size field
    // stays zero.
    Bytes f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 16, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0};
    f.push_back(static_cast<std::uint8_t>(bits));
    f.push_back(0);
    f.push_back(static_cast<std::uint8_t>(compression));
    // Zeros up to offset 46, where the number of colours belongs; with 0 there the table would
    // count as full size and the stream would be taken for part of it.
    f.resize(46, 0);
    f.push_back(4);  // four colours
    f.resize(54, 0);
    for (std::uint8_t i = 0; i < 4; ++i) f.insert(f.end(), {i, i, i, 0});
    f.insert(f.end(), stream.begin(), stream.end());
    return f;
  };
  struct Case {
    const char* what;
    int bits, compression;
    Bytes stream;
    BmpResult result;
    Bytes indices;  // top row first
  };
  // In the first case 4,1 fills the bottom row with 1, 0,0 ends the row, 2,2 and 2,3 give 2 2 3 3
  // above it, and 0,1 ends the picture. In the RLE4 case 3,0x12 alternates the nibbles to 1 2 1
  // and leaves the fourth pixel at 0. A missing end mark is accepted once the last row has been
  // filled, but a stream that stops after the first row is truncated. Runs too long for a row are
  // cut, whereas a move outside the picture is invalid.
  const Case cases[] = {
      {"runs", 8, 1, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, BmpResult::decoded, {2, 2, 3, 3, 1, 1, 1, 1}},
      {"as they are, padded", 8, 1, {0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 1}, BmpResult::decoded,
       {3, 2, 1, 0, 1, 2, 3, 0}},
      {"a move leaves the background", 8, 1, {0, 2, 1, 1, 2, 3, 0, 1}, BmpResult::decoded, {0, 3, 3, 0, 0, 0, 0, 0}},
      {"the end mark left out", 8, 1, {4, 1, 0, 0, 4, 2, 0, 0}, BmpResult::decoded, {2, 2, 2, 2, 1, 1, 1, 1}},
      {"RLE4 runs and nibbles", 4, 2, {3, 0x12, 0, 0, 0, 4, 0x30, 0x21, 0, 1}, BmpResult::decoded,
       {3, 0, 2, 1, 1, 2, 1, 0}},
      {"cut short in a pair", 8, 1, {4, 1, 0}, BmpResult::truncated, {}},
      {"cut short in a move", 8, 1, {0, 2, 1}, BmpResult::truncated, {}},
      {"cut short in indices as they are", 8, 1, {0, 4, 1, 2}, BmpResult::truncated, {}},
      {"no end before the last row", 8, 1, {4, 1, 0, 0}, BmpResult::truncated, {}},
      {"runs past the row's end are cut there", 8, 1, {6, 1, 0, 0, 0, 5, 1, 2, 3, 0, 1, 0, 0, 1}, BmpResult::decoded,
       {1, 2, 3, 0, 1, 1, 1, 1}},
      {"a move past the right edge", 8, 1, {0, 2, 5, 0, 0, 1}, BmpResult::invalid, {}},
      {"a move past the top", 8, 1, {0, 2, 0, 3, 0, 1}, BmpResult::invalid, {}},
      {"RLE8 on 4 bits a pixel", 4, 1, {0, 1}, BmpResult::invalid, {}},
      {"RLE4 on 8 bits a pixel", 8, 2, {0, 1}, BmpResult::invalid, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedBmp bmp = decodeBmp(file(c.bits, c.compression, c.stream));
    EXPECT_EQ(bmp.result, c.result) << bmp.detail;
    if (c.result == BmpResult::decoded) {
      EXPECT_EQ(bmp.image.image.indices, c.indices);
    }
    if (c.result == BmpResult::invalid) {
      EXPECT_FALSE(bmp.detail.empty());
    }
  }
}

// Builds an 8 x 3 picture of 24 bits by hand and decodes each shorter beginning of it, so that a
// cut in the header, the gap or the pixels gives the same answer: truncated.
TEST(BmpRead, EveryCutOfAFileIsTruncatedAndOtherFilesAreNotBmp) {
  // 8 pixels a row: no row padding, so every cut loses pixels.
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 8, 0, 0, 0, 40, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
  file.resize(54, 0);
  for (int i = 0; i < 8 * 3 * 3; ++i) file.push_back(static_cast<std::uint8_t>(i * 7));
  // Put in after the pixels were appended, so these bytes push them from offset 54 to 62, the
  // value in the header. A reader that ignored that offset would find 8 bytes too many and miss
  // the cuts near the end.
  file.insert(file.begin() + 54, {1, 2, 3, 4, 5, 6, 7, 8});  // bytes the offset skips
  // The whole file has to decode first; otherwise the refusals below could come from a mistake in
  // the header rather than from the cut.
  ASSERT_EQ(decodeBmp(file).result, BmpResult::decoded);
  // Starts at 1 because a lone B may still be the beginning of a BMP and counts as truncated,
  // while an empty file is expected as notBmp below.
  for (std::size_t length = 1; length < file.size(); ++length) {
    const DecodedBmp bmp = decodeBmp(std::span(file).first(length));
    ASSERT_EQ(bmp.result, BmpResult::truncated) << "cut at " << length << ": " << bmp.detail;
  }
  // BA shares its first letter with the BMP mark, so both letters have to be checked before a file
  // is taken for a BMP.
  for (const std::string text : {"", "BA", "\x89PNG", "GIF89a"}) {
    EXPECT_EQ(decodeBmp(Bytes(text.begin(), text.end())).result, BmpResult::notBmp) << text;
  }
}

}  // namespace
}  // namespace amble::testing
