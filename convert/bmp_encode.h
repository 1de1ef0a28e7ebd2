// Frames written as 8-bit BMP files: the file the screen's E key writes.
#pragma once

#include <cstdint>
#include <vector>

#include "peds/image.h"

namespace amble {

// An uncompressed 8-bit BMP of `image`: the 54 header bytes (the file size
// field holding the file's real length, the pixel rows at byte 1078), a
// colour table of all 256 entries of image.palette as blue, green, red, 0,
// and the rows bottom-up, each padded with 0 bytes to a multiple of 4. An
// image without pixels (width or height 0) gives the header and colour
// table only; image.colours and image.transparent are not used (a BMP has
// no transparent index).
std::vector<std::uint8_t> encodeBmp(const Image& image);

}  // namespace amble
