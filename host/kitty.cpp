/*
 * Builds escape sequences in the caller's string and writes nothing to the terminal itself.
 * kittyShow encodes the image as a PNG, turns it into base64 text and cuts that into chunks. The
 * id it sends is the one kittyDelete later names.
 */
#include "host/kitty.h"

#include "convert/png_codec.h"

namespace amble {

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounded up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i] << 16 | (two ? bytes[i + 1] << 8 : 0));
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool kittyShow(const Image& image, int id, std::string& out, KittyLayer layer) {
  const EncodedPng png = encodeIndexedPng(image, true);
  if (png.result != PngEncodeResult::written) return false;
  const std::string data = base64(png.bytes);
  std::size_t at = 0;
  bool firstChunk = true;
  do {
    // 5000 characters go out as 4096 with m=1, then 904 with m=0. As 4096 divides by four, no
    // base64 group is split.
    const std::size_t length = std::min(kKittyChunk, data.size() - at);
    const bool more = at + length < data.size();
    out += "\x1b_G";
    if (firstChunk) {
      out += "a=T,f=100,i=" + std::to_string(id) + ",q=2,C=1,";
      out += layer == KittyLayer::overText ? "z=0," : "z=-1,";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, length);
    out += "\x1b\\";
    at += length;
    firstChunk = false;
  } while (at < data.size());
  return true;
}

void kittyDelete(int id, std::string& out) { out += "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

}  // namespace amble
