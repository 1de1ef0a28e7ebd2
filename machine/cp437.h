// Code page 437, the PC's character set, as Unicode: glyphs for a terminal,
// and the characters of bytes written out as UTF-8 text.
#pragma once

#include <cstdint>
#include <string_view>

namespace amble {

// The glyph of a CP437 byte in UTF-8. Control bytes have their PC glyphs
// (0x01 a smiling face, 0x0D a note, 0x7F a house); 0x00 is a blank.
std::string_view cp437Glyph(std::uint8_t byte);

// The Unicode code point shown for a CP437 byte.
char32_t cp437CodePoint(std::uint8_t byte);

// The CP437 byte showing code point `cp`, or -1 when the code page has none.
// Printable ASCII maps to itself; control code points have no byte.
int cp437FromCodePoint(char32_t cp);

// A CP437 byte on a terminal whose character set is not UTF-8: box drawing
// and shades as characters of the terminal's line-drawing set (DEC special
// graphics, selected with ESC ( 0), everything else as an ASCII look-alike
// or "?". A full block is a blank shown in the foreground colour (`solid`);
// half blocks are blanks.
struct AsciiGlyph {
  char ch = ' ';
  bool lineDrawing = false;
  bool solid = false;
};
AsciiGlyph cp437Ascii(std::uint8_t byte);

}  // namespace amble
