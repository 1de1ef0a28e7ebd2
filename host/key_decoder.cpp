#include "host/key_decoder.h"

#include "machine/cp437.h"
#include "machine/pc.h"
#include "machine/text.h"

namespace amble {

namespace {

constexpr char kEsc = 27;
constexpr unsigned char kUtf8C1 = 0xC2;  // the lead byte of the C1 controls in UTF-8
constexpr unsigned char kSt = 0x9C;      // string terminator, 8-bit
constexpr unsigned char kCancel = 0x18, kSubstitute = 0x1A;  // end a string unfinished
// Longer control sequences than this are not keys; they are dropped.
constexpr std::size_t kMaxSequence = 32;
// A terminal's answer longer than this is not kept whole while its end is awaited.
constexpr std::size_t kMaxAnswer = 4096;

// The function a 7-bit introducer's letter (after Esc) or an 8-bit C1 byte
// introduces. SOS and PM are left out: no terminal answers with them, and
// Esc X and Esc ^ are Alt+X and Alt+^.
Control::Kind introducerKind(unsigned char c, bool eightBit) {
  switch (eightBit ? c : c + 0x40) {
    case 0x9B: return Control::Kind::csi;
    case 0x8F: return Control::Kind::ss3;
    case 0x90: return Control::Kind::dcs;
    case 0x9D: return Control::Kind::osc;
    case 0x9F: return Control::Kind::apc;
    default: return Control::Kind::none;
  }
}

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

Control scanControl(std::string_view p) {
  Control c;
  if (p.empty()) {
    c.state = Control::State::incomplete;
    return c;
  }
  const auto lead = static_cast<unsigned char>(p[0]);
  if (lead == kEsc || lead == kUtf8C1) {
    if (p.size() < 2) {
      c.state = Control::State::incomplete;  // Esc alone, or half a character
      return c;
    }
    c.kind = introducerKind(static_cast<unsigned char>(p[1]), lead == kUtf8C1);
    c.introducer = 2;
  } else {
    c.kind = introducerKind(lead, true);
    c.introducer = 1;
  }
  if (c.kind == Control::Kind::none) return c;
  if (!c.isString()) {
    for (std::size_t i = c.introducer; i < p.size(); ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      if (b >= 0x20 && b <= 0x3F) continue;
      if (b >= 0x40 && b <= 0x7E) {
        c.state = Control::State::complete;
        c.length = i + 1;
        c.body = p.substr(c.introducer, i - c.introducer);
        c.final = static_cast<char>(b);
      } else {
        c.length = i;
      }
      return c;
    }
    c.state = Control::State::incomplete;
    return c;
  }
  for (std::size_t i = c.introducer; i < p.size(); ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    std::size_t terminator = 0;
    if (b == '\a' || b == kSt) {
      terminator = 1;
    } else if (b == kEsc || b == kUtf8C1) {
      if (i + 1 == p.size()) break;  // ST, or something else: the next byte tells
      const auto next = static_cast<unsigned char>(p[i + 1]);
      if ((b == kEsc && next == '\\') || (b == kUtf8C1 && next == kSt)) {
        terminator = 2;
      } else if (b == kEsc) {
        c.length = i;  // an Esc that is no ST starts something new
        return c;
      }
    } else if (b == kCancel || b == kSubstitute) {
      c.length = i + 1;
      return c;
    }
    if (terminator != 0) {
      c.state = Control::State::complete;
      c.length = i + terminator;
      c.body = p.substr(c.introducer, i - c.introducer);
      return c;
    }
  }
  c.state = Control::State::incomplete;
  return c;
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  // An Esc that went out alone, followed soon by what only an answer's
  // introducer has next: an answer split right after its Esc. The rest is
  // read as that answer, not typed (the Esc itself has been delivered).
  const char first = bytes[0];
  const bool restOfAnswer = loneEscapeOut_ && pending_.empty() && nowMs - loneEscapeAt_ < kControlDelayMs &&
                            (first == '[' || first == 'P' || first == ']' || first == '_');
  loneEscapeOut_ = false;
  if (restOfAnswer) {
    pending_ = std::string(1, kEsc);
    escapeDelivered_ = true;
    pendingSince_ = loneEscapeAt_;
  } else if (pending_.empty()) {
    pendingSince_ = nowMs;
  }
  pending_.append(bytes);
  // An incomplete function left behind by keys decoded now started now.
  if (decode(false) && !pending_.empty()) pendingSince_ = nowMs;
}

void KeyDecoder::tick(std::int64_t nowMs) {
  if (pending_.empty() || nowMs - pendingSince_ < delayMs()) return;
  const bool loneEscape = pending_.size() == 1 && pending_[0] == kEsc;
  flush();
  if (loneEscape) {
    loneEscapeOut_ = true;
    loneEscapeAt_ = pendingSince_;
  }
}

void KeyDecoder::flush() { decode(true); }

std::string KeyDecoder::takeKey() {
  if (keys_.empty()) return "";
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

std::int64_t KeyDecoder::delayMs() const {
  return pending_.size() == 1 && pending_[0] == kEsc ? kEscapeDelayMs : kControlDelayMs;
}

int KeyDecoder::waitMs(std::int64_t nowMs) const {
  if (pending_.empty()) return -1;
  const std::int64_t left = pendingSince_ + delayMs() - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}

bool KeyDecoder::decode(bool final) {
  bool used = false;
  while (!pending_.empty()) {
    const std::size_t n = decodeOne(final);
    if (n == 0) break;
    pending_.erase(0, n);
    escapeDelivered_ = false;
    used = true;
  }
  return used;
}

void KeyDecoder::pushEscape() {
  if (!escapeDelivered_) push(std::string(1, key::escape));
}

std::size_t KeyDecoder::decodeOne(bool final) {
  const Control control = scanControl(pending_);
  if (control.kind != Control::Kind::none) return decodeControl(control, final);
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
  if (pending_.size() == 1 && !final) return 0;
  // Esc alone, or Esc and then whatever followed it (Alt+key sends exactly
  // this), that key read afresh.
  pushEscape();
  return 1;
}

std::size_t KeyDecoder::decodeControl(const Control& c, bool final) {
  std::string& p = pending_;
  if (c.isString()) {
    // A terminal's answer (a device control string, a kitty graphics answer,
    // an operating system command): never a key, dropped whole once its end
    // is there, or what came of it once it is cut off or its time is up.
    if (c.state != Control::State::incomplete) return c.length;
    if (final) return p.size();
    // A long one is not kept whole while its end is awaited: only its
    // introducer and the last byte, which may begin the ST.
    if (p.size() > kMaxAnswer) p.erase(c.introducer, p.size() - c.introducer - 1);
    return 0;
  }
  // The Linux console sends its F1-F5 as ESC [ [ A ... ESC [ [ E.
  if (c.kind == Control::Kind::csi && c.state == Control::State::complete && c.final == '[' && c.body.empty()) {
    if (p.size() < c.length + 1) return final ? p.size() : 0;
    return c.length + 1;
  }
  if (c.state == Control::State::broken) {
    // Any other byte breaks the sequence: drop what came so far and read
    // that byte afresh (it may be an Esc starting the next key).
    return c.length;
  }
  if (c.state == Control::State::incomplete) {
    if (p.size() > kMaxSequence) return p.size();
    if (!final) return 0;
    if (p.size() == c.introducer && p[0] == kEsc) {
      // Esc and then "[" or "O" typed by hand.
      pushEscape();
      push(std::string(1, p[1]));
    }
    return p.size();  // cut short: dropped once the delay runs out
  }
  // The first parameter, when there is one, selects ESC [ n ~ keys; further
  // parameters (modifiers as in ESC [ 1 ; 5 A) are ignored.
  int n = 0;
  bool digits = false;
  for (std::size_t j = 0; j < c.body.size() && c.body[j] >= '0' && c.body[j] <= '9'; ++j) {
    if (n < 1000) n = n * 10 + (c.body[j] - '0');
    digits = true;
  }
  char scan = 0;
  if (c.final == '~') {
    if (c.kind == Control::Kind::csi && digits) scan = tildeScan(n);
  } else {
    scan = cursorScan(c.final);
  }
  if (scan != 0) push(key::extended(scan));
  return c.length;  // known or not, the whole sequence is used up
}

std::size_t KeyDecoder::decodeUtf8(bool final) {
  const Utf8Read read = readUtf8(pending_);
  switch (read.state) {
    case Utf8Read::State::character:
      break;
    case Utf8Read::State::stray:
      return 1;  // a stray continuation byte or a byte UTF-8 never uses
    case Utf8Read::State::cut:
      if (!final) return 0;
      push("?");
      return read.length;
    case Utf8Read::State::broken:
      push("?");
      return read.length;  // the broken character ends here; read the next byte afresh
  }
  const char32_t cp = read.cp;
  const std::size_t length = read.length;
  // A C1 control (U+0080 to U+009F) that begins nothing is no key.
  if (cp >= 0x80 && cp <= 0x9F) return length;
  // A character the code page has above ASCII is typed as its CP437 byte, so
  // the echo shows the same glyph; anything else is a "?". The PC's control
  // glyphs are never typed this way, or a typed symbol would act as a key.
  const int byte = cp437FromCodePoint(cp);
  push(byte >= 0x80 ? std::string(1, static_cast<char>(byte)) : std::string("?"));
  return length;
}

}  // namespace amble
