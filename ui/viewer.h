#pragma once

#include "peds/program.h"

namespace amble {

// Draws frame curFrame of entry curPed into the Framebuffer, frame pixel
// (c, r) at offset 320 x r + c, and leaves its size in frameWidth/frameHeight.
void showFrame(Program& program);

// The same for frame number `frame` (from 1, in file order, without limit)
// of the PIX file at `path`, whatever its name.
void showFrameNumber(Program& program, const std::string& path, int frame);

}  // namespace amble
