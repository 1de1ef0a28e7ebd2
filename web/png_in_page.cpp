// PNG files in the web page are read and written by the page (a JavaScript
// PNG package). The page hands the core each PNG it read as its pixels, in
// a small container of its own, which the core's PNG reader takes here:
//   "AMBR", kind (0 indexed, 1 red-green-blue-alpha), width, height (32-bit
//   little-endian); indexed: the number of colours (16-bit), 256 entries of
//   red, green, blue, alpha, then the indices; else 4 bytes a pixel.
//   "AMBE", what was wrong (0 not a PNG, 1 cut short, 2 bad checksum,
//   3 damaged), then a few words saying so.
// The core built for the page writes no PNG file: the page does.
#include <algorithm>
#include <cstring>

#include "convert/png_codec.h"

namespace amble {

namespace {

std::uint32_t word(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool tagged(std::span<const std::uint8_t> b, const char* tag) {
  return b.size() >= 5 && std::memcmp(b.data(), tag, 4) == 0;
}

DecodedPng invalid(const char* detail) {
  DecodedPng out;
  out.result = PngResult::invalid;
  out.detail = detail;
  return out;
}

}  // namespace

EncodedPng encodeIndexedPng(const Image&, bool) {
  EncodedPng out;
  out.result = PngEncodeResult::failed;
  out.detail = "PNG files are written by the page";
  return out;
}

DecodedPng decodePng(std::span<const std::uint8_t> bytes) { return decodePng(bytes, kMaxImageWidth, kMaxImageHeight); }

DecodedPng decodePng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  DecodedPng out;
  if (tagged(bytes, "AMBE")) {
    const PngResult results[] = {PngResult::notPng, PngResult::truncated, PngResult::badChecksum, PngResult::invalid};
    out.result = results[std::min<std::size_t>(bytes[4], 3)];
    if (out.result == PngResult::invalid) out.detail.assign(bytes.begin() + 5, bytes.end());
    return out;
  }
  if (!tagged(bytes, "AMBR") || bytes.size() < 13) return invalid("not read by the page");
  const bool indexed = bytes[4] == 0;
  const std::uint32_t width = word(bytes, 5);
  const std::uint32_t height = word(bytes, 9);
  out.width = static_cast<int>(std::min<std::uint32_t>(width, 1u << 30));
  out.height = static_cast<int>(std::min<std::uint32_t>(height, 1u << 30));
  if (width < 1 || height < 1) return invalid("no pixels");
  if (width > static_cast<std::uint32_t>(maxWidth) || height > static_cast<std::uint32_t>(maxHeight)) {
    out.result = PngResult::tooLarge;
    return out;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  DecodedImage& image = out.image;
  image.image.width = static_cast<int>(width);
  image.image.height = static_cast<int>(height);
  const std::span<const std::uint8_t> body = bytes.subspan(13);
  if (indexed) {
    if (body.size() != 2 + 1024 + pixels) return invalid("cut short");
    image.kind = DecodedImage::Kind::indexed;
    image.image.colours = std::min(256, body[0] | body[1] << 8);
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint8_t* e = body.data() + 2 + 4 * i;
      image.image.palette[i] = Rgb8{e[0], e[1], e[2]};
      if (static_cast<int>(i) < image.image.colours && e[3] < 128) image.clear.set(i);
    }
    for (std::size_t i = 0; i < 256; ++i) {
      if (image.clear.test(i)) {
        image.image.transparent = static_cast<int>(i);
        break;
      }
    }
    image.image.indices.assign(body.begin() + 1026, body.end());
  } else {
    if (body.size() != 4 * pixels) return invalid("cut short");
    image.kind = DecodedImage::Kind::trueColour;
    image.rgba.assign(body.begin(), body.end());
  }
  out.result = PngResult::decoded;
  return out;
}

}  // namespace amble
