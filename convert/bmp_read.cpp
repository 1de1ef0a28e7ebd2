#include "convert/bmp_read.h"

#include <array>
#include <bit>
#include <cstdlib>

namespace amble {

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

struct LittleEndian {
  std::span<const std::uint8_t> data;
  std::uint32_t u16(std::size_t at) const { return data[at] | std::uint32_t{data[at + 1]} << 8; }
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
  std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
};

DecodedBmp failure(BmpResult result, std::string detail = {}, int width = 0, int height = 0) {
  DecodedBmp out;
  out.result = result;
  out.detail = std::move(detail);
  out.width = width;
  out.height = height;
  return out;
}

// One channel of a packed pixel: the bits of its mask widened to 8 by
// repeating them (5 bits abcde become abcdeabc, so 0 and 31 give 0 and 255),
// or their top 8 bits when there are more.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static Channel of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    return c;
  }
  bool contiguous() const { return mask == 0 || std::countl_zero(mask) + bits + shift == 32; }
  std::uint8_t from(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t wide = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) wide = wide << bits | v;
    return static_cast<std::uint8_t>(wide >> (filled - 8));
  }
};

struct Layout {
  int width = 0, rows = 0;
  bool bottomUp = true;
  int bits = 0;
  std::size_t pixelOffset = 0;
  std::size_t stride = 0;
};

void readIndexed(const LittleEndian& in, const Layout& l, Image& image) {
  image.indices.resize(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.rows));
  const int perByte = 8 / l.bits;
  const unsigned mask = (1u << l.bits) - 1;
  for (int r = 0; r < l.rows; ++r) {
    const std::size_t from = l.pixelOffset + static_cast<std::size_t>(r) * l.stride;
    const int y = l.bottomUp ? l.rows - 1 - r : r;
    std::uint8_t* to = image.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width);
    for (int x = 0; x < l.width; ++x) {
      const int shift = 8 - l.bits * (x % perByte + 1);
      to[x] = static_cast<std::uint8_t>((in.data[from + static_cast<std::size_t>(x / perByte)] >> shift) & mask);
    }
  }
}

void readTrueColour(const LittleEndian& in, const Layout& l, const std::array<Channel, 4>& channels,
                    std::vector<std::uint8_t>& rgba) {
  rgba.resize(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.rows) * 4);
  const std::size_t pixelBytes = static_cast<std::size_t>(l.bits / 8);
  bool anyAlpha = false;
  for (int r = 0; r < l.rows; ++r) {
    const std::size_t from = l.pixelOffset + static_cast<std::size_t>(r) * l.stride;
    const int y = l.bottomUp ? l.rows - 1 - r : r;
    std::uint8_t* to = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) * 4;
    for (int x = 0; x < l.width; ++x) {
      const std::size_t at = from + static_cast<std::size_t>(x) * pixelBytes;
      std::uint32_t pixel = 0;
      for (std::size_t k = 0; k < pixelBytes; ++k) pixel |= std::uint32_t{in.data[at + k]} << (8 * k);
      for (std::size_t c = 0; c < 4; ++c) to[static_cast<std::size_t>(x) * 4 + c] = channels[c].from(pixel);
      anyAlpha = anyAlpha || to[static_cast<std::size_t>(x) * 4 + 3] != 0;
    }
  }
  for (std::size_t a = 3; a < rgba.size() && !anyAlpha; a += 4) rgba[a] = 255;
}

}  // namespace

