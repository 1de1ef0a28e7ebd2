// The picture files an import reads: GIF, PNG and BMP, each turned into a
// DecodedImage of its size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/decoded_image.h"
#include "convert/gif_decoder.h"

namespace amble {

enum class PictureFormat { gif, png, bmp };

// How much of a picture file is read. No picture of a frame comes near it;
// of a larger file only that much is read, so a huge file costs no more
// memory than this and decodes as one cut short.
constexpr std::size_t kMaxPictureBytes = 64 * 1024 * 1024;

// The format a file's name gives (its extension .GIF, .PNG or .BMP, in any
// case); for any other name the format its first bytes show, a GIF when they
// show neither a PNG nor a BMP.
PictureFormat pictureFormatFor(std::string_view path, std::span<const std::uint8_t> bytes);

// ".GIF", ".PNG" or ".BMP".
const char* pictureExtension(PictureFormat format);

enum class PictureResult {
  decoded,       // image holds the picture, width x height
  notGif,        // read as a GIF, but not a GIF
  notPng,        // read as a PNG, but not a PNG
  notBmp,        // read as a BMP, but not a BMP
  unknownBlock,  // a GIF holding a block of unknown type
  invalidGif,    // a GIF whose image data is invalid or ends early
  noImage,       // a GIF without an image
  severalImages,  // a GIF of more than one image (an animation): detail says how many ("3 images")
  oversized,     // larger than the 320 x 200 screen (width and height say how large); no pixels
  damaged,       // a PNG or BMP cut short, with a bad checksum or contradicting itself (detail)
  unsupported,   // a BMP of a kind that is not read (detail)
};

struct PictureRead {
  PictureFormat format = PictureFormat::gif;
  PictureResult result = PictureResult::notGif;
  bool sizeKnown = false;  // width and height hold the picture's size (a GIF's logical screen)
  int width = 0;
  int height = 0;
  // decoded: the picture. A GIF gives its logical screen as drawn, with the
  // colour table last loaded (image.colours 0 when the file had none) and
  // its transparent index as the one clear index.
  DecodedImage image;
  GifDecode gif;       // a GIF: what the decoder told; the screen holds its images
  std::string detail;  // damaged, unsupported and severalImages: what, in a few words
};

// Reads `bytes` as a file of `format`; a GIF is decoded onto `screen` (which
// a PNG or BMP leaves as it was).
PictureRead readPicture(std::span<const std::uint8_t> bytes, PictureFormat format, GifScreen screen);

}  // namespace amble
