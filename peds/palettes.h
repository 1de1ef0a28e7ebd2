// The game palette, data\reg\palettes\drrender.pal, in its two uses: the VGA
// DAC while a frame is on screen, and the colour table of every BMP export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peds/program.h"

namespace amble {

std::string palettePath(const Program& program);

// The game's colours as the DAC receives them: the values written to its
// data port one after the other from entry 0 on, each colour byte / 4 (red,
// green and blue of the first 256 groups), and the extra 0 of the read past
// the end when it starts a group. Empty when the file cannot be opened. The
// mode switch and the load are the screen's (loadDacPalette in ui/).
std::vector<std::uint8_t> dacPaletteValues(Program& program);

// Builds bmpPalette (blue, green, red, 0 per colour) once at start-up;
// false when the file could not be opened.
bool buildBmpPalette(Program& program);

}  // namespace amble
