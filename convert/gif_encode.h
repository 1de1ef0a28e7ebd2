// Frames written as GIF files that the import reads back to the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "peds/image.h"

namespace amble {

enum class GifEncodeResult {
  written,       // bytes holds the GIF file
  invalidImage,  // width or height outside 1-65,535, or indices not width x height; nothing written
};

struct EncodedGif {
  GifEncodeResult result = GifEncodeResult::invalidImage;
  std::vector<std::uint8_t> bytes;
};

// A GIF89a of one image the size of the logical screen, with all 256 entries
// of image.palette as the global colour table in index order and
// image.indices as they are (8-bit LZW codes, a clear code whenever the code
// table fills). When image.transparent is an index (0-255), a Graphic
// Control Extension names it transparent; image.colours is not used.
EncodedGif encodeGif(const Image& image);

// An animated GIF89a of `frames`, all of one size, with the first frame's
// palette as the global colour table: it loops for ever (a NETSCAPE2.0
// block), each frame shown for `delay` hundredths of a second and then
// cleared to the background (disposal 2), index 0 transparent.
EncodedGif encodeAnimatedGif(const std::vector<Image>& frames, int delay);

}  // namespace amble
