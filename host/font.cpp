#include "host/font.h"

namespace amble {

namespace {

// The rows of the 8 x 16 cell that make each row of the 8 x 8 one. The font
// draws capitals on rows 2-11 and the lower-case body on rows 5-11, so those
// seven rows keep five rows of their own (top, middle bar, bottom), the
// capitals' upper part and the descenders are squeezed, and the margins go.
struct RowSpan {
  std::size_t first, last;
};
constexpr RowSpan kSmallRows[8] = {{0, 2}, {3, 4}, {5, 5}, {6, 7}, {8, 8}, {9, 10}, {11, 11}, {12, 15}};

}  // namespace

const std::array<SmallGlyph, 256>& smallGlyphs() {
  static const std::array<SmallGlyph, 256> glyphs = [] {
    std::array<SmallGlyph, 256> g{};
    for (std::size_t c = 0; c < g.size(); ++c) {
      for (std::size_t row = 0; row < 8; ++row) {
        for (std::size_t from = kSmallRows[row].first; from <= kSmallRows[row].last; ++from) {
          g[c][row] = static_cast<std::uint8_t>(g[c][row] | kTextGlyphs[c][from]);
        }
      }
    }
    return g;
  }();
  return glyphs;
}

}  // namespace amble