DecodedBmp decodeBmp(std::span<const std::uint8_t> bytes) {
  const LittleEndian in{bytes};
  if (bytes.empty() || bytes[0] != 'B' || (bytes.size() > 1 && bytes[1] != 'M')) return failure(BmpResult::notBmp);
  if (bytes.size() < kFileHeader + 4) return failure(BmpResult::truncated);

  const std::uint32_t headerSize = in.u32(kFileHeader);
  if (headerSize < 40 || headerSize == 64) {
    return failure(BmpResult::unsupported, "a " + std::to_string(headerSize) + "-byte OS/2 header");
  }
  if (headerSize > bytes.size() - kFileHeader) return failure(BmpResult::truncated);

  const std::int32_t width = in.i32(18);
  const std::int32_t height = in.i32(22);
  const std::uint32_t bits = in.u16(28);
  const std::uint32_t compression = in.u32(30);
  const std::uint32_t declaredColours = in.u32(46);
  if (width <= 0 || height == 0 || height == INT32_MIN) {
    return failure(BmpResult::invalid, "a size of " + std::to_string(width) + " x " + std::to_string(height));
  }
  const int rows = std::abs(height);
  if (width > kMaxImageWidth || rows > kMaxImageHeight) return failure(BmpResult::tooLarge, {}, width, rows);

  switch (compression) {
    case kRgb:
    case kBitFields:
    case kAlphaBitFields:
      break;
    case kRle8:
    case kRle4:
      return failure(BmpResult::unsupported, "RLE compression", width, rows);
    case kJpeg:
    case kPng:
      return failure(BmpResult::unsupported, compression == kJpeg ? "a JPEG inside" : "a PNG inside", width, rows);
    default:
      return failure(BmpResult::invalid, "compression " + std::to_string(compression), width, rows);
  }
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  const bool packed = bits == 16 || bits == 32;
  if (!indexed && !packed && bits != 24) {
    return failure(bits == 2 ? BmpResult::unsupported : BmpResult::invalid,
                   std::to_string(bits) + " bits a pixel", width, rows);
  }
  if (compression != kRgb && !packed) {
    return failure(BmpResult::invalid, "bit-field masks on " + std::to_string(bits) + " bits a pixel", width, rows);
  }

  // After the header: the bit-field masks of a 40-byte header, or the
  // colour table.
  std::size_t tableAt = kFileHeader + headerSize;
  std::array<Channel, 4> channels{};
  if (packed) {
    std::array<std::uint32_t, 4> masks = bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                                    : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    if (compression != kRgb) {
      const std::size_t count = compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
      std::size_t at = kFileHeader + 40;
      if (headerSize == 40) tableAt += count * 4;
      if (at + count * 4 > bytes.size()) return failure(BmpResult::truncated, {}, width, rows);
      masks = {0, 0, 0, 0};
      for (std::size_t k = 0; k < count; ++k, at += 4) masks[k] = in.u32(at);
    }
    std::uint32_t seen = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      channels[k] = Channel::of(masks[k]);
      if (!channels[k].contiguous() || (seen & masks[k]) != 0 || (bits == 16 && masks[k] > 0xFFFF)) {
        return failure(BmpResult::invalid, "bit-field masks that overlap or have gaps", width, rows);
      }
      seen |= masks[k];
    }
  }

  DecodedBmp out;
  out.width = width;
  out.height = rows;
  Image& image = out.image.image;
  image.width = width;
  image.height = rows;
  std::size_t tableEnd = tableAt;
  if (indexed) {
    const std::uint32_t colours = declaredColours == 0 ? 1u << bits : declaredColours;
    if (colours > 256) {
      return failure(BmpResult::invalid, "a colour table of " + std::to_string(colours) + " entries", width, rows);
    }
    tableEnd = tableAt + colours * 4;
    if (tableEnd > bytes.size()) return failure(BmpResult::truncated, {}, width, rows);
    image.colours = static_cast<int>(colours);
    for (std::size_t i = 0; i < colours; ++i) {
      const std::size_t at = tableAt + i * 4;
      image.palette[i] = Rgb8{bytes[at + 2], bytes[at + 1], bytes[at]};
    }
  }

  Layout layout;
  layout.width = width;
  layout.rows = rows;
  layout.bottomUp = height > 0;
  layout.bits = static_cast<int>(bits);
  layout.pixelOffset = in.u32(10);
  layout.stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  if (layout.pixelOffset < tableEnd) {
    return failure(BmpResult::invalid, "pixels that start inside the headers", width, rows);
  }
  // The last row's padding may be left out.
  const std::size_t lastRow = (static_cast<std::size_t>(width) * bits + 7) / 8;
  if (layout.pixelOffset > bytes.size() ||
      bytes.size() - layout.pixelOffset < layout.stride * static_cast<std::size_t>(rows - 1) + lastRow) {
    return failure(BmpResult::truncated, {}, width, rows);
  }

  if (indexed) {
    out.image.kind = DecodedImage::Kind::indexed;
    readIndexed(in, layout, image);
  } else {
    out.image.kind = DecodedImage::Kind::trueColour;
    if (bits == 24) channels = {Channel::of(0xFF0000), Channel::of(0xFF00), Channel::of(0xFF), Channel{}};
    readTrueColour(in, layout, channels, out.image.rgba);
  }
  out.result = BmpResult::decoded;
  return out;
}

}  // namespace amble
