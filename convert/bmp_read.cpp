#include "convert/bmp_read.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <optional>
#include <string>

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

// Run-length encoded pixels (RLE8 or RLE4), from `from` to the end of
// `data`: pairs of a count and the index (RLE4: two indices, taken in turn)
// to repeat, or after a count of 0 an escape: 0 ends the row, 1 the picture,
// 2 moves right and up (down for top-down rows) by the next two bytes, and 3
// or more is that many indices as they are (RLE4: two a byte), padded to an
// even number of bytes. Pixels that no run reaches stay 0, the background;
// pixels past a row's end are dropped (ImageMagick runs its rows on into
// their padding, to a multiple of 4 bytes). What is wrong with the stream,
// if anything: it ends before the last row or inside a pair or an escape's
// bytes, or a move leaves the picture.
constexpr const char* kCutShort = "RLE data cut short";

std::optional<std::string> readRunLength(std::span<const std::uint8_t> data, std::size_t from, const Layout& l,
                                         Image& image) {
  image.indices.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.rows), 0);
  const bool four = l.bits == 4;
  int x = 0, r = 0;  // r counts rows in file order
  std::size_t at = from;
  const auto put = [&](std::uint8_t index) {
    if (x >= l.width) return;
    const int y = l.bottomUp ? l.rows - 1 - r : r;
    image.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) + static_cast<std::size_t>(x++)] =
        index;
  };
  const auto nibble = [four](std::uint8_t byte, int k) {
    return four ? static_cast<std::uint8_t>(k % 2 == 0 ? byte >> 4 : byte & 15) : byte;
  };
  while (r < l.rows) {
    if (data.size() - at < 2) return kCutShort;
    const int count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (int k = 0; k < count && x < l.width; ++k) put(nibble(static_cast<std::uint8_t>(value), k));
      continue;
    }
    switch (value) {
      case 0:  // end of the row
        x = 0;
        ++r;
        break;
      case 1:  // end of the picture
        return std::nullopt;
      case 2: {
        if (data.size() - at < 2) return kCutShort;
        x += data[at];
        r += data[at + 1];
        at += 2;
        if (x > l.width || r > l.rows || (r == l.rows && x > 0)) return "an RLE move outside the picture";
        break;
      }
      default: {
        const std::size_t bytes = four ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
        if (data.size() - at < bytes + bytes % 2) return kCutShort;
        for (int k = 0; k < value && x < l.width; ++k) {
          put(nibble(data[at + static_cast<std::size_t>(four ? k / 2 : k)], k));
        }
        at += bytes + bytes % 2;
        break;
      }
    }
  }
  // Every row ended; the end-of-picture mark may follow or be left out.
  return std::nullopt;
}

// What the headers say, once they have been found usable.
struct Header {
  std::uint32_t size = 0;  // of the info header
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for top-down rows
  int rows = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t declaredColours = 0;
  bool indexed = false;
  bool packed = false;
};

// The file and info headers, or why the file is refused.
std::optional<DecodedBmp> readHeader(const LittleEndian& in, Header& h) {
  const auto& bytes = in.data;
  if (bytes.empty() || bytes[0] != 'B' || (bytes.size() > 1 && bytes[1] != 'M')) return failure(BmpResult::notBmp);
  if (bytes.size() < kFileHeader + 4) return failure(BmpResult::truncated);

  h.size = in.u32(kFileHeader);
  if (h.size < 40 || h.size == 64) {
    return failure(BmpResult::unsupported, "a " + std::to_string(h.size) + "-byte OS/2 header");
  }
  if (h.size > bytes.size() - kFileHeader) return failure(BmpResult::truncated);

  h.width = in.i32(18);
  h.height = in.i32(22);
  h.bits = in.u16(28);
  h.compression = in.u32(30);
  h.declaredColours = in.u32(46);
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) {
    return failure(BmpResult::invalid, "a size of " + std::to_string(h.width) + " x " + std::to_string(h.height));
  }
  h.rows = std::abs(h.height);
  const int width = h.width, rows = h.rows;
  if (width > kMaxImageWidth || rows > kMaxImageHeight) return failure(BmpResult::tooLarge, {}, width, rows);

  switch (h.compression) {
    case kRgb:
    case kBitFields:
    case kAlphaBitFields:
      break;
    case kRle8:
    case kRle4:
      if (h.bits != (h.compression == kRle8 ? 8u : 4u)) {
        return failure(BmpResult::invalid, std::string(h.compression == kRle8 ? "RLE8" : "RLE4") + " on " +
                                               std::to_string(h.bits) + " bits a pixel",
                       width, rows);
      }
      break;
    case kJpeg:
    case kPng:
      return failure(BmpResult::unsupported, h.compression == kJpeg ? "a JPEG inside" : "a PNG inside", width, rows);
    default:
      return failure(BmpResult::invalid, "compression " + std::to_string(h.compression), width, rows);
  }
  h.indexed = h.bits == 1 || h.bits == 4 || h.bits == 8;
  h.packed = h.bits == 16 || h.bits == 32;
  if (!h.indexed && !h.packed && h.bits != 24) {
    return failure(h.bits == 2 ? BmpResult::unsupported : BmpResult::invalid,
                   std::to_string(h.bits) + " bits a pixel", width, rows);
  }
  if (h.compression != kRgb && h.compression != kRle8 && h.compression != kRle4 && !h.packed) {
    return failure(BmpResult::invalid, "bit-field masks on " + std::to_string(h.bits) + " bits a pixel", width, rows);
  }
  return std::nullopt;
}

