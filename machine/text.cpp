/*
 * Converts code points to UTF-8 and back, and capitalises ASCII letters. Reading judges one
 * sequence at the front of its input and reports how far it got; counting calls it again and again
 * on what remains. Nothing is kept between calls.
 */
#include "machine/text.h"

#include <cstdint>

namespace amble {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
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

Utf8Read readUtf8(std::string_view bytes) {
  using State = Utf8Read::State;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {State::character, lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only values beyond U+10FFFF, so
  // they end as stray.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07u, least = 0x10000;
  } else {
    return {State::stray, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {State::cut, 0, i};
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {State::broken, 0, i};
    cp = cp << 6 | (next & 0x3Fu);
  }
  // `least` catches overlong forms that the lead lets through: E0 80 80 decodes to 0, below 0x800.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {State::broken, 0, length};
  return {State::character, cp, length};
}

std::size_t utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const Utf8Read read = readUtf8(text.substr(at));
    // A failed read advances one byte, whatever its `length`: E2 82 41 counts 3, two bad bytes and
    // a letter.
    at += read.state == Utf8Read::State::character ? read.length : 1;
  }
  return count;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace amble
