#include "host/graphics_detect.h"

#include <vector>

namespace amble {

namespace {

constexpr char kEsc = 27;
// An answer longer than this is no answer: its bytes are taken as typed.
constexpr std::size_t kMaxAnswer = 512;

// The background read back; a terminal without 24-bit colour gives it back
// as a palette colour, without these three numbers in a row.
constexpr int kProbe[3] = {12, 34, 56};

std::vector<int> numbers(std::string_view text) {
  std::vector<int> out;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    } else {
      if (value >= 0) out.push_back(value);
      value = -1;
    }
  }
  if (value >= 0) out.push_back(value);
  return out;
}

bool holdsProbe(std::string_view text) {
  const std::vector<int> n = numbers(text);
  for (std::size_t i = 0; i + 3 <= n.size(); ++i) {
    if (n[i] == kProbe[0] && n[i + 1] == kProbe[1] && n[i + 2] == kProbe[2]) return true;
  }
  return false;
}

}  // namespace

std::string terminalQueries() {
  std::string q;
  // Kitty: a query (a=q) with a one-pixel image sent directly; the answer
  // names the id.
  q += "\x1b_Gi=" + std::to_string(kKittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  // Text area and cell in pixels.
  q += "\x1b[14t\x1b[16t";
  // A 24-bit background, read back, then the colours reset.
  q += "\x1b[48;2;" + std::to_string(kProbe[0]) + ";" + std::to_string(kProbe[1]) + ";" + std::to_string(kProbe[2]) +
       "m\x1bP$qm\x1b\\\x1b[0m";
  // The RGB capability, its name in hex.
  q += "\x1bP+q524742\x1b\\";
  // The end mark.
  q += "\x1b[c";
  return q;
}

void ReplyReader::feed(std::string_view bytes) {
  if (done()) {
    typed_.append(bytes);
    return;
  }
  pending_.append(bytes);
  parse();
}

void ReplyReader::finish() {
  typed_ += pending_;
  pending_.clear();
}

std::string ReplyReader::takeTyped() {
  std::string out = std::move(typed_);
  typed_.clear();
  return out;
}

void ReplyReader::parse() {
  std::size_t i = 0;
  while (i < pending_.size() && !done()) {
    if (pending_[i] != kEsc) {
      typed_ += pending_[i++];
      continue;
    }
    pending_.erase(0, i);
    i = 0;
    if (pending_.size() < 2) return;
    std::size_t used = 0;
    if (pending_[1] == '[') {
      used = controlSequence();
    } else if (pending_[1] == 'P' || pending_[1] == '_') {
      used = controlString();
    } else {
      // Esc and whatever follows it: typed.
      typed_ += kEsc;
      i = 1;
      continue;
    }
    if (used == 0) {
      if (pending_.size() <= kMaxAnswer) return;  // wait for the rest
      typed_ += kEsc;
      i = 1;
      continue;
    }
    i = used;
  }
  pending_.erase(0, i);
  if (done()) finish();
}

std::size_t ReplyReader::controlSequence() {
  const std::string& p = pending_;
  std::size_t j = 2;
  while (j < p.size() && static_cast<unsigned char>(p[j]) >= 0x20 && static_cast<unsigned char>(p[j]) <= 0x3F) ++j;
  if (j >= p.size()) return 0;
  const std::string_view body(p.data() + 2, j - 2);
  const char final = p[j];
  const std::vector<int> n = numbers(body);
  if (final == 'c' && !body.empty() && body[0] == '?') {
    report_.answered = true;
    for (int attribute : n) {
      if (attribute == 4) report_.sixel = true;
    }
  } else if (final == 't' && n.size() == 3 && n[0] == 4) {
    report_.windowHeight = n[1];
    report_.windowWidth = n[2];
  } else if (final == 't' && n.size() == 3 && n[0] == 6) {
    report_.cellHeight = n[1];
    report_.cellWidth = n[2];
  } else {
    typed_.append(p, 0, j + 1);  // a key (a cursor key, say), not an answer
  }
  return j + 1;
}

std::size_t ReplyReader::controlString() {
  const std::string& p = pending_;
  // Ended by ST (Esc \) or, in some terminals, BEL.
  std::size_t end = 2;
  std::size_t length = 0;
  for (; end < p.size(); ++end) {
    if (p[end] == '\a') {
      length = end + 1;
      break;
    }
    if (p[end] == kEsc && end + 1 < p.size() && p[end + 1] == '\\') {
      length = end + 2;
      break;
    }
  }
  if (length == 0) return 0;
  const std::string_view body(p.data() + 2, end - 2);
  if (p[1] == '_') {
    // Kitty: "Gi=31;OK" (or an error text after the semicolon).
    const std::string id = "i=" + std::to_string(kKittyQueryId);
    const std::size_t semicolon = body.find(';');
    if (!body.empty() && body[0] == 'G' && semicolon != std::string_view::npos &&
        body.substr(0, semicolon).find(id) != std::string_view::npos && body.substr(semicolon + 1) == "OK") {
      report_.kitty = true;
    }
  } else if (body.substr(0, 3) == "1$r") {
    if (holdsProbe(body.substr(3))) report_.truecolor = true;
  } else if (body.substr(0, 3) == "1+r") {
    report_.truecolor = true;  // "RGB" is known
  }
  return length;
}

}  // namespace amble
