#include "host/graphics_detect.h"

#include <algorithm>
#include <vector>

namespace amble {

namespace {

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
  // The name and version; sixel colour registers: private to each image or
  // shared, and how many.
  q += "\x1b[>0q\x1b[?1070$p\x1b[?1;1;0S";
  // The end mark.
  q += "\x1b[c";
  return q;
}

SixelTerminal sixelTerminal(const TerminalReport& report) {
  SixelTerminal t;
  // 1 and 2: the mode can be changed; 4: always shared.
  if (report.privateRegisters == 1 || report.privateRegisters == 2 || report.privateRegisters == 4) {
    // An image uses at most the 256 colours of the palette.
    t.sharedRegisters = report.colourRegisters > 0 ? std::min(report.colourRegisters, 256) : 256;
    t.setShared = report.privateRegisters == 1;
  }
  t.keepsBeneath = report.name.starts_with("XTerm(") || report.name.starts_with("foot(");
  return t;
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
    const std::string_view rest(pending_.data() + i, pending_.size() - i);
    const Control c = scanControl(rest);
    if (c.kind == Control::Kind::none) {
      if (c.state == Control::State::incomplete) break;  // the next byte tells
      typed_ += pending_[i++];
      continue;
    }
    if (c.state == Control::State::incomplete) {
      if (rest.size() <= kMaxAnswer) break;  // wait for the rest
      // Too long for an answer; the key decoder, which knows the same
      // forms, drops it there all the same.
      typed_.append(rest);
      i = pending_.size();
      break;
    }
    // A function cut off by another byte is dropped, as the key decoder
    // would; a complete one is an answer, or else a key (a cursor key, say).
    if (c.state == Control::State::complete && !answer(c)) typed_.append(rest.substr(0, c.length));
    i += c.length;
  }
  pending_.erase(0, i);
  if (done()) finish();
}

bool ReplyReader::answer(const Control& c) {
  if (c.kind == Control::Kind::csi) {
    const std::vector<int> n = numbers(c.body);
    if (c.final == 'c' && !c.body.empty() && c.body[0] == '?') {
      report_.answered = true;
      for (int attribute : n) {
        if (attribute == 4) report_.sixel = true;
      }
    } else if (c.final == 't' && n.size() == 3 && n[0] == 4) {
      report_.windowHeight = n[1];
      report_.windowWidth = n[2];
    } else if (c.final == 't' && n.size() == 3 && n[0] == 6) {
      report_.cellHeight = n[1];
      report_.cellWidth = n[2];
    } else if (c.final == 'y' && c.body.starts_with("?1070;") && c.body.ends_with("$") && n.size() == 2) {
      report_.privateRegisters = n[1];
    } else if (c.final == 'S' && c.body.starts_with("?1;") && n.size() == 3) {
      // Item 1 (colour registers), status 0 (done), the number.
      if (n[1] == 0) report_.colourRegisters = n[2];
    } else {
      return false;
    }
    return true;
  }
  if (!c.isString()) return false;
  const std::string_view body = c.body;
  if (c.kind == Control::Kind::apc) {
    // Kitty: "Gi=31;OK" (or an error text after the semicolon).
    const std::string id = "i=" + std::to_string(kKittyQueryId);
    const std::size_t semicolon = body.find(';');
    if (!body.empty() && body[0] == 'G' && semicolon != std::string_view::npos &&
        body.substr(0, semicolon).find(id) != std::string_view::npos && body.substr(semicolon + 1) == "OK") {
      report_.kitty = true;
    }
  } else if (c.kind == Control::Kind::dcs && body.substr(0, 3) == "1$r") {
    if (holdsProbe(body.substr(3))) report_.truecolor = true;
  } else if (c.kind == Control::Kind::dcs && body.substr(0, 3) == "1+r") {
    report_.truecolor = true;  // "RGB" is known
  } else if (c.kind == Control::Kind::dcs && body.substr(0, 2) == ">|") {
    report_.name = std::string(body.substr(2, 64));
  }
  return true;  // every string is some answer, never a key
}

}  // namespace amble
