#include "host/key_decoder.h"

#include "machine/cp437.h"
#include "machine/pc.h"

namespace amble {

namespace {

constexpr char kEsc = 27;
// Longer control sequences than this are not keys; they are dropped.
constexpr std::size_t kMaxSequence = 32;
// A terminal's answer longer than this is not awaited to its end.
constexpr std::size_t kMaxAnswer = 4096;

// The key of a cursor-key final byte (ESC [ A, ESC O H, ...), or 0.
char cursorScan(char final) {
  switch (final) {
    case 'A': return key::up;
    case 'B': return key::down;
    case 'C': return key::right;
    case 'D': return key::left;
    case 'H': return key::home;
    case 'F': return key::end;
    default: return 0;
  }
}

// The key of ESC [ n ~ for the first parameter n, or 0.
char tildeScan(int n) {
  switch (n) {
    case 1: case 7: return key::home;
    case 4: case 8: return key::end;
    default: return 0;  // Insert, Delete, Page Up/Down, function keys
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSince_ = nowMs;
  pending_.append(bytes);
  const std::size_t before = pending_.size();
  decode(false);
  // An incomplete sequence left behind by keys decoded now started now.
  if (!pending_.empty() && pending_.size() != before) pendingSince_ = nowMs;
}

void KeyDecoder::tick(std::int64_t nowMs) {
  if (!pending_.empty() && nowMs - pendingSince_ >= kEscapeDelayMs) flush();
}

void KeyDecoder::flush() { decode(true); }

std::string KeyDecoder::takeKey() {
  if (keys_.empty()) return "";
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

int KeyDecoder::waitMs(std::int64_t nowMs) const {
  if (pending_.empty()) return -1;
  const std::int64_t left = pendingSince_ + kEscapeDelayMs - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}

void KeyDecoder::decode(bool final) {
  while (!pending_.empty()) {
    const std::size_t used = decodeOne(final);
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

std::size_t KeyDecoder::decodeOne(bool final) {
  const auto b = static_cast<unsigned char>(pending_[0]);
  if (b == kEsc) return decodeEscape(final);
  if (b >= 0x80) return decodeUtf8(final);
  switch (b) {
    case '\r':
    case '\n': push(std::string(1, key::enter)); break;
    case 127: push(std::string(1, key::backspace)); break;
    case 0: break;  // Ctrl-Space: no key of the PC's
    default: push(std::string(1, static_cast<char>(b))); break;
  }
  return 1;
}

std::size_t KeyDecoder::decodeEscape(bool final) {
  const std::string& p = pending_;
  if (p.size() == 1) {
    if (!final) return 0;
    push(std::string(1, key::escape));
    return 1;
  }
  const char introducer = p[1];
  if (introducer == 'P' || introducer == '_' || introducer == ']') {
    // A terminal's answer that came late (a device control string, a kitty
    // graphics answer, an operating system command): no key, dropped whole
    // once its end (ST or BEL) is there. Cut short, it was typed: Alt+P
    // sends Esc "P".
    for (std::size_t i = 2; i < p.size(); ++i) {
      if (p[i] == '\a') return i + 1;
      if (p[i] == kEsc && i + 1 < p.size() && p[i + 1] == '\\') return i + 2;
    }
    if (!final && p.size() <= kMaxAnswer) return 0;
    push(std::string(1, key::escape));
    return 1;
  }
  if (introducer != '[' && introducer != 'O') {
    // Esc, then whatever followed it (Alt+key sends exactly this).
    push(std::string(1, key::escape));
    return 1;
  }
  if (p.size() == 2 && final) {
    // Esc and then "[" or "O" typed by hand.
    push(std::string(1, key::escape));
    push(std::string(1, introducer));
    return 2;
  }
  // ESC [ and ESC O: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, then
  // one final byte 0x40-0x7E.
  std::size_t i = 2;
  // The Linux console sends its F1-F5 as ESC [ [ A ... ESC [ [ E.
  if (introducer == '[' && p.size() > 2 && p[2] == '[') {
    if (p.size() < 4) return final ? p.size() : 0;
    return 4;
  }
  for (; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c <= 0x3F) continue;
    if (c >= 0x40 && c <= 0x7E) {
      // The first parameter, when there is one, selects ESC [ n ~ keys;
      // further parameters (modifiers as in ESC [ 1 ; 5 A) are ignored.
      int n = 0;
      bool digits = false;
      for (std::size_t j = 2; j < i && p[j] >= '0' && p[j] <= '9'; ++j) {
        if (n < 1000) n = n * 10 + (p[j] - '0');
        digits = true;
      }
      const char finalByte = static_cast<char>(c);
      char scan = 0;
      if (finalByte == '~') {
        if (introducer == '[' && digits) scan = tildeScan(n);
      } else {
        scan = cursorScan(finalByte);
      }
      if (scan != 0) push(key::extended(scan));
      return i + 1;  // known or not, the whole sequence is used up
    }
    // Any other byte breaks the sequence: drop what came so far and read
    // that byte afresh (it may be an Esc starting the next key).
    return i;
  }
  if (p.size() > kMaxSequence) return p.size();
  return final ? p.size() : 0;  // cut short: dropped once the delay runs out
}

std::size_t KeyDecoder::decodeUtf8(bool final) {
  const std::string& p = pending_;
  const auto lead = static_cast<unsigned char>(p[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 1;  // a stray continuation byte or a byte UTF-8 never uses
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= p.size()) {
      if (!final) return 0;
      push("?");
      return i;
    }
    const auto c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) {
      push("?");
      return i;  // the broken character ends here; read that byte afresh
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // A character the code page has above ASCII is typed as its CP437 byte, so
  // the echo shows the same glyph; anything else is a "?". The PC's control
  // glyphs are never typed this way, or a typed symbol would act as a key.
  const int byte = cp437FromCodePoint(cp);
  push(byte >= 0x80 ? std::string(1, static_cast<char>(byte)) : std::string("?"));
  return length;
}

}  // namespace amble
