// The game palette, data\reg\palettes\drrender.pal, in its two uses: the VGA
// DAC while a frame is on screen, and the colour table of every BMP export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"

namespace amble {

struct Program;

// The palette file of the game in `gameDir` (a folder ending in its
// separator, or "" for the current one).
std::string palettePath(std::string_view gameDir);
std::string palettePath(const Program& program);

// The game's colours as the DAC receives them: the values written to its
// data port one after the other from entry 0 on, each colour byte / 4 (red,
// green and blue of the first 256 groups), and the extra 0 of the read past
// the end when it starts a group. Empty when the file cannot be opened. The
// mode switch and the load are the screen's (loadDacPalette in ui/). A
// failing step sets `ioError`, as DosFile does.
std::vector<std::uint8_t> dacPaletteValues(FileSystem& files, int& ioError, std::string_view path);

// The BMP colour table (blue, green, red, 0 per colour) of the palette file
// at `path`; none when the file cannot be opened.
std::optional<std::vector<std::uint8_t>> readBmpPalette(FileSystem& files, int& ioError, std::string_view path);

// Builds bmpPalette once at start-up; false when the file could not be
// opened.
bool buildBmpPalette(Program& program);

}  // namespace amble
