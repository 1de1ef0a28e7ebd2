/*
 * Binds each picture format's reader and writer to a table row and answers questions about a
 * format by searching those rows. Reading goes from pictureFormatFor, which picks a format by
 * extension or first bytes, to readPicture, whose row's reader turns its decoder's result into the
 * shared PictureRead. Writing goes from exportImage, which sets the palette and the clear index,
 * to encodePicture and the row's writer. The order of the rows matters: the first is the fallback,
 * and a search takes the first that fits. A GIF's pixels pass through the caller's screen on their
 * way to the result.
 */
#include "convert/picture_formats.h"

#include <algorithm>
#include <array>
#include <vector>

#include "convert/bmp_encode.h"
#include "convert/bmp_read.h"
#include "convert/colour_match.h"
#include "convert/gif_encode.h"
#include "convert/png_codec.h"
#include "machine/text.h"

namespace amble {

namespace {

// An empty head matches nothing, so a row without a signature is never picked by content. The cast
// matters where char is signed: the PNG signature's first byte, 0x89, would otherwise be negative
// and never equal the file's 137.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view head) {
  return !head.empty() && bytes.size() >= head.size() &&
         std::equal(head.begin(), head.end(), bytes.begin(),
                    [](char h, std::uint8_t b) { return static_cast<std::uint8_t>(h) == b; });
}

// The decoder's own failures are told first, then a missing image, then several images, and the
// size last, so an animation larger than the screen is reported as severalImages and not as
// oversized. Pixels are copied only when all of these have passed.
PictureRead fromGif(std::span<const std::uint8_t> bytes, GifScreen screen) {
  PictureRead out;
  out.format = PictureFormat::gif;
  out.gif = decodeGif(bytes, screen);
  const GifDecode& d = out.gif;
  out.sizeKnown = d.sizeKnown;
  out.width = d.width;
  out.height = d.height;
  switch (d.result) {
    case GifResult::notGif:
      out.result = PictureResult::notThisFormat;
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
  if (d.imagesDrawn > 1) {
    out.result = PictureResult::severalImages;
    out.detail = std::to_string(d.imagesDrawn) + " images";
    return out;
  }
  // The copy below relies on this check: a wider picture would run on into the next screen row,
  // and a higher one past the last row.
  if (d.width > kGifScreenWidth || d.height > kGifScreenHeight) {
    out.result = PictureResult::oversized;
    return out;
  }
  Image& image = out.image.image;
  image.width = d.width;
  image.height = d.height;
  image.indices.reserve(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height));
  for (int y = 0; y < d.height; ++y) {
    // Screen rows lie kGifScreenWidth apart whatever the picture's width. On a screen 320 wide,
    // row 2 of a picture 100 wide starts at byte 640, not 200.
    const std::uint8_t* row = screen.data() + static_cast<std::size_t>(y) * kGifScreenWidth;
    image.indices.insert(image.indices.end(), row, row + d.width);
  }
  image.colours = d.colours.entries;
  // The table holds three bytes for each entry, so entry 5 is bytes 15 to 17. Palette entries from
  // the count on keep the values they had.
  for (std::size_t i = 0; i < static_cast<std::size_t>(d.colours.entries); ++i) {
    image.palette[i] = Rgb8{d.colours.bytes[3 * i], d.colours.bytes[3 * i + 1], d.colours.bytes[3 * i + 2]};
  }
  image.transparent = d.transparent;
  // The finished Image is moved out and comes back inside a whole new DecodedImage, so its size,
  // pixels, palette and clear index must be set before this step.
  out.image = decodedIndexed(std::move(out.image.image));
  out.result = PictureResult::decoded;
  return out;
}

// The screen is taken only so that the function fits the row's `read` pointer, which has one
// signature for all formats.
PictureRead fromPng(std::span<const std::uint8_t> bytes, [[maybe_unused]] GifScreen screen) {
  DecodedPng png = decodePng(bytes);
  PictureRead out;
  out.format = PictureFormat::png;
  out.width = png.width;
  out.height = png.height;
  // A picture that is too large still has a known size, so a message can say how large it is.
  // After other failures width and height are copied but not vouched for.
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
      out.result = PictureResult::notThisFormat;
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
      out.detail = png.detail;
      break;
  }
  return out;
}

