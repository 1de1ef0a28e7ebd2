#include "peds/palette_table.h"

namespace amble {

namespace {

constexpr std::size_t kColours = 256;

}  // namespace

BmpTableBuilder::BmpTableBuilder(std::vector<std::uint8_t>& table) : table_(table) {
  table_.reserve(table_.size() + 4 * kColours);
}

// Each group that reaches its fourth byte gives blue, green, red, 0; groups
// after the 256th are read and ignored.
void BmpTableBuilder::operator()(std::size_t index, std::uint8_t byte, bool) {
  switch (index % 4) {
    case 0:
      red_ = byte;
      break;
    case 1:
      green_ = byte;
      break;
    case 2:
      blue_ = byte;
      break;
    default:
      if (index / 4 < kColours) table_.insert(table_.end(), {blue_, green_, red_, std::uint8_t{0}});
      break;
  }
}

std::vector<std::uint8_t> bmpPaletteTable(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> table;
  BmpTableBuilder build(table);
  std::size_t index = 0;
  for (std::size_t at = kPaletteSkipped; at < file.size(); ++at) build(index++, file[at], false);
  build(index, std::uint8_t{0}, true);
  return table;
}

}  // namespace amble
