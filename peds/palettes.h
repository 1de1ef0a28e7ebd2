// The game palette, data\reg\palettes\drrender.pal, in its two uses: the VGA
// DAC while a frame is on screen, and the colour table of every BMP export.
#pragma once

#include <string>

#include "peds/program.h"

namespace amble {

std::string palettePath(const Program& program);

// Switches to the 320 x 200 256-colour mode and loads the game's colours.
void loadDacPalette(Program& program);

// Builds bmpPalette (blue, green, red, 0 per colour) once at start-up.
void buildBmpPalette(Program& program);

}  // namespace amble
