// Sixel graphics: an indexed image as one device control string that a
// sixel terminal paints at the cursor. Pure: bytes out, no terminal.
#pragma once

#include <string>

#include "convert/image.h"

namespace amble {

// The colour of a sixel register: each component in percent, as the format
// holds it (v * 100 / 255, rounded).
int sixelPercent(std::uint8_t v);

// The image at 1:1 pixel aspect, every pixel painted once, with a colour
// register defined for each palette entry the image uses (and no other),
// numbered from 0 in palette order. Each band of six rows is painted a colour
// at a time, from the first column the colour has in the band to its last,
// with repeated sixels run-length encoded. `out` is appended to.
void encodeSixel(const Image& image, std::string& out);

}  // namespace amble
