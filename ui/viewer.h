#pragma once

#include "peds/program.h"

namespace amble {

// Draws frame curFrame of entry curPed into the Framebuffer, frame pixel
// (c, r) at offset 320 x r + c, and leaves its size in frameWidth/frameHeight.
void showFrame(Program& program);

}  // namespace amble
