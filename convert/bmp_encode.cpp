/*
 * Builds the whole BMP in one buffer, sized up front and zero-filled, then stores header fields,
 * palette and rows at fixed offsets. Nothing is appended, so the size computed first must cover
 * every later write.
 */
#include "convert/bmp_encode.h"

#include <algorithm>

namespace amble {

namespace {

constexpr std::size_t kHeaderSize = 54;
constexpr std::size_t kColourTableSize = 1024;
constexpr std::uint32_t kPixelOffset = kHeaderSize + kColourTableSize;  // 1078

// Stores the low 16 bits, low byte first; there is no bounds check, so at + 1 must lie inside
// `out`.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(image.width, 0));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(image.height, 0));
  // Rounds up to a multiple of 4: width 318 gives 321 / 4 * 4 = 320, two padding bytes a row.
  const std::uint32_t rowLength = (width + 3) / 4 * 4;
  const std::uint32_t imageSize = rowLength * height;

  // The zero fill supplies what is not written below, such as compression 0 (uncompressed), each
  // colour entry's fourth byte and the row padding.
  std::vector<std::uint8_t> out(kPixelOffset + static_cast<std::size_t>(imageSize), 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, kPixelOffset + imageSize);  // the file's real length
  put32(out, 10, kPixelOffset);
  put32(out, 14, 40);
  put32(out, 18, width);
  put32(out, 22, height);  // positive: bottom row first
  put16(out, 26, 1);
  put16(out, 28, 8);
  put32(out, 34, imageSize);
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb8& c = image.palette[i];
    out[kHeaderSize + 4 * i] = c.b;
    out[kHeaderSize + 4 * i + 1] = c.g;
    out[kHeaderSize + 4 * i + 2] = c.r;
  }
  // Rows of the image missing from `indices` stay 0.
  const std::size_t have = image.indices.size();
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::size_t from = static_cast<std::size_t>(r) * width;
    if (from >= have) break;
    const std::size_t count = std::min<std::size_t>(width, have - from);
    // With 200 rows, row 0 lands 199 row lengths past the pixel offset and row 199 right at it.
    const std::size_t to = kPixelOffset + static_cast<std::size_t>(height - 1 - r) * rowLength;
    std::copy_n(image.indices.begin() + static_cast<std::ptrdiff_t>(from), count,
                out.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return out;
}

}  // namespace amble
