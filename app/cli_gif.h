// An indexed image as a GIF file: one image covering the logical screen, the
// image's palette as the global colour table in index order (256 entries),
// the indices unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/image.h"

namespace amble {

// Empty for an image without pixels (GIF has no such image).
std::vector<std::uint8_t> encodeIndexedGif(const Image& image);

}  // namespace amble