PictureRead fromBmp(std::span<const std::uint8_t> bytes, [[maybe_unused]] GifScreen screen) {
  DecodedBmp bmp = decodeBmp(bytes);
  PictureRead out;
  out.format = PictureFormat::bmp;
  out.width = bmp.width;
  out.height = bmp.height;
  out.sizeKnown = bmp.result == BmpResult::decoded || bmp.result == BmpResult::tooLarge;
  // The decoder's words are taken for every result. Of the cases below only truncated replaces
  // them; invalid and unsupported pass them on.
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
      out.result = PictureResult::notThisFormat;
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

EncodedPicture noPixels() { return EncodedPicture{EncodeResult::noPixels, {}, {}}; }

// A GIF names no transparent index: editors show the background in its
// colour, and the import takes every index as it is.
EncodedPicture toGif(const Image& image) {
  if (image.width < 1 || image.height < 1) return noPixels();
  // The caller's image is const, so the clear index is taken away on a copy; -1 stands for none.
  Image opaque = image;
  opaque.transparent = -1;
  EncodedGif gif = encodeGif(opaque);
  if (gif.result != GifEncodeResult::written) return noPixels();
  return EncodedPicture{EncodeResult::written, std::move(gif.bytes), {}};
}

// A PNG makes index 0 clear when it stands for no pixel.
EncodedPicture toPng(const Image& image) {
  if (image.width < 1 || image.height < 1) return noPixels();
  // The second argument asks for an opaque file. It is false only when the clear index is 0; an
  // image with -1 is written opaque.
  EncodedPng png = encodeIndexedPng(image, image.transparent != 0);
  switch (png.result) {
    case PngEncodeResult::written:
      return EncodedPicture{EncodeResult::written, std::move(png.bytes), {}};
    case PngEncodeResult::invalidImage:
      return noPixels();
    case PngEncodeResult::failed:
      break;
  }
  return EncodedPicture{EncodeResult::failed, {}, std::move(png.detail)};
}

EncodedPicture toBmp(const Image& image) { return EncodedPicture{EncodeResult::written, encodeBmp(image), {}}; }

using namespace std::string_view_literals;

// GIF first: a file whose name and first bytes tell nothing is read as one.
constexpr std::array<PictureFormatRow, 3> kFormats = {{
    {PictureFormat::gif, "gif", ".GIF", "GIF", "GIF"sv, true, fromGif, toGif},
    {PictureFormat::png, "png", ".PNG", "PNG", "\x89PNG\r\n\x1A\n"sv, true, fromPng, toPng},
    {PictureFormat::bmp, "bmp", ".BMP", "BMP", "BM"sv, false, fromBmp, toBmp},
}};

}  // namespace

// The table is a constant that lives as long as the program, so this span, and the rows that
// formatRow and formatNamed hand out, need no owner and do not expire.
std::span<const PictureFormatRow> pictureFormats() { return kFormats; }

// A value without a row gets the first row, so there is always something to refer to and callers
// need no null check.
const PictureFormatRow& formatRow(PictureFormat format) {
  for (const PictureFormatRow& row : kFormats) {
    if (row.format == format) return row;
  }
  return kFormats.front();
}

// The comparison is exact: "png" finds its row, while "PNG" gives null.
const PictureFormatRow* formatNamed(std::string_view name) {
  for (const PictureFormatRow& row : kFormats) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

PictureFormat pictureFormatFor(std::string_view path, std::span<const std::uint8_t> bytes) {
  // Each extension in the table is four characters long with its dot, so the last four of the path
  // are enough. The length test keeps the subtraction from wrapping and substr from throwing on a
  // shorter path. The name outweighs the content: a PNG file called A.GIF goes to the GIF reader.
  if (path.size() >= 4) {
    const std::string tail = upperCase(path.substr(path.size() - 4));
    for (const PictureFormatRow& row : kFormats) {
      if (tail == row.extension) return row.format;
    }
  }
  for (const PictureFormatRow& row : kFormats) {
    if (startsWith(bytes, row.signature)) return row.format;
  }
  return kFormats.front().format;
}

const char* pictureExtension(PictureFormat format) { return formatRow(format).extension; }

// For base "A" this asks for A.GIF and then A.PNG, and stops at the first that exists. A.BMP is
// not asked for, as its row is not sought by name. When neither exists the answer is A.GIF, so a
// returned path is no proof of a file.
std::string soughtPicture(const std::string& base, const std::function<bool(const std::string&)>& exists) {
  const PictureFormatRow* first = nullptr;
  for (const PictureFormatRow& row : kFormats) {
    if (!row.soughtByName) continue;
    if (!first) first = &row;
    if (exists(base + row.extension)) return base + row.extension;
  }
  return base + (first ? first->extension : kFormats.front().extension);
}

PictureRead readPicture(std::span<const std::uint8_t> bytes, PictureFormat format, GifScreen screen) {
  return formatRow(format).read(bytes, screen);
}

EncodedPicture encodePicture(PictureFormat format, const Image& image) { return formatRow(format).write(image); }

// Works on a copy, whose own palette is replaced whole. The clear index 0 set here is what makes
// toPng write index 0 as clear, while toGif drops it again.
Image exportImage(const Image& frame, const std::vector<std::uint8_t>& bmpTable) {
  Image image = frame;
  image.palette = paletteFromBmpTable(bmpTable);
  image.colours = 256;
  image.transparent = 0;
  return image;
}

}  // namespace amble
