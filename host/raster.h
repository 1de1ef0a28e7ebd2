// The picture of the PC in real pixels, as the window shows it: the text
// screen at 640 x 400 (80 x 25 cells of 8 x 16), the graphics screen at
// 320 x 200 with its 40 x 25 text cells of 8 x 8. No window system here, so
// tests and screenshots use it directly.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/picture.h"

namespace amble {

constexpr int kTextPixelWidth = kColumns * 8;  // 640
constexpr int kTextPixelHeight = kRows * 16;   // 400

// Pixels row by row as 0xRRGGBB.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Raster&) const = default;
};

constexpr std::uint32_t packRgb(Rgb8 c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// Draws `picture` into `out`, sized for its mode. The text cursor is the
// VGA's: two lines (13 and 14 of the cell's 16) in the colour of the text
// under it, steady.
void rasterise(const Picture& picture, Raster& out);

// Where a picture of pictureWidth x pictureHeight pixels goes in an output of
// outputWidth x outputHeight: scaled by the largest whole number that fits
// (at least 1), centred. With vgaAspect the height is stretched by 6/5, as a
// 4:3 monitor shows the 320 x 200 and 640 x 400 modes.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};
Placement placePicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, bool vgaAspect);

}  // namespace amble
