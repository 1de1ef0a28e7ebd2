// What an image file held, before its colours are matched to the game's: an
// indexed picture with its colour table, or true colour with alpha.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "peds/image.h"

namespace amble {

// The frames are drawn on a 320 x 200 screen; no reader accepts more.
constexpr int kMaxImageWidth = 320;
constexpr int kMaxImageHeight = 200;

struct DecodedImage {
  enum class Kind { indexed, trueColour };
  Kind kind = Kind::indexed;

  // Both kinds: image.width and image.height. Indexed: image.indices, the
  // colour table in image.palette (image.colours entries defined, the rest
  // black) and image.transparent, the lowest index in `clear` or -1.
  Image image;
  // Indexed: every index that stands for "no pixel" (a GIF's transparent
  // index; a PNG's tRNS entries with alpha below 128). Several may be set.
  std::bitset<256> clear;
  // True colour: red, green, blue, alpha of each pixel, top row first; alpha
  // is 255 throughout when the file had none. Indexed: empty.
  std::vector<std::uint8_t> rgba;
};

// An indexed image as a decoded one: its transparent index (if any) is the
// one clear index.
inline DecodedImage decodedIndexed(Image image) {
  DecodedImage d;
  d.kind = DecodedImage::Kind::indexed;
  if (image.transparent >= 0 && image.transparent < 256) d.clear.set(static_cast<std::size_t>(image.transparent));
  d.image = std::move(image);
  return d;
}

}  // namespace amble
