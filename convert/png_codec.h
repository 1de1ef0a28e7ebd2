// PNG files in and out: frames written as 8-bit indexed PNGs with the whole
// game palette, and any PNG an editor saves read back as a DecodedImage.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/decoded_image.h"
#include "peds/image.h"

namespace amble {

enum class PngEncodeResult {
  written,       // bytes holds the PNG file
  invalidImage,  // width or height below 1, or indices not width x height; nothing written
  failed,        // the encoder gave up (detail says why)
};

struct EncodedPng {
  PngEncodeResult result = PngEncodeResult::failed;
  std::vector<std::uint8_t> bytes;
  std::string detail;  // failed: the encoder's own words
};

// An 8-bit indexed PNG of image.indices with all 256 entries of
// image.palette as its colour table, in index order. Unless `opaque`, a tRNS
// chunk makes index 0 fully transparent (and every other index opaque), so
// that editors show the figure on their checkerboard. image.colours and
// image.transparent are not used.
EncodedPng encodeIndexedPng(const Image& image, bool opaque);

enum class PngResult {
  decoded,      // image holds the picture
  notPng,       // the bytes do not start with the PNG signature
  truncated,    // the file ends before its last chunk does
  badChecksum,  // a critical chunk's CRC does not match its bytes
  tooLarge,     // wider than 320 or taller than 200 pixels, or the bounds given (width and height say how big); nothing decoded
  invalid,      // a damaged or malformed PNG (detail says what, in libspng's words)
};

struct DecodedPng {
  PngResult result = PngResult::invalid;
  // decoded: an indexed image for colour type 3 (bit depth 1, 2, 4 or 8;
  // tRNS entries with alpha below 128 are `clear`), else true colour: grey,
  // grey with alpha, RGB and RGBA of 1 to 16 bits a sample, tRNS applied,
  // 16-bit samples scaled to 8 bits rounded (v x 255 / 65535). Gamma and
  // colour-space chunks are ignored: samples are taken as they are.
  DecodedImage image;
  int width = 0;   // from the header, whenever it could be read (also tooLarge)
  int height = 0;
  std::string detail;  // invalid: what is wrong; empty otherwise
};

// Reads a PNG file held in memory. Sizes are checked against 320 x 200
// before any pixel memory is taken; ancillary chunks are capped in size, and
// a bad CRC on one only drops that chunk.
DecodedPng decodePng(std::span<const std::uint8_t> bytes);
// The same with other bounds (a sprite sheet is larger than the screen).
DecodedPng decodePng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight);

}  // namespace amble