// The channels of packed pixels: the default masks, or those after a 40-byte
// header (moving the colour table's start past them) or inside a longer one.
std::optional<DecodedBmp> readMasks(const LittleEndian& in, const Header& h, std::size_t& tableAt,
                                    std::array<Channel, 4>& channels) {
  std::array<std::uint32_t, 4> masks = h.bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                                    : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  if (h.compression != kRgb) {
    const std::size_t count = h.compression == kAlphaBitFields || h.size >= 56 ? 4 : 3;
    std::size_t at = kFileHeader + 40;
    if (h.size == 40) tableAt += count * 4;
    if (at + count * 4 > in.data.size()) return failure(BmpResult::truncated, {}, h.width, h.rows);
    masks = {0, 0, 0, 0};
    for (std::size_t k = 0; k < count; ++k, at += 4) masks[k] = in.u32(at);
  }
  std::uint32_t seen = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    channels[k] = Channel::of(masks[k]);
    if (!channels[k].contiguous() || (seen & masks[k]) != 0 || (h.bits == 16 && masks[k] > 0xFFFF)) {
      return failure(BmpResult::invalid, "bit-field masks that overlap or have gaps", h.width, h.rows);
    }
    seen |= masks[k];
  }
  return std::nullopt;
}

// The colour table of an indexed file into `image`; `tableEnd` where it ends.
std::optional<DecodedBmp> readColourTable(const LittleEndian& in, const Header& h, std::size_t tableAt,
                                          Image& image, std::size_t& tableEnd) {
  const std::uint32_t colours = h.declaredColours == 0 ? 1u << h.bits : h.declaredColours;
  if (colours > 256) {
    return failure(BmpResult::invalid, "a colour table of " + std::to_string(colours) + " entries", h.width, h.rows);
  }
  tableEnd = tableAt + colours * 4;
  if (tableEnd > in.data.size()) return failure(BmpResult::truncated, {}, h.width, h.rows);
  image.colours = static_cast<int>(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const std::size_t at = tableAt + i * 4;
    image.palette[i] = Rgb8{in.data[at + 2], in.data[at + 1], in.data[at]};
  }
  return std::nullopt;
}

}  // namespace

DecodedBmp decodeBmp(std::span<const std::uint8_t> bytes) {
  const LittleEndian in{bytes};
  Header h;
  if (auto refused = readHeader(in, h)) return std::move(*refused);
  const int width = h.width, rows = h.rows;

  // After the header: the bit-field masks of a 40-byte header, or the
  // colour table.
  std::size_t tableAt = kFileHeader + h.size;
  std::array<Channel, 4> channels{};
  if (h.packed) {
    if (auto refused = readMasks(in, h, tableAt, channels)) return std::move(*refused);
  }

  DecodedBmp out;
  out.width = width;
  out.height = rows;
  Image& image = out.image.image;
  image.width = width;
  image.height = rows;
  std::size_t tableEnd = tableAt;
  if (h.indexed) {
    if (auto refused = readColourTable(in, h, tableAt, image, tableEnd)) return std::move(*refused);
  }

  Layout layout;
  layout.width = width;
  layout.rows = rows;
  layout.bottomUp = h.height > 0;
  layout.bits = static_cast<int>(h.bits);
  layout.pixelOffset = in.u32(10);
  layout.stride = (static_cast<std::size_t>(width) * h.bits + 31) / 32 * 4;
  if (layout.pixelOffset < tableEnd) {
    return failure(BmpResult::invalid, "pixels that start inside the headers", width, rows);
  }
  if (h.compression == kRle8 || h.compression == kRle4) {
    if (layout.pixelOffset > bytes.size()) return failure(BmpResult::truncated, {}, width, rows);
    out.image.kind = DecodedImage::Kind::indexed;
    if (auto damaged = readRunLength(bytes, layout.pixelOffset, layout, image)) {
      return *damaged == kCutShort ? failure(BmpResult::truncated, {}, width, rows)
                                   : failure(BmpResult::invalid, std::move(*damaged), width, rows);
    }
    out.result = BmpResult::decoded;
    return out;
  }
  // The last row's padding may be left out.
  const std::size_t lastRow = (static_cast<std::size_t>(width) * h.bits + 7) / 8;
  if (layout.pixelOffset > bytes.size() ||
      bytes.size() - layout.pixelOffset < layout.stride * static_cast<std::size_t>(rows - 1) + lastRow) {
    return failure(BmpResult::truncated, {}, width, rows);
  }

  if (h.indexed) {
    out.image.kind = DecodedImage::Kind::indexed;
    readIndexed(in, layout, image);
  } else {
    out.image.kind = DecodedImage::Kind::trueColour;
    if (h.bits == 24) channels = {Channel::of(0xFF0000), Channel::of(0xFF00), Channel::of(0xFF), Channel{}};
    readTrueColour(in, layout, channels, out.image.rgba);
  }
  out.result = BmpResult::decoded;
  return out;
}

}  // namespace amble
