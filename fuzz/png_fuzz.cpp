// decodePng on arbitrary bytes. Besides what the sanitizers catch: the result
// is one of its values, a decoded picture is within 320 x 200 and its buffers
// have the sizes it states, and an indexed one survives being written and
// read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/png_codec.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  const DecodedPng png = decodePng(std::span(data, size));
  switch (png.result) {
    case PngResult::notPng:
    case PngResult::truncated:
    case PngResult::badChecksum:
    case PngResult::invalid:
      return 0;
    case PngResult::tooLarge:
      require(png.width > kMaxImageWidth || png.height > kMaxImageHeight);
      return 0;
    case PngResult::decoded:
      break;
    default:
      std::abort();
  }
  const Image& image = png.image.image;
  require(image.width >= 1 && image.width <= kMaxImageWidth && image.height >= 1 && image.height <= kMaxImageHeight);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (png.image.kind == DecodedImage::Kind::trueColour) {
    require(png.image.rgba.size() == pixels * 4);
    return 0;
  }
  require(image.indices.size() == pixels && image.colours >= 0 && image.colours <= 256);
  require(png.image.clear.any() ? image.transparent == static_cast<int>(png.image.clear._Find_first())
                                : image.transparent == -1);
  const EncodedPng again = encodeIndexedPng(image, true);
  require(again.result == PngEncodeResult::written);
  const DecodedPng back = decodePng(again.bytes);
  require(back.result == PngResult::decoded && back.image.image.indices == image.indices &&
          back.image.image.palette == image.palette);
  return 0;
}
