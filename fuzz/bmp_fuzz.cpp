// decodeBmp on arbitrary bytes. Besides what the sanitizers catch: the result
// is one of its values, and a decoded picture is within 320 x 200 with
// buffers of the sizes it states.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/bmp_read.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  const DecodedBmp bmp = decodeBmp(std::span(data, size));
  switch (bmp.result) {
    case BmpResult::notBmp:
    case BmpResult::truncated:
      return 0;
    case BmpResult::unsupported:
    case BmpResult::invalid:
      require(!bmp.detail.empty());
      return 0;
    case BmpResult::tooLarge:
      require(bmp.width > kMaxImageWidth || bmp.height > kMaxImageHeight);
      return 0;
    case BmpResult::decoded:
      break;
    default:
      std::abort();
  }
  const Image& image = bmp.image.image;
  require(image.width >= 1 && image.width <= kMaxImageWidth && image.height >= 1 && image.height <= kMaxImageHeight);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (bmp.image.kind == DecodedImage::Kind::trueColour) {
    require(bmp.image.rgba.size() == pixels * 4);
  } else {
    require(image.indices.size() == pixels && image.colours >= 1 && image.colours <= 256 && bmp.image.clear.none());
  }
  return 0;
}
