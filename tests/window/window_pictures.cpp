/*
 * Computes reference pictures with plain loops over text cells, framebuffer bytes and DAC entries,
 * and compares such a picture with pixels obtained elsewhere. Both screen builders return an Image
 * of 0xRRGGBB values: text mode takes its colours from a fixed table, graphics mode converts the
 * DAC entries it is given. The comparison returns an empty string for equal pictures and otherwise
 * a message a test can print as it stands. No state is kept between calls, so their order is free.
 */
#include "tests/window/window_pictures.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/font.h"

namespace amble::testing {

namespace {

// The 16 text colours of the VGA's default palette, as published.
constexpr std::uint32_t kVgaText[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Spreads 0..63 over the whole of 0..255 with rounding: 21 gives 85, 42 gives 170 and 63 gives
// 255, where a plain shift by two would stop at 252.
std::uint32_t eightBit(Rgb6 c) {
  auto scale = [](int v) { return static_cast<std::uint32_t>(std::lround(v * 255.0 / 63.0)); };
  return scale(c.r) << 16 | scale(c.g) << 8 | scale(c.b);
}

// Nothing is clipped: the caller must keep the whole square inside the image.
void fill(Image& image, int x, int y, int size, std::uint32_t colour) {
  for (int dy = 0; dy < size; ++dy) {
    for (int dx = 0; dx < size; ++dx) image.pixels[static_cast<std::size_t>((y + dy) * image.width + x + dx)] = colour;
  }
}

}  // namespace

Image expectedTextScreen(const std::array<Cell, kRows * kColumns>& cells, bool cursorShown, int cursorRow,
                         int cursorColumn) {
  Image image{640, 400, std::vector<std::uint32_t>(640 * 400)};
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(row * 80 + column)];
      const std::uint32_t fg = kVgaText[cell.attr & 15];
      // Three bits only, so bit 7 of the attribute has no effect: 0x9E gives colour 14 on colour
      // 1.
      const std::uint32_t bg = kVgaText[(cell.attr >> 4) & 7];
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of a glyph row is its leftmost pixel.
          const bool set = (kTextGlyphs[cell.ch][static_cast<std::size_t>(y)] >> (7 - x)) & 1;
          image.pixels[static_cast<std::size_t>((row * 16 + y) * 640 + column * 8 + x)] = set ? fg : bg;
        }
      }
    }
  }
  if (cursorShown) {
    // Row and column count from 1, and only the column's upper end is clamped. Cursor (2, 7) reads
    // cell 86 and paints x 48 to 55 on picture rows 29 and 30.
    const int column = cursorColumn > 80 ? 80 : cursorColumn;
    const Cell& cell = cells[static_cast<std::size_t>((cursorRow - 1) * 80 + column - 1)];
    for (int y = 13; y <= 14; ++y) {
      for (int x = 0; x < 8; ++x) {
        image.pixels[static_cast<std::size_t>(((cursorRow - 1) * 16 + y) * 640 + (column - 1) * 8 + x)] =
            kVgaText[cell.attr & 15];
      }
    }
  }
  return image;
}

Image expectedGraphicsScreen(const std::uint8_t* framebuffer, const std::array<Rgb6, 256>& dac,
                             const std::array<Cell, kRows * kColumns>& cells, int scale) {
  Image image{320 * scale, 200 * scale, std::vector<std::uint32_t>(static_cast<std::size_t>(64000 * scale * scale))};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) fill(image, x * scale, y * scale, scale, eightBit(dac[framebuffer[y * 320 + x]]));
  }
  const auto& glyphs = smallGlyphs();
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 40; ++column) {
      // Rows stay 80 cells apart although 40 are shown, so the second row starts at cell 80.
      const Cell& cell = cells[static_cast<std::size_t>(row * 80 + column)];
      // Blank cells leave the framebuffer's picture visible; any other character covers its whole
      // 8 x 8 cell, unset pixels included.
      if (cell.ch == ' ' || cell.ch == 0) continue;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool set = (glyphs[cell.ch][static_cast<std::size_t>(y)] >> (7 - x)) & 1;
          fill(image, (column * 8 + x) * scale, (row * 8 + y) * scale, scale,
               eightBit(dac[static_cast<std::size_t>(set ? cell.attr & 15 : 0)]));
        }
      }
    }
  }
  return image;
}

std::string imageDifferences(const Image& want, int width, int height, const std::vector<std::uint32_t>& got) {
  // Checked first because the loop below indexes both vectors with the same i.
  if (width != want.width || height != want.height || got.size() != want.pixels.size()) {
    return "size " + std::to_string(width) + " x " + std::to_string(height) + ", want " +
           std::to_string(want.width) + " x " + std::to_string(want.height);
  }
  long differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The count goes up at each mismatch, but only the first one sets the index. At width 640,
    // index 1290 is reported as (10, 2).
    if (got[i] != want.pixels[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%ld pixels differ; first at (%d, %d): %06X, want %06X", differing,
                static_cast<int>(first % static_cast<std::size_t>(width)),
                static_cast<int>(first / static_cast<std::size_t>(width)), got[first], want.pixels[first]);
  return text;
}

bool writePng(const Image& image, const std::string& path) {
  const std::string raw = path + ".rgb";
  {
    // This stream's block ends before the command runs, so the file is flushed and closed when
    // Python opens it.
    std::ofstream out(raw, std::ios::binary);
    for (std::uint32_t p : image.pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
    if (!out) return false;
  }
  const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "Image.frombytes('RGB', (int(sys.argv[1]), int(sys.argv[2])), "
                              "open(sys.argv[3], 'rb').read()).save(sys.argv[4], optimize=True)\" " +
                              std::to_string(image.width) + " " + std::to_string(image.height) + " '" + raw +
                              "' '" + path + "'";
  // The result is kept so that the raw file can be removed whether or not the conversion worked.
  const bool ok = std::system(command.c_str()) == 0;
  ::unlink(raw.c_str());
  return ok;
}

}  // namespace amble::testing
