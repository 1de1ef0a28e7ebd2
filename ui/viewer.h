#pragma once

#include <optional>
#include <string>

#include "peds/image.h"
#include "peds/program.h"

namespace amble {

// Switches to the 320 x 200 256-colour mode and loads the game's colours
// into the DAC: what a frame or a GIF on the screen needs first. The switch
// clears the screen, loads the default colours and leaves the DAC's write
// index at entry 0; the Framebuffer is pc.framebuffer. False when a step of
// reading the palette file failed (the screen's ioError becomes -1).
bool loadDacPalette(const Program& program);

// What the viewer did with a PIX file, which the screen keeps as ioError,
// frameWidth, frameHeight and drawnFrame.
struct ViewedFrame {
  int ioError = 0;  // -1: the file could not be opened or read (what was drawn is cleared)
  // The file was opened and walked: the sizes and pixels below are set.
  // Without it the screen keeps the sizes and pixels it had.
  bool walked = false;
  // The frame's size, or, when no frame was found, the size the last header
  // read gave (which may be negative).
  int width = 0;
  int height = 0;
  // Its pixels, read by readFramePixels (rows of `width` bytes, odd widths
  // too); all 0 in the size above (at least 0 by 0) when no frame was found.
  Image pixels;
};

// Draws frame `frame` of entry `entry` (found by its name: the first frame
// that carries it) into the Framebuffer, frame pixel (c, r) at offset
// 320 x r + c (rows 1 to 200), and sets the PC's caption when it drew it or
// could not read it. None for an entry out of range: nothing is looked at.
std::optional<ViewedFrame> viewFrame(const Program& program, int entry, int frame);

}  // namespace amble
