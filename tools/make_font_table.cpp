// Reads an 8 x 16 bitmap font in the X11 PCF format (uncompressed) and writes
// a C++ source file holding the glyphs of the 256 code page 437 characters,
// 16 rows of one byte each (bit 7 is the leftmost pixel).
//
//   make-font-table FONT.pcf OUT.cpp
//
// The font is indexed by Unicode code point; each CP437 byte is looked up
// through the code page's table. The build fails when a glyph is missing.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace {

// Table types of the PCF table of contents.
constexpr std::uint32_t kAccelerators = 1u << 1;
constexpr std::uint32_t kMetrics = 1u << 2;
constexpr std::uint32_t kBitmaps = 1u << 3;
constexpr std::uint32_t kEncodings = 1u << 5;
constexpr std::uint32_t kBdfAccelerators = 1u << 8;

// Bits of a table's format word.
constexpr std::uint32_t kGlyphPadMask = 3;
constexpr std::uint32_t kMostSignificantByteFirst = 1u << 2;
constexpr std::uint32_t kMostSignificantBitFirst = 1u << 3;
// The two bits from here up hold the scan unit as a power of two, in bytes.
constexpr std::uint32_t kScanUnitShift = 4;
constexpr std::uint32_t kCompressedMetrics = 0x100;

constexpr int kWidth = 8;
constexpr int kHeight = 16;

// Extents around the glyph's origin on the baseline: the bitmap is right - left pixels wide and
// ascent + descent rows high.
struct Metrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

