// The terminal front-end: shows the emulated PC in a real terminal and feeds
// it the keys typed there.
#pragma once

#include <string>

#include "host/key_decoder.h"
#include "host/render.h"
#include "machine/pc.h"

namespace amble {

class TerminalFrontend : public Frontend {
 public:
  // Raw mode and the alternate screen; restored on every way out (normal
  // end, exceptions, atexit, fatal and terminating signals). Ctrl-Z suspends
  // with the terminal restored and comes back with a full repaint.
  TerminalFrontend();
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  // Waits with poll() on the terminal and a signal pipe, never spinning.
  // Throws KeysExhausted when the terminal reaches its end or hangs up.
  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc& pc) override;
  void bell() override;

  // Leaves the alternate screen and writes the text the program left on the
  // console (the exit screen) onto the normal screen, in its default colours.
  void finish(const Pc& pc);

 private:
  // Reads what the terminal has sent, waiting up to timeoutMs (-1 forever);
  // handles resizes and returns from a suspend on the way.
  void readInput(const Pc& pc, int timeoutMs);
  void handleSignals(const Pc& pc);
  void querySize();
  bool tooSmall() const { return columns_ < kColumns || rows_ < kRows; }

  KeyDecoder decoder_;
  Renderer renderer_;
  int columns_ = kColumns;
  int rows_ = kRows;
  bool noticeShown_ = false;
};

// The lines of the console that hold text, trailing blanks trimmed, up to the
// last row that is not blank, each in UTF-8 and ending in a line feed.
std::string consoleLines(const Pc& pc);

}  // namespace amble
