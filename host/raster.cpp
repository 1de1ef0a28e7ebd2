/*
 * Turns a picture into rows of packed RGB pixels and works out where they go in an output.
 * rasterise sets the size from the mode and resizes the buffer before either drawing function
 * runs, since both write into it without bounds checks. Text and overlay cells share one glyph
 * routine; the placement is separate arithmetic that touches no pixels.
 */
#include "host/raster.h"

#include <algorithm>

#include "host/font.h"

namespace amble {

namespace {

constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

void drawCell(Raster& out, int x0, int y0, const std::uint8_t* rows, int height, std::uint32_t fg, std::uint32_t bg) {
  for (int y = 0; y < height; ++y) {
    std::uint32_t* line = &out.pixels[static_cast<std::size_t>((y0 + y) * out.width + x0)];
    const std::uint8_t bits = rows[y];
    // The top bit is the leftmost pixel: a row of 0xC0 gives two pixels of fg, then six of bg.
    for (int x = 0; x < 8; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
  }
}

void rasteriseText(const Picture& picture, Raster& out) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const PictureCell& c = picture.cell(row, column);
      drawCell(out, (column - 1) * 8, (row - 1) * 16, kTextGlyphs[c.ch].data(), 16, packRgb(c.fgRgb),
               packRgb(c.bgRgb));
    }
  }
  if (!picture.cursorShown || picture.cursorRow < 1 || picture.cursorRow > kRows || picture.cursorColumn < 1) return;
  // With a wrap pending the cursor stands past column 80; it shows on the
  // last column until the next character moves it.
  const int column = std::min(picture.cursorColumn, kColumns);
  const std::uint32_t colour = packRgb(picture.cell(picture.cursorRow, column).fgRgb);
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    std::uint32_t* at = &out.pixels[static_cast<std::size_t>(((picture.cursorRow - 1) * 16 + line) * out.width +
                                                              (column - 1) * 8)];
    std::fill(at, at + 8, colour);
  }
}

void rasteriseGraphics(const Picture& picture, Raster& out) {
  std::uint32_t palette[256];
  for (std::size_t i = 0; i < 256; ++i) palette[i] = packRgb(picture.palette[i]);
  // The indexed pixels fill the whole raster first, so that the overlay cells land on top.
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = palette[picture.pixels[i]];
  const auto& glyphs = smallGlyphs();
  for (int row = 1; row <= kOverlayRows; ++row) {
    for (int column = 1; column <= kOverlayColumns; ++column) {
      const OverlayCell& c = picture.overlayCell(row, column);
      if (!c.shown) continue;
      drawCell(out, (column - 1) * 8, (row - 1) * 8, glyphs[c.ch].data(), 8, packRgb(c.fg), packRgb(c.bg));
    }
  }
}

}  // namespace

void rasterise(const Picture& picture, Raster& out) {
  const bool text = picture.mode == Mode::text;
  out.width = text ? kTextPixelWidth : kScreenWidth;
  out.height = text ? kTextPixelHeight : kScreenHeight;
  // A resize to the same size keeps the old pixels; both modes overwrite every one, so nothing is
  // cleared.
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  if (text) {
    rasteriseText(picture, out);
  } else {
    rasteriseGraphics(picture, out);
  }
}

Placement placePicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, bool vgaAspect) {
  const int shownHeight = vgaAspect ? pictureHeight * 6 / 5 : pictureHeight;
  // For 640 x 400 in 1920 x 1080 with vgaAspect, shownHeight is 480 and the scale min(3, 2) = 2:
  // 1280 x 960 at (320, 60). In an output smaller than the picture the scale stays 1 and x or y
  // can be negative.
  const int scale = std::max(1, std::min(outputWidth / pictureWidth, outputHeight / shownHeight));
  Placement p;
  p.width = pictureWidth * scale;
  p.height = shownHeight * scale;
  p.x = (outputWidth - p.width) / 2;
  p.y = (outputHeight - p.height) / 2;
  return p;
}

}  // namespace amble
