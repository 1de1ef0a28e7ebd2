// Placeholder until the full front-end lands: plain line output, no colours.
#include "host/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace amble {

TerminalFrontend::TerminalFrontend() = default;
TerminalFrontend::~TerminalFrontend() = default;

std::string TerminalFrontend::nextKey(const Pc&, bool wait) {
  if (!wait) return "";
  char c = 0;
  if (::read(0, &c, 1) != 1) throw KeysExhausted{};
  if (c == '\n') c = '\r';
  return std::string(1, c);
}

void TerminalFrontend::present(const Pc&) {}
void TerminalFrontend::bell() { std::fputc('\a', stdout); }

void TerminalFrontend::finish(const Pc& pc) {
  for (int row = 1; row <= kScrollRows; ++row) std::printf("%s\n", pc.rowText(row).c_str());
}

}  // namespace amble
