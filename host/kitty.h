// The kitty graphics protocol: an indexed image sent as a PNG (f=100) in
// base64 chunks, shown at the cursor, and deleted again. Pure: bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "peds/image.h"

namespace amble {

// The most base64 bytes one escape sequence carries.
constexpr std::size_t kKittyChunk = 4096;

std::string base64(const std::vector<std::uint8_t>& bytes);

// Where the image lies: over the text cells (it is opaque, so nothing of
// what the cells held shows), or beneath text written over it (between the
// cells' backgrounds and their characters).
enum class KittyLayer { overText, underText };

// Transmits `image` as image `id` and places it at the cursor without
// moving the cursor, on `layer` (z = 0 or z = -1), with every answer of the
// terminal suppressed (q = 2). False when the PNG could not be made (nothing
// is appended then).
bool kittyShow(const Image& image, int id, std::string& out, KittyLayer layer = KittyLayer::overText);

// Deletes image `id` and its placements, freeing its data.
void kittyDelete(int id, std::string& out);

}  // namespace amble
