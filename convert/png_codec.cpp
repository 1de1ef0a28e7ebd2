/*
 * Converts palette images to PNG bytes and PNG bytes back to pixels with libspng, working wholly
 * in memory. Decoding checks the signature, then the header and the size bounds, and only then
 * allocates pixels, in one of two readers chosen by colour type. The readers need the image's
 * width and height set beforehand and return a libspng error code, 0 for success, which one switch
 * turns into the result the caller sees. Each call has its own context, so nothing carries over
 * between calls.
 */
#include "convert/png_codec.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace amble {

namespace {

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The closing chunk, always the same 12 bytes: length 0, type, CRC.
constexpr std::array<std::uint8_t, 12> kEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Ancillary chunks (text, ICC profiles, EXIF) are read only to be skipped:
// none may make the reader hold more than this.
constexpr std::size_t kChunkLimit = 1 << 20;
// The total for the chunks kept, 4 MiB, where the limit above is 1 MiB for a single chunk.
constexpr std::size_t kChunkCacheLimit = 4 << 20;

// The error code is looked at only for `invalid`, so callers with another result may pass 0. Width
// and height stay 0 when the header gave none.
DecodedPng failure(PngResult result, int error, int width = 0, int height = 0) {
  DecodedPng out;
  out.result = result;
  out.width = width;
  out.height = height;
  if (result == PngResult::invalid) out.detail = spng_strerror(error);
  return out;
}

// A bad CRC arrives here only from critical chunks, since decodePng has libspng discard ancillary
// ones that fail.
DecodedPng fromSpngError(int error, int width = 0, int height = 0) {
  switch (error) {
    case SPNG_ESIGNATURE:
      return failure(PngResult::notPng, error);
    case SPNG_IO_EOF:
    case SPNG_EOF:
      return failure(PngResult::truncated, error, width, height);
    case SPNG_ECHUNK_CRC:
      return failure(PngResult::badChecksum, error, width, height);
    default:
      return failure(PngResult::invalid, error, width, height);
  }
}

// The rows as the file packs them, 1, 2, 4 or 8 bits a pixel, the leftmost
// pixel in the high bits, one index a byte.
std::vector<std::uint8_t> unpackIndices(const std::vector<std::uint8_t>& packed, int width, int height, int depth) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Each row starts on a fresh byte, so its bits are rounded up: 5 pixels at 2 bits are 10 bits
  // and take 2 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
  const int perByte = 8 / depth;
  const unsigned mask = (1u << depth) - 1;
  std::size_t out = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = packed.data() + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      // At 2 bits a pixel, x = 1 gives a shift of 8 - 2 x 2 = 4, the second pair of bits from the
      // top. At 8 bits the shift is always 0.
      const int shift = 8 - depth * (x % perByte + 1);
      indices[out++] = static_cast<std::uint8_t>((row[x / perByte] >> shift) & mask);
    }
  }
  return indices;
}

int decodeIndexed(spng_ctx* ctx, const spng_ihdr& ihdr, DecodedImage& image) {
  spng_plte plte{};
  if (int error = spng_get_plte(ctx, &plte)) return error;
  spng_trns trns{};
  // The tRNS chunk is optional, so a failure to get it means no clear entries, not a failed
  // decode.
  const bool hasTrns = spng_get_trns(ctx, &trns) == 0;

  std::size_t size = 0;
  if (int error = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size)) return error;
  std::vector<std::uint8_t> packed(size);
  // SPNG_FMT_PNG without flags leaves the samples as palette indices packed at the file's depth. A
  // converted format would lose the index numbers.
  if (int error = spng_decode_image(ctx, packed.data(), packed.size(), SPNG_FMT_PNG, 0)) return error;

  Image& out = image.image;
  out.indices = unpackIndices(packed, out.width, out.height, ihdr.bit_depth);
  out.colours = static_cast<int>(std::min<std::uint32_t>(plte.n_entries, 256));
  for (int i = 0; i < out.colours; ++i) {
    const spng_plte_entry& e = plte.entries[i];
    out.palette[static_cast<std::size_t>(i)] = Rgb8{e.red, e.green, e.blue};
  }
  if (hasTrns) {
    const auto entries = std::min<std::uint32_t>(trns.n_type3_entries, 256);
    for (std::uint32_t i = 0; i < entries; ++i) {
      // Alpha 127 makes an entry clear and 128 leaves it opaque. Entries past the end of tRNS are
      // opaque by the PNG standard and are not touched.
      if (trns.type3_alpha[i] < 128) image.clear.set(i);
    }
  }
  // `transparent` holds a single index, so it takes the lowest clear one: with 3 and 7 clear it
  // becomes 3.
  for (int i = 0; i < 256; ++i) {
    if (image.clear.test(static_cast<std::size_t>(i))) {
      out.transparent = i;
      break;
    }
  }
  image.kind = DecodedImage::Kind::indexed;
  return 0;
}

