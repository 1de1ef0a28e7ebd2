// Text helpers that every layer uses: UTF-8 written and read, and the ASCII
// letters in capitals (as DOS spells file names and keys).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace amble {

// Appends the UTF-8 bytes of code point `cp` (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// The character at the start of `bytes`, read as UTF-8.
struct Utf8Read {
  enum class State {
    character,  // a whole, valid sequence: `cp`, in `length` bytes
    stray,      // the first byte begins no character (a continuation byte, or
                // one UTF-8 never uses); `length` is 1
    broken,     // a start whose sequence breaks before byte `length`, or a
                // whole sequence UTF-8 forbids (overlong, a surrogate, beyond
                // U+10FFFF), `length` bytes long
    cut,        // a valid start with its end missing: the `length` bytes
                // there are all that came
  };
  State state = State::stray;
  char32_t cp = 0;
  std::size_t length = 0;
};
// `bytes` must not be empty.
Utf8Read readUtf8(std::string_view bytes);

// The characters of UTF-8 text, as a terminal counts them: each byte of a
// sequence that is not UTF-8 counts as one.
std::size_t utf8Length(std::string_view text);

// `text` with the letters a-z in capitals; every other byte as it is.
std::string upperCase(std::string_view text);

}  // namespace amble
