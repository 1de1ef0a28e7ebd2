/*
 * Turns the PC's state into a Picture with colours already resolved to 8 bits a component. The
 * mode selects the text or the graphics path, and each fills only its own parts, so the other
 * path's data stays from earlier calls and `mode` tells which to read.
 */
#include "machine/picture.h"

#include <cstring>

namespace amble {

namespace {

Rgb8 toRgb8(Rgb6 c) { return Rgb8{dacTo8(c.r), dacTo8(c.g), dacTo8(c.b)}; }

// Attribute 0x1F gives foreground 15 on background 1; bit 7 is dropped. Colours come from the
// default palette, so DAC writes do not alter the text screen.
void composeText(const Pc& pc, Picture& out) {
  const auto& colours = vgaTextColours();
  for (std::size_t i = 0; i < pc.text.size(); ++i) {
    const Cell& t = pc.text[i];
    PictureCell& c = out.cells[i];
    c.ch = t.ch;
    c.fg = static_cast<std::uint8_t>(t.attr & 15);
    c.bg = static_cast<std::uint8_t>((t.attr >> 4) & 7);
    c.fgRgb = colours[c.fg];
    c.bgRgb = colours[c.bg];
  }
  out.cursorShown = pc.lineInput;
  out.cursorRow = pc.cursorRow;
  // May be 81, one past the last column, while a wrap is pending.
  out.cursorColumn = pc.cursorColumn;
}

void composeGraphics(const Pc& pc, Picture& out) {
  std::memcpy(out.pixels.data(), pc.framebuffer.data(), out.pixels.size());
  for (std::size_t i = 0; i < out.palette.size(); ++i) out.palette[i] = toRgb8(pc.dac[i]);
  // Taken after the palette loop, so it follows the current DAC entry 0.
  const Rgb8 background = out.palette[0];
  for (int row = 1; row <= kOverlayRows; ++row) {
    for (int column = 1; column <= kOverlayColumns; ++column) {
      const Cell& t = pc.cell(row, column);
      OverlayCell& o = out.overlay[static_cast<std::size_t>((row - 1) * kOverlayColumns + (column - 1))];
      // Blanks and NULs are marked as not shown, which is how the cleared console leaves the
      // picture uncovered.
      o.shown = t.ch != ' ' && t.ch != 0;
      o.ch = t.ch;
      o.fg = out.palette[t.attr & 15];
      o.bg = background;
    }
  }
  out.cursorShown = false;
}

}  // namespace

const std::array<Rgb8, 16>& vgaTextColours() {
  static const std::array<Rgb8, 16> colours = [] {
    std::array<Rgb8, 16> c{};
    const auto& dac = defaultVgaPalette();
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = toRgb8(dac[i]);
    return c;
  }();
  return colours;
}

std::string captionText(const FrameCaption& caption) {
  // An example: "A  frame 2 of 9  B  320 x 200". The name's code page 437 bytes pass through
  // unconverted.
  return caption.entry + "  frame " + std::to_string(caption.number) + " of " + std::to_string(caption.count) + "  " +
         caption.name + "  " +
         (caption.unreadable ? std::string("cannot be read")
                             : std::to_string(caption.width) + " x " + std::to_string(caption.height));
}

void composeScreen(const Pc& pc, Picture& out) {
  out.mode = pc.mode;
  if (pc.mode == Mode::text) {
    composeText(pc, out);
  } else {
    composeGraphics(pc, out);
  }
}

}  // namespace amble
