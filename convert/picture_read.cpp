/*
 * Picks the format of a picture file and brings the results of three different decoders into one
 * PictureRead. pictureFormatFor goes by the extension and then by the first bytes, and readPicture
 * hands the file to the reader of the format it is given. The PNG and BMP decoders return a
 * picture of their own, whereas a GIF is drawn on the caller's screen and copied from there.
 * Callers must look at the result before using the image, which is filled in only for a decoded
 * file.
 */
#include "convert/picture_read.h"

#include <algorithm>
#include <array>
#include <vector>

#include "convert/bmp_read.h"
#include "convert/png_codec.h"
#include "machine/text.h"

namespace amble {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The length is compared first because std::equal reads as many bytes as the head has, which a
// shorter file could not supply.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

PictureRead fromGif(std::span<const std::uint8_t> bytes, GifScreen screen) {
  PictureRead out;
  out.format = PictureFormat::gif;
  // Decoding comes before any judgement, so the screen may have been drawn on even when the
  // picture is then refused.
  out.gif = decodeGif(bytes, screen);
  const GifDecode& d = out.gif;
  out.sizeKnown = d.sizeKnown;
  out.width = d.width;
  out.height = d.height;
  switch (d.result) {
    case GifResult::notGif:
      out.result = PictureResult::notGif;
      return out;
    case GifResult::unknownBlock:
      out.result = PictureResult::unknownBlock;
      return out;
    case GifResult::invalidData:
      out.result = PictureResult::invalidGif;
      return out;
    case GifResult::complete:
      break;
  }
  // Without an image the screen shows what it showed before, which is not
  // the file's picture.
  if (!d.drewImage) {
    out.result = PictureResult::noImage;
    return out;
  }
  // Several images are an animation (or frames meant to be seen one after
  // another): the screen holds them composed, which is no one picture.
  if (d.images.size() > 1) {
    out.result = PictureResult::severalImages;
    out.detail = std::to_string(d.images.size()) + " images";
    return out;
  }
  // Passing this test keeps every row copied below inside the screen, both across and down.
  if (d.width > kGifScreenWidth || d.height > kGifScreenHeight) {
    out.result = PictureResult::oversized;
    return out;
  }
  Image& image = out.image.image;
  image.width = d.width;
  image.height = d.height;
  image.indices.reserve(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height));
  for (int y = 0; y < d.height; ++y) {
    // The step from row to row is the screen's width, not the picture's: with 320 columns, row 3
    // starts at byte 960. Only the first d.width bytes of it belong to the picture.
    const std::uint8_t* row = screen.data() + static_cast<std::size_t>(y) * kGifScreenWidth;
    image.indices.insert(image.indices.end(), row, row + d.width);
  }
  image.colours = d.colours.entries;
  // A file without a colour table has 0 entries; the loop then does nothing and the palette stays
  // as it was made.
  for (std::size_t i = 0; i < static_cast<std::size_t>(d.colours.entries); ++i) {
    image.palette[i] = Rgb8{d.colours.bytes[3 * i], d.colours.bytes[3 * i + 1], d.colours.bytes[3 * i + 2]};
  }
  image.transparent = d.transparent;
  out.image = decodedIndexed(std::move(out.image.image));
  out.result = PictureResult::decoded;
  return out;
}

PictureRead fromPng(std::span<const std::uint8_t> bytes) {
  DecodedPng png = decodePng(bytes);
  PictureRead out;
  out.format = PictureFormat::png;
  out.width = png.width;
  out.height = png.height;
  // The size is also known for a picture refused as too large, which lets the caller name it. In
  // the other cases the numbers are not to be relied on.
  out.sizeKnown = png.result == PngResult::decoded || png.result == PngResult::tooLarge;
  switch (png.result) {
    case PngResult::decoded:
      out.result = PictureResult::decoded;
      out.image = std::move(png.image);
      break;
    case PngResult::tooLarge:
      out.result = PictureResult::oversized;
      break;
    case PngResult::notPng:
      out.result = PictureResult::notPng;
      break;
    case PngResult::truncated:
      out.result = PictureResult::damaged;
      out.detail = "cut short";
      break;
    case PngResult::badChecksum:
      out.result = PictureResult::damaged;
      out.detail = "bad checksum";
      break;
    case PngResult::invalid:
      out.result = PictureResult::damaged;
      // Only here does the decoder's own explanation go out; the two cases above use fixed words.
      out.detail = png.detail;
      break;
  }
  return out;
}

PictureRead fromBmp(std::span<const std::uint8_t> bytes) {
  DecodedBmp bmp = decodeBmp(bytes);
  PictureRead out;
  out.format = PictureFormat::bmp;
  out.width = bmp.width;
  out.height = bmp.height;
  out.sizeKnown = bmp.result == BmpResult::decoded || bmp.result == BmpResult::tooLarge;
  // Set before the switch so that invalid and unsupported keep the decoder's words, while
  // truncated overwrites them.
  out.detail = bmp.detail;
  switch (bmp.result) {
    case BmpResult::decoded:
      out.result = PictureResult::decoded;
      out.image = std::move(bmp.image);
      break;
    case BmpResult::tooLarge:
      out.result = PictureResult::oversized;
      break;
    case BmpResult::notBmp:
      out.result = PictureResult::notBmp;
      break;
    case BmpResult::truncated:
      out.result = PictureResult::damaged;
      out.detail = "cut short";
      break;
    case BmpResult::invalid:
      out.result = PictureResult::damaged;
      break;
    case BmpResult::unsupported:
      out.result = PictureResult::unsupported;
      break;
  }
  return out;
}

}  // namespace

PictureFormat pictureFormatFor(std::string_view path, std::span<const std::uint8_t> bytes) {
  // A path shorter than an extension skips this step, since the unsigned subtraction would wrap
  // and substr would throw. Upper-casing the tail lets "walk.png" match ".PNG", and a match
  // settles the format without a look at the bytes.
  if (path.size() >= 4) {
    const std::string tail = upperCase(path.substr(path.size() - 4));
    for (const PictureFormat format : {PictureFormat::gif, PictureFormat::png, PictureFormat::bmp}) {
      if (tail == pictureExtension(format)) return format;
    }
  }
  if (startsWith(bytes, kPngSignature)) return PictureFormat::png;
  // The size is tested before the two bytes are indexed, so an empty or one-byte file falls
  // through to GIF.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return PictureFormat::bmp;
  return PictureFormat::gif;
}

const char* pictureExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::gif:
      return ".GIF";
    case PictureFormat::png:
      return ".PNG";
    case PictureFormat::bmp:
      return ".BMP";
  }
  // Reached only by a value that is none of the enumerators; it gets the same fallback as an
  // unrecognised file.
  return ".GIF";
}

PictureRead readPicture(std::span<const std::uint8_t> bytes, PictureFormat format, GifScreen screen) {
  switch (format) {
    case PictureFormat::png:
      return fromPng(bytes);
    case PictureFormat::bmp:
      return fromBmp(bytes);
    case PictureFormat::gif:
      break;
  }
  // GIF leaves the switch to arrive here, so a value outside the enumerators is read as a GIF too.
  // This is the one reader that needs the screen.
  return fromGif(bytes, screen);
}

}  // namespace amble
