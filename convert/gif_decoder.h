#pragma once

#include <string_view>

#include "peds/program.h"

namespace amble {

enum class GifResult {
  complete,      // every image decoded (or the file held none)
  notGif,        // "Not a GIF file."
  unknownBlock,  // "Unknown GIF extension type."
  invalidData,   // a bad code, data ending before the image's last pixel, a bad size
};

// Decodes the GIF at `path` onto the 320 x 200 screen, loads its colours into
// the DAC and sets gifWidth and gifHeight. `gif` is opened here and left open
// for the caller to close. `drewImage`, when given, tells whether the file
// held an image that reached the screen (a file without one leaves the
// screen as it was).
GifResult decodeGif(Program& program, std::string_view path, DosFile& gif, bool* drewImage = nullptr);

}  // namespace amble
