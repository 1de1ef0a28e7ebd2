// The window's glyph table against the same font in its code page 437 form
// as Pillow reads it: our PCF reader and the code page mapping on one side,
// Pillow's reader and the font's own DOS encoding on the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "host/font.h"
#include "tests/support/tmux.h"

namespace amble::testing {
namespace {

const char* const kDosFont = "/usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz";

std::string hexRows(const TextGlyph& glyph) {
  std::string out;
  for (std::uint8_t row : glyph) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", row);
    out += hex;
  }
  return out;
}

TEST(WindowFont, GlyphsAreTheFontsCodePage437Form) {
  int status = -1;
  const std::string listing = runCommand(
      {"/usr/bin/python3", std::string(AMBLE_SOURCE_DIR) + "/tests/tools/dos_font_glyphs.py", kDosFont}, &status);
  ASSERT_EQ(status, 0) << listing;
  std::istringstream lines(listing);
  std::string line;
  int compared = 0;
  for (int code = 0; code < 256 && std::getline(lines, line); ++code) {
    // The PC shows NUL as a blank; the DOS form draws a box there. Two
    // characters (0x07 and 0x0E) are missing from that form: those come
    // from the Unicode form alone.
    if (code == 0 || line == "-") continue;
    EXPECT_EQ(hexRows(kTextGlyphs[static_cast<std::size_t>(code)]), line) << "character " << code;
    ++compared;
  }
  EXPECT_EQ(compared, 253);
  EXPECT_EQ(hexRows(kTextGlyphs[0]), std::string(32, '0'));
  for (std::size_t code : {0x07u, 0x0Eu}) {
    EXPECT_NE(hexRows(kTextGlyphs[code]), std::string(32, '0')) << code;
    EXPECT_NE(kTextGlyphs[code], kTextGlyphs['?']) << code;
  }
}

// Box-drawing and block characters still meet their neighbours in the
// 8 x 8 form: each edge of the cell is touched exactly where it was.
TEST(WindowFont, SmallGlyphsKeepTheEdgesOfBoxCharacters) {
  const auto& small = smallGlyphs();
  for (int code = 0xB0; code <= 0xDF; ++code) {
    const TextGlyph& big = kTextGlyphs[static_cast<std::size_t>(code)];
    const SmallGlyph& g = small[static_cast<std::size_t>(code)];
    std::uint8_t bigLeft = 0, bigRight = 0, smallLeft = 0, smallRight = 0;
    for (std::uint8_t row : big) {
      bigLeft |= row & 0x80;
      bigRight |= row & 0x01;
    }
    for (std::uint8_t row : g) {
      smallLeft |= row & 0x80;
      smallRight |= row & 0x01;
    }
    EXPECT_EQ(g[0] != 0, big[0] != 0) << "top edge of " << code;
    EXPECT_EQ(g[7] != 0, big[15] != 0) << "bottom edge of " << code;
    EXPECT_EQ(g[0] & big[0], big[0]) << "top edge columns of " << code;
    EXPECT_EQ(g[7] & big[15], big[15]) << "bottom edge columns of " << code;
    EXPECT_EQ(smallLeft, bigLeft) << "left edge of " << code;
    EXPECT_EQ(smallRight, bigRight) << "right edge of " << code;
  }
}

}  // namespace
}  // namespace amble::testing