// Takes every colour type but indexed, grey included, and lets libspng expand it to four samples a
// pixel with tRNS applied as alpha.
int decodeTrueColour(spng_ctx* ctx, const spng_ihdr& ihdr, DecodedImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.image.width) * static_cast<std::size_t>(image.image.height);
  image.kind = DecodedImage::Kind::trueColour;
  image.rgba.resize(pixels * 4);
  if (ihdr.bit_depth < 16) {
    return spng_decode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  // 16-bit samples are fetched at full depth so that the rounding to 8 bits is done below.
  std::vector<std::uint16_t> wide(pixels * 4);
  if (int error = spng_decode_image(ctx, wide.data(), wide.size() * 2, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS)) {
    return error;
  }
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Adding half the divisor rounds to nearest: 128 gives 0, 129 gives 1 and 65535 gives 255. The
    // largest sum stays well within 32 bits.
    image.rgba[i] = static_cast<std::uint8_t>((wide[i] * 255u + 32767u) / 65535u);
  }
  return 0;
}

}  // namespace

// The result starts as `failed`, so the later early returns need to fill in only the detail.
EncodedPng encodeIndexedPng(const Image& image, bool opaque) {
  EncodedPng out;
  if (image.width < 1 || image.height < 1 ||
      image.indices.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    out.result = PngEncodeResult::invalidImage;
    return out;
  }
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    out.detail = spng_strerror(SPNG_EMEM);
    return out;
  }
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 256;
  for (std::size_t i = 0; i < 256; ++i) {
    plte.entries[i] = spng_plte_entry{image.palette[i].r, image.palette[i].g, image.palette[i].b, 255};
  }
  // One tRNS entry: index 0 clear; the entries after the last given are opaque.
  spng_trns trns{};
  trns.n_type3_entries = 1;
  trns.type3_alpha[0] = 0;

  // Without this option there is no internal buffer to fetch afterwards. From here on the first
  // error skips the remaining steps.
  int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (!error) error = spng_set_ihdr(ctx.get(), &ihdr);
  if (!error) error = spng_set_plte(ctx.get(), &plte);
  if (!error && !opaque) error = spng_set_trns(ctx.get(), &trns);
  if (!error) {
    error = spng_encode_image(ctx.get(), image.indices.data(), image.indices.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE);
  }
  std::size_t length = 0;
  // libspng hands the buffer over to the caller, who must release it with free once the bytes are
  // copied.
  void* buffer = error ? nullptr : spng_get_png_buffer(ctx.get(), &length, &error);
  if (!buffer) {
    out.detail = spng_strerror(error ? error : SPNG_EMEM);
    return out;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  out.bytes.assign(bytes, bytes + length);
  std::free(buffer);
  out.result = PngEncodeResult::written;
  return out;
}

DecodedPng decodePng(std::span<const std::uint8_t> bytes) { return decodePng(bytes, kMaxImageWidth, kMaxImageHeight); }

DecodedPng decodePng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  // The signature is checked here so that a short file is told apart from
  // one that is no PNG at all.
  const std::size_t head = std::min(bytes.size(), kSignature.size());
  // Only as many bytes as there are get compared: the first three signature bytes alone pass here
  // and are reported as truncated below, while an empty input is notPng.
  if (bytes.empty() || !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head), kSignature.begin())) {
    return failure(PngResult::notPng, 0);
  }
  if (bytes.size() <= kSignature.size()) return failure(PngResult::truncated, 0);

  Context ctx(spng_ctx_new(0));
  if (!ctx) return failure(PngResult::invalid, SPNG_EMEM);
  // The context reads from the caller's bytes in place, so they must stay valid until decoding
  // ends.
  int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  if (!error) error = spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit);
  if (!error) error = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (error) return fromSpngError(error);

  // libspng limits sizes to 2^31 - 1, so both fit an int.
  const int width = static_cast<int>(ihdr.width);
  const int height = static_cast<int>(ihdr.height);
  // Must come before the readers, which size their buffers from these numbers.
  if (width > maxWidth || height > maxHeight) return failure(PngResult::tooLarge, 0, width, height);

  DecodedPng out;
  out.width = width;
  out.height = height;
  out.image.image.width = width;
  out.image.image.height = height;
  error = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ? decodeIndexed(ctx.get(), ihdr, out.image)
                                                      : decodeTrueColour(ctx.get(), ihdr, out.image);
  // The chunks after the image data, up to IEND: a file cut short there is
  // still a file cut short.
  if (!error) error = spng_decode_chunks(ctx.get());
  if (error) return fromSpngError(error, width, height);
  // libspng stops at IEND's type and never reads its CRC.
  if (std::search(bytes.begin(), bytes.end(), kEnd.begin(), kEnd.end()) == bytes.end()) {
    return failure(PngResult::truncated, 0, width, height);
  }
  out.result = PngResult::decoded;
  return out;
}

}  // namespace amble
