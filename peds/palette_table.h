// The game palette file's colours as the BMP colour table holds them, from
// the file's bytes alone: blue, green, red, 0 for each group of four bytes
// from position 66 on, the read past the file's end giving one more 0, at
// most 256 entries (a short file gives fewer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace amble {

// The first 65 bytes of the palette file come before the colours.
constexpr std::size_t kPaletteSkipped = 65;

// Builds the table from the colour bytes handed on one by one, index
// counting from 0, the extra 0 of the read past the end last.
class BmpTableBuilder {
 public:
  explicit BmpTableBuilder(std::vector<std::uint8_t>& table);
  void operator()(std::size_t index, std::uint8_t byte, bool last);

 private:
  std::vector<std::uint8_t>& table_;
  std::uint8_t red_ = 0, green_ = 0, blue_ = 0;
};

std::vector<std::uint8_t> bmpPaletteTable(std::span<const std::uint8_t> file);

}  // namespace amble
