#include "app/cli_text.h"

#include <cstdint>
#include <cstdio>

#include "machine/cp437.h"

namespace amble {

namespace {

// The code point of the valid UTF-8 sequence at bytes[at], and its length;
// length 0 when the bytes there are not one (a stray continuation byte, a
// cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

Decoded decodeUtf8(std::string_view bytes, std::size_t at) {
  const auto b0 = static_cast<std::uint8_t>(bytes[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > bytes.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[at + i]);
    if ((b & 0xC0) != 0x80) return {};
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Calls use(cp) for each character of `bytes`: a valid UTF-8 sequence gives
// its code point, any other byte the code page 437 character it stands for.
template <typename Use>
void forEachCharacter(std::string_view bytes, Use use) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decodeUtf8(bytes, at);
    if (d.length == 0) {
      use(cp437CodePoint(static_cast<std::uint8_t>(bytes[at])));
      ++at;
    } else {
      use(d.cp);
      at += d.length;
    }
  }
}

}  // namespace

std::string displayText(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decodeUtf8(bytes, at);
    if (d.length != 0 && !isControl(d.cp)) {
      out.append(bytes.substr(at, d.length));
      at += d.length;
      continue;
    }
    // A byte that is not UTF-8, or a control character: each of its bytes
    // as the code page 437 glyph.
    const std::size_t count = d.length == 0 ? 1 : d.length;
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes[at + i]);
      appendUtf8(out, byte == 0 ? U' ' : cp437CodePoint(byte));
    }
    at += count;
  }
  return out;
}

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  forEachCharacter(bytes, [&](char32_t cp) {
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (isControl(cp)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
      out += escape;
    } else {
      appendUtf8(out, cp);
    }
  });
  out += '"';
  return out;
}

}  // namespace amble
