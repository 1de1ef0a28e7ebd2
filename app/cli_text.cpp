#include "app/cli_text.h"

#include <cstdint>
#include <cstdio>

#include "machine/cp437.h"
#include "machine/text.h"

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
  const Utf8Read read = readUtf8(bytes.substr(at));
  if (read.state != Utf8Read::State::character) return {};
  return {read.cp, read.length};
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
