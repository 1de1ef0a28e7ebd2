// The small image type of a frame and of the codecs that read and write it:
// palette indices row by row from the top, with the colour table they index.
// Codecs are functions of bytes and Images; they know nothing of the program
// around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/colour.h"

namespace amble {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width x height, row by row, top row first
  std::array<Rgb8, 256> palette{};
  int colours = 256;      // entries of `palette` the file defined
  int transparent = -1;   // the index that stands for "no pixel", or -1

  std::uint8_t at(int x, int y) const {
    return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

}  // namespace amble
