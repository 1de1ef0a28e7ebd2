// The terminal front-end: shows the emulated PC in a real terminal and feeds
// it the keys typed there.
#pragma once

#include <string>

#include "screen/pc.h"

namespace amble {

class TerminalFrontend : public Frontend {
 public:
  // Raw mode and the alternate screen; restored on every way out.
  TerminalFrontend();
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc& pc) override;
  void bell() override;

  // Leaves the alternate screen and writes the text the program left on the
  // console (the exit screen) onto the normal screen.
  void finish(const Pc& pc);
};

}  // namespace amble
