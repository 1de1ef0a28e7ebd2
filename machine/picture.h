// What the PC shows, decided in one place for every front-end: the text
// screen as cells in their VGA colours, or the 320 x 200 graphics screen as
// palette indices with the DAC's colours and the 40-column text printed over
// it. A front-end only encodes this picture (terminal cells, sixel, kitty, a
// window's texture).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/colour.h"
#include "machine/pc.h"

namespace amble {

// The 16 VGA text colours as the VGA shows them (the default palette's first
// 16 entries).
const std::array<Rgb8, 16>& vgaTextColours();

struct PictureCell {
  std::uint8_t ch = ' ';  // code page 437
  std::uint8_t fg = 7;    // text colour 0-15
  std::uint8_t bg = 0;    // background colour 0-7
  Rgb8 fgRgb{};
  Rgb8 bgRgb{};
  bool operator==(const PictureCell&) const = default;
};

// A character printed on the graphics screen: it lies over the picture, in
// its palette colour on colour 0, as the BIOS draws it.
struct OverlayCell {
  bool shown = false;  // false: the picture shows through
  std::uint8_t ch = ' ';
  Rgb8 fg{};
  Rgb8 bg{};
  bool operator==(const OverlayCell&) const = default;
};

constexpr int kOverlayColumns = kScreenWidth / 8;  // 40
constexpr int kOverlayRows = kRows;

struct Picture {
  Mode mode = Mode::text;

  // Text mode: 80 x 25 cells, row by row, and the cursor (1-based) where it
  // shows (only while a line is being typed).
  std::array<PictureCell, kRows * kColumns> cells{};
  bool cursorShown = false;
  int cursorRow = 1;
  int cursorColumn = 1;

  // Graphics mode: the Framebuffer's first 64,000 bytes, the DAC in 8-bit
  // colours, and the text layer of 40 x 25 character cells of 8 x 8 pixels.
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<Rgb8, 256> palette{};
  std::array<OverlayCell, kOverlayRows * kOverlayColumns> overlay{};

  const PictureCell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  const OverlayCell& overlayCell(int row, int column) const {
    return overlay[static_cast<std::size_t>((row - 1) * kOverlayColumns + (column - 1))];
  }
  // The colour of graphics pixel (x, y), both from 0.
  Rgb8 rgb(int x, int y) const { return palette[pixels[static_cast<std::size_t>(y * kScreenWidth + x)]]; }
};

// The line of information about a viewed frame, as the front-ends show it
// beside the picture: its entry, its place in the list, its name and size.
std::string captionText(const FrameCaption& caption);

// Fills `out` with what `pc` shows now. Only the parts of the current mode
// are filled; the others keep what they held.
void composeScreen(const Pc& pc, Picture& out);

}  // namespace amble
