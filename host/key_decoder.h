// Turns the bytes a terminal sends into the program's key texts ("" none, one
// character, or NUL plus a scan code for the cursor keys), without a tty, so
// tests and fuzzers can feed it bytes and times directly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace amble {

// A control function at the front of some bytes from a terminal: a sequence
// (CSI or SS3: parameter and intermediate bytes, then one final byte) or a
// string (DCS, OSC or APC: a text ended by ST or BEL). Each is introduced by
// Esc and a letter (7-bit), by one C1 byte (8-bit, as a terminal sends after
// S8C1T), or by that C1 byte encoded in UTF-8; ST comes in the same forms.
struct Control {
  enum class Kind { none, csi, ss3, dcs, osc, apc };
  // complete: the whole function is there (`length` bytes); incomplete: the
  // bytes end before it does (or, for kind none, before they tell whether a
  // function starts); broken: another byte cuts it off after `length` bytes,
  // the rest to be read afresh. Kind none and not incomplete: no control
  // function starts here.
  enum class State { complete, incomplete, broken };
  Kind kind = Kind::none;
  State state = State::broken;
  std::size_t introducer = 0;  // bytes of the introducer
  std::size_t length = 0;
  std::string_view body;  // complete: a sequence's parameters and intermediates, or a string's text
  char final = 0;         // complete sequence: its final byte
  bool isString() const { return kind == Kind::dcs || kind == Kind::osc || kind == Kind::apc; }
};

Control scanControl(std::string_view bytes);

class KeyDecoder {
 public:
  // How long a lone Esc may wait for the rest of a sequence.
  static constexpr std::int64_t kEscapeDelayMs = 50;
  // How long a control function begun (a key's sequence, or a terminal's
  // answer arriving in pieces) may wait for its end.
  static constexpr std::int64_t kControlDelayMs = 300;

  // Takes bytes read at time `nowMs` (any monotonic millisecond clock).
  void feed(std::string_view bytes, std::int64_t nowMs);
  // Delivers what waited long enough: a lone Esc once kEscapeDelayMs have
  // passed since it arrived; an unfinished control function is dropped (or,
  // when it is Esc and "[" or "O" alone, typed) once kControlDelayMs have.
  void tick(std::int64_t nowMs);
  // Delivers everything that waits, as if the delay had run out.
  void flush();

  bool hasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or "" when there is none.
  std::string takeKey();
  // Milliseconds until tick() has something to deliver; -1 when nothing waits.
  int waitMs(std::int64_t nowMs) const;

 private:
  // Decodes what it can; says whether any bytes were used.
  bool decode(bool final);
  std::int64_t delayMs() const;
  // Decodes from the front of pending_; returns the bytes used, or 0 when the
  // front needs more bytes (only when `final` is false).
  std::size_t decodeOne(bool final);
  std::size_t decodeEscape(bool final);
  std::size_t decodeControl(const Control& c, bool final);
  std::size_t decodeUtf8(bool final);
  void push(std::string keyText) { keys_.push_back(std::move(keyText)); }
  void pushEscape();

  std::string pending_;
  std::int64_t pendingSince_ = 0;
  // The Esc at the front of pending_ went out already as a key: it waited
  // its delay alone, and the letter of an answer's introducer came after it.
  bool escapeDelivered_ = false;
  // When a lone Esc went out at the end of its delay: the time it came.
  bool loneEscapeOut_ = false;
  std::int64_t loneEscapeAt_ = 0;
  std::deque<std::string> keys_;
};

}  // namespace amble
