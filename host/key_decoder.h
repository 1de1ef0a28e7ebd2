// Turns the bytes a terminal sends into the program's key texts ("" none, one
// character, or NUL plus a scan code for the cursor keys), without a tty, so
// tests and fuzzers can feed it bytes and times directly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace amble {

class KeyDecoder {
 public:
  // How long a lone Esc may wait for the rest of a sequence.
  static constexpr std::int64_t kEscapeDelayMs = 50;

  // Takes bytes read at time `nowMs` (any monotonic millisecond clock).
  void feed(std::string_view bytes, std::int64_t nowMs);
  // Delivers what waited long enough: a lone Esc (and whatever half sequence
  // followed it) once kEscapeDelayMs have passed since it arrived.
  void tick(std::int64_t nowMs);
  // Delivers everything that waits, as if the delay had run out.
  void flush();

  bool hasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or "" when there is none.
  std::string takeKey();
  // Milliseconds until tick() has something to deliver; -1 when nothing waits.
  int waitMs(std::int64_t nowMs) const;

 private:
  void decode(bool final);
  // Decodes from the front of pending_; returns the bytes used, or 0 when the
  // front needs more bytes (only when `final` is false).
  std::size_t decodeOne(bool final);
  std::size_t decodeEscape(bool final);
  std::size_t decodeUtf8(bool final);
  void push(std::string keyText) { keys_.push_back(std::move(keyText)); }

  std::string pending_;
  std::int64_t pendingSince_ = 0;
  std::deque<std::string> keys_;
};

}  // namespace amble
