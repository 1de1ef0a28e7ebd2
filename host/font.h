// The window's character glyphs: code page 437 from the Terminus font (SIL
// Open Font License 1.1), 8 x 16 for the text screen and 8 x 8 for the text
// the graphics screen shows. Row by row, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace amble {

using TextGlyph = std::array<std::uint8_t, 16>;
using SmallGlyph = std::array<std::uint8_t, 8>;

// Generated at build time from the font file (make-font-table).
extern const std::array<TextGlyph, 256> kTextGlyphs;

// The 8 x 8 form: the 8 x 16 glyph's rows taken together in fixed groups of
// one to four, a pixel set where any row of its group has it, so that thin
// strokes and the lines of the box characters survive the halving.
const std::array<SmallGlyph, 256>& smallGlyphs();

}  // namespace amble
