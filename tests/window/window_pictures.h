// What the window must show, built straight from the PC's data (text cells,
// Framebuffer, DAC) with the VGA's published colours and the font table, by
// code of the tests' own: nothing of the window's drawing is used here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace amble::testing {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The 80 x 25 text screen at 640 x 400; with `cursorShown`, the cursor's
// two lines at (cursorRow, cursorColumn), column 81 showing on column 80.
Image expectedTextScreen(const std::array<Cell, kRows * kColumns>& cells, bool cursorShown = false, int cursorRow = 1,
                         int cursorColumn = 1);

// The 320 x 200 screen at `scale`, its first 64,000 Framebuffer bytes in the
// DAC's colours, and the characters of the text cells' first 40 columns over
// it in 8 x 8 glyphs, colour (attribute & 15) on colour 0.
Image expectedGraphicsScreen(const std::uint8_t* framebuffer, const std::array<Rgb6, 256>& dac,
                             const std::array<Cell, kRows * kColumns>& cells, int scale);

// "" when `got` (width x height pixels, 0xRRGGBB) equals `want`, else where
// it differs first and how many pixels differ.
std::string imageDifferences(const Image& want, int width, int height, const std::vector<std::uint32_t>& got);

// Writes an image as a PNG file (through Pillow), for looking at a failure
// or for the documentation.
bool writePng(const Image& image, const std::string& path);

}  // namespace amble::testing
