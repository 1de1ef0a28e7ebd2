// BMP files read back: the 8-bit files the export writes (after an editor
// has had them, perhaps saved again in another BMP flavour) and true-colour
// BMPs, as a DecodedImage.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "convert/decoded_image.h"

namespace amble {

enum class BmpResult {
  decoded,      // image holds the picture
  notBmp,       // the bytes do not start with "BM"
  truncated,    // the file ends before its headers, colour table or last pixel row do
  tooLarge,     // wider than 320 or taller than 200 pixels (width and height say how big); nothing decoded
  unsupported,  // a valid BMP of a kind this reader does not take (detail says which)
  invalid,      // headers that contradict themselves (detail says what)
};

struct DecodedBmp {
  BmpResult result = BmpResult::invalid;
  // decoded: indexed for 1, 4 and 8 bits a pixel (colour table of the
  // entries the header declares, 2^bits when it declares 0; no clear index,
  // BMP has none); true colour for 16, 24 and 32 bits (mask bits widened
  // to 8 by repeating them, as ImageMagick does). A 32-bit file's alpha
  // is its alpha mask's bits, or the fourth byte of each pixel when it has
  // no masks, as ImageMagick reads it (Pillow writes its RGBA that way); a
  // file whose alpha is 0 throughout is opaque (writers that leave the byte
  // 0 mean no alpha). Rows are stored bottom-up or top-down (negative
  // height); `image` is top-down either way.
  DecodedImage image;
  int width = 0;   // from the header, whenever it could be read (also tooLarge)
  int height = 0;  // rows, positive also for top-down files
  std::string detail;  // unsupported and invalid: what, in a few words; empty otherwise
};

// Reads a BMP file held in memory: headers of 40 bytes (Windows 3) and the
// longer ones with the same start (52, 56, 108 and 124 bytes), uncompressed,
// with bit-field masks, or run-length encoded (RLE8 and RLE4, which
// ImageMagick writes for an 8-bit picture saved in place), rows bottom-up
// or top-down. The 12- and 64-byte OS/2 headers are refused as unsupported.
DecodedBmp decodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace amble
