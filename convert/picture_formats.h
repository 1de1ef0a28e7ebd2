// The picture formats, in one table: for each its name for --format, its
// file extension, the word its messages give it, whether an import looks for
// a frame's file of its kind by name, its reader (bytes to a DecodedImage of
// the picture's size, or what is wrong) and its writer (a frame's Image to
// the file's bytes). A new format is a value of PictureFormat, a row of
// pictureFormats(), and those two functions; everything else reads the row.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/decoded_image.h"
#include "convert/gif_decoder.h"

namespace amble {

enum class PictureFormat { gif, png, bmp };

// How much of a picture file is read. No picture of a frame comes near it;
// of a larger file only that much is read, so a huge file costs no more
// memory than this and decodes as one cut short.
constexpr std::size_t kMaxPictureBytes = 64 * 1024 * 1024;

enum class PictureResult {
  decoded,       // image holds the picture, width x height
  notThisFormat, // not a file of the format it was read as (its row's word names it)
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
  PictureResult result = PictureResult::notThisFormat;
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

// What a writer made of a frame.
enum class EncodeResult {
  written,   // bytes holds the file
  noPixels,  // the frame is 0 wide or 0 high, which the format cannot hold; nothing written
  failed,    // the encoder gave up (detail says why)
};

struct EncodedPicture {
  EncodeResult result = EncodeResult::failed;
  std::vector<std::uint8_t> bytes;
  std::string detail;
};

struct PictureFormatRow {
  PictureFormat format;
  const char* name;       // for --format: "gif"
  const char* extension;  // ".GIF"
  const char* word;       // in messages: "GIF" ("not a GIF file")
  // The first bytes of its files, which tell the format of a file whose
  // name does not ("" for none).
  std::string_view signature;
  // An import of a frame without a file named looks for the frame's file of
  // this format (named after the frame), the rows in table order.
  bool soughtByName;
  // Reads a file of the format; a GIF is decoded onto `screen`, which the
  // others leave as it was.
  PictureRead (*read)(std::span<const std::uint8_t> bytes, GifScreen screen);
  // Writes a frame: image.indices with all 256 entries of image.palette.
  // image.transparent is the index that stands for "no pixel" (0, the
  // background) or -1; a format that can say so names it.
  EncodedPicture (*write)(const Image& image);
};

// Every format, the one taken when nothing else tells (GIF) first.
std::span<const PictureFormatRow> pictureFormats();
const PictureFormatRow& formatRow(PictureFormat format);
// The row of `name` as --format takes it (lower case), or null.
const PictureFormatRow* formatNamed(std::string_view name);

// The format a file's name gives (its extension .GIF, .PNG or .BMP, in any
// case); for any other name the format its first bytes show, a GIF when they
// show neither a PNG nor a BMP.
PictureFormat pictureFormatFor(std::string_view path, std::span<const std::uint8_t> bytes);

// ".GIF", ".PNG" or ".BMP".
const char* pictureExtension(PictureFormat format);

// The file an import of a frame takes when no file is named: `base` (the
// frame's name without extension, perhaps behind a folder) with the
// extension of the first format sought by name whose file `exists`; when
// there is none, with the first one's (".GIF"), a file that is not there.
std::string soughtPicture(const std::string& base, const std::function<bool(const std::string&)>& exists);

// Reads `bytes` as a file of `format` (its row's reader).
PictureRead readPicture(std::span<const std::uint8_t> bytes, PictureFormat format, GifScreen screen);

// A frame's pixels as an export writes them: `frame`'s indices with the game
// palette of the BMP colour table (a short table leaves the rest black),
// index 0 standing for no pixel.
Image exportImage(const Image& frame, const std::vector<std::uint8_t>& bmpTable);

// A frame as a file of `format` (its row's writer).
EncodedPicture encodePicture(PictureFormat format, const Image& image);

}  // namespace amble