// Holds the whole file in memory and decodes tables on demand. Table reads go through byteAt(), so
// a truncated file or a bad offset past the end throws instead of reading outside the data.
class Pcf {
 public:
  explicit Pcf(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {
    if (data_.size() < 8 || data_[0] != 1 || data_[1] != 'f' || data_[2] != 'c' || data_[3] != 'p') {
      throw std::runtime_error("not a PCF font");
    }
    const std::uint32_t tables = little32(4);
    for (std::uint32_t i = 0; i < tables; ++i) {
      // Entries of 16 bytes follow the 8-byte header, so entry 2 starts at byte 40.
      const std::size_t at = 8 + 16 * static_cast<std::size_t>(i);
      toc_.push_back({little32(at), little32(at + 4), little32(at + 8), little32(at + 12)});
    }
  }

  // The font's ascent, from its accelerator table.
  int fontAscent() {
    const Table& t = table(has(kBdfAccelerators) ? kBdfAccelerators : kAccelerators);
    // The 12 bytes skipped are the format word and eight bytes of flags.
    return static_cast<int>(static_cast<std::int32_t>(word32(t, t.offset + 12)));
  }

  std::vector<Metrics> metrics() {
    const Table& t = table(kMetrics);
    std::vector<Metrics> out;
    std::size_t at = t.offset + 4;
    // Compressed entries are five bytes, each biased by 128, so a stored 136 means 8, and their
    // count has 16 bits. Uncompressed entries are 12 bytes with a 32-bit count; the sixth 16-bit
    // field is skipped. In both cases the position in the result is the glyph index, which
    // cellRows() relies on.
    if (format(t) & kCompressedMetrics) {
      const std::size_t count = word16(t, at);
      at += 2;
      for (std::size_t i = 0; i < count; ++i, at += 5) {
        out.push_back({byteAt(at) - 128, byteAt(at + 1) - 128, byteAt(at + 2) - 128, byteAt(at + 3) - 128,
                       byteAt(at + 4) - 128});
      }
    } else {
      const std::size_t count = word32(t, at);
      at += 4;
      for (std::size_t i = 0; i < count; ++i, at += 12) {
        auto s16 = [&](std::size_t k) { return static_cast<int>(static_cast<std::int16_t>(word16(t, at + k))); };
        out.push_back({s16(0), s16(2), s16(4), s16(6), s16(8)});
      }
    }
    return out;
  }

  // The glyph index of a code point, or -1.
  int glyphIndex(char32_t cp) {
    const Table& t = table(kEncodings);
    const std::size_t at = t.offset + 4;
    const std::uint32_t firstColumn = word16(t, at), lastColumn = word16(t, at + 2);
    const std::uint32_t firstRow = word16(t, at + 4), lastRow = word16(t, at + 6);
    const std::uint32_t row = cp >> 8, column = cp & 0xFF;
    if (cp > 0xFFFF || row < firstRow || row > lastRow || column < firstColumn || column > lastColumn) return -1;
    // The index array is a grid of rows (high byte) by columns (low byte), covering only the
    // ranges the font declares. With rows from 0 and columns 32 to 255, U+0141 is row 1, column
    // 65, so slot 1 * 224 + 33 = 257.
    const std::size_t slot = (row - firstRow) * (lastColumn - firstColumn + 1) + (column - firstColumn);
    // The 10 bytes skipped are the four bounds and the default character.
    const std::uint32_t index = word16(t, at + 10 + 2 * slot);
    // 0xFFFF marks a code point inside the grid that has no glyph.
    return index == 0xFFFF ? -1 : static_cast<int>(index);
  }

  // Row `y` of glyph `index` as pixels from the left, `width` of them.
  std::vector<bool> glyphRow(int index, int y, int width) {
    const Table& t = table(kBitmaps);
    const std::uint32_t f = format(t);
    const std::size_t count = word32(t, t.offset + 4);
    // Only `index` is checked here. `y` and `width` must come from the same glyph's metrics, or
    // the bits read belong to other data.
    if (index < 0 || static_cast<std::size_t>(index) >= count) throw std::runtime_error("glyph index out of range");
    const std::size_t offsets = t.offset + 8;
    // After the per-glyph offsets come four 32-bit sizes, one for each padding choice; the 16
    // steps over them to the bitmap data.
    const std::size_t bitmaps = offsets + 4 * count + 16;
    const std::size_t pad = std::size_t{1} << (f & kGlyphPadMask);
    const std::size_t unit = std::size_t{1} << ((f >> kScanUnitShift) & 3);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    // Rounds each row up to the padding unit: a glyph 8 pixels wide has 1 byte per row, but with a
    // pad of 4 its rows lie 4 bytes apart.
    const std::size_t stride = (rowBytes + pad - 1) / pad * pad;
    const std::size_t start = bitmaps + word32(t, offsets + 4 * static_cast<std::size_t>(index)) +
                              static_cast<std::size_t>(y) * stride;
    // When byte order and bit order disagree, the bytes within each scan unit lie in reverse of
    // pixel order. With a unit of 4, byte 0 is read from 3 and byte 5 from 6.
    const bool swapBytes = ((f & kMostSignificantByteFirst) != 0) != ((f & kMostSignificantBitFirst) != 0);
    std::vector<bool> pixels;
    for (int x = 0; x < width; ++x) {
      std::size_t b = static_cast<std::size_t>(x) / 8;
      if (swapBytes) b = b / unit * unit + (unit - 1 - b % unit);
      const int bit = x % 8;
      const std::uint8_t byte = static_cast<std::uint8_t>(byteAt(start + b));
      pixels.push_back((f & kMostSignificantBitFirst) ? (byte >> (7 - bit)) & 1 : (byte >> bit) & 1);
    }
    return pixels;
  }

 private:
  // One entry of the table of contents; `offset` counts from the start of the file.
  struct Table {
    std::uint32_t type, format, size, offset;
  };

  bool has(std::uint32_t type) const {
    for (const Table& t : toc_) {
      if (t.type == type) return true;
    }
    return false;
  }
  // The reference points into toc_, which does not change after construction. A missing table
  // throws, so has() must be asked first where a table is optional.
  const Table& table(std::uint32_t type) const {
    for (const Table& t : toc_) {
      if (t.type == type) return t;
    }
    throw std::runtime_error("PCF table " + std::to_string(type) + " missing");
  }
  int byteAt(std::size_t at) const {
    if (at >= data_.size()) throw std::runtime_error("PCF file cut short");
    return data_[at];
  }
  // Each byte is widened to unsigned before shifting, because a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  std::uint32_t little32(std::size_t at) const {
    return static_cast<std::uint32_t>(byteAt(at)) | static_cast<std::uint32_t>(byteAt(at + 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(at + 2)) << 16 | static_cast<std::uint32_t>(byteAt(at + 3)) << 24;
  }
  // A table's own format word is always little-endian; its other fields
  // follow the byte order the word names.
  std::uint32_t format(const Table& t) const { return little32(t.offset); }
  // `at` is a position in the whole file, not within `t`; the table serves only to supply the byte
  // order.
  std::uint32_t word16(const Table& t, std::size_t at) const {
    const auto a = static_cast<std::uint32_t>(byteAt(at)), b = static_cast<std::uint32_t>(byteAt(at + 1));
    return (format(t) & kMostSignificantByteFirst) ? a << 8 | b : b << 8 | a;
  }
  std::uint32_t word32(const Table& t, std::size_t at) const {
    if (!(format(t) & kMostSignificantByteFirst)) return little32(at);
    return static_cast<std::uint32_t>(byteAt(at)) << 24 | static_cast<std::uint32_t>(byteAt(at + 1)) << 16 |
           static_cast<std::uint32_t>(byteAt(at + 2)) << 8 | static_cast<std::uint32_t>(byteAt(at + 3));
  }

  std::vector<std::uint8_t> data_;
  std::vector<Table> toc_;
};

// The 16 rows of one character's glyph, placed in the 8 x 16 cell by its
// metrics (baseline at the font's ascent).
std::vector<std::uint8_t> cellRows(Pcf& font, const std::vector<Metrics>& metrics, int ascent, char32_t cp) {
  const int index = font.glyphIndex(cp);
  // The encoding table and the metrics table are separate, so an index is also checked against the
  // number of metrics before use.
  if (index < 0 || static_cast<std::size_t>(index) >= metrics.size()) {
    char text[64];
    std::snprintf(text, sizeof text, "the font has no glyph for U+%04X", static_cast<unsigned>(cp));
    throw std::runtime_error(text);
  }
  const Metrics& m = metrics[static_cast<std::size_t>(index)];
  const int width = m.right - m.left;
  std::vector<std::uint8_t> rows(kHeight, 0);
  for (int y = 0; y < m.ascent + m.descent; ++y) {
    // Lines the glyph's baseline up with the font's: with a font ascent of 12 and a glyph ascent
    // of 10, bitmap row 0 lands in cell row 2. Rows outside the cell are dropped, and a glyph
    // without rows leaves the cell blank.
    const int cellY = ascent - m.ascent + y;
    if (cellY < 0 || cellY >= kHeight) continue;
    const std::vector<bool> pixels = font.glyphRow(index, y, width);
    for (int x = 0; x < width; ++x) {
      const int cellX = m.left + x;
      // m.left may be negative or push pixels past the right edge; those are clipped, which also
      // keeps the shift below within 0 to 7.
      if (pixels[static_cast<std::size_t>(x)] && cellX >= 0 && cellX < kWidth) {
        // Column 0 is bit 7, so cellX 2 sets 0x20.
        rows[static_cast<std::size_t>(cellY)] |= static_cast<std::uint8_t>(0x80 >> cellX);
      }
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-font-table FONT.pcf OUT.cpp\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the font");
    Pcf font(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    const std::vector<Metrics> metrics = font.metrics();
    const int ascent = font.fontAscent();
    // The whole text is built in memory before the output file is opened, so a missing glyph or a
    // damaged font leaves an existing output file untouched.
    std::string out =
        "// Generated by make-font-table from the Terminus font (SIL Open Font\n"
        "// License 1.1): the 8 x 16 glyphs of code page 437.\n"
        "#include \"host/font.h\"\n\nnamespace amble {\n\n"
        "const std::array<TextGlyph, 256> kTextGlyphs = {{\n";
    // Entries are written in byte order, so the array index is the code page 437 byte itself.
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t cp = amble::cp437CodePoint(static_cast<std::uint8_t>(byte));
      out += "    {{";
      for (std::uint8_t row : cellRows(font, metrics, ascent, cp)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", row);
        out += hex;
      }
      char note[32];
      std::snprintf(note, sizeof note, "}},  // %02X U+%04X\n", byte, static_cast<unsigned>(cp));
      out += note;
    }
    out += "}};\n\n}  // namespace amble\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out;
    // Also catches a file that could not be opened, since writing to it fails as well.
    if (!file) throw std::runtime_error("cannot write the table");
  } catch (const std::exception& error) {
    // The nonzero exit status is what lets a build stop here; wrong usage returns 2 instead.
    std::fprintf(stderr, "make-font-table: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
