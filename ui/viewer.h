#pragma once

#include "peds/program.h"

namespace amble {

// Switches to the 320 x 200 256-colour mode and loads the game's colours
// into the DAC: what a frame or a GIF on the screen needs first. The switch
// clears the screen, loads the default colours and leaves the DAC's write
// index at entry 0; the Framebuffer is pc.framebuffer.
void loadDacPalette(Program& program);

// Draws frame curFrame of entry curPed into the Framebuffer, frame pixel
// (c, r) at offset 320 x r + c (rows 1 to 200), and leaves its size in
// frameWidth/frameHeight and its pixels in drawnFrame, read by
// readFramePixels: rows of `width` bytes, odd widths too.
void showFrame(Program& program);

// The same for frame number `frame` (from 1, in file order, without limit)
// of the PIX file at `path`, whatever its name.
void showFrameNumber(Program& program, const std::string& path, int frame);

}  // namespace amble
