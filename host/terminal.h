// The terminal front-end: shows the emulated PC in a real terminal and feeds
// it the keys typed there.
#pragma once

#include <string>

#include "host/graphics_detect.h"
#include "host/key_decoder.h"
#include "host/render.h"
#include "host/terminal_settings.h"
#include "machine/pc.h"

namespace amble {

class TerminalFrontend : public Frontend {
 public:
  // Raw mode and the alternate screen; restored on every way out (normal
  // end, exceptions, atexit, fatal and terminating signals). Ctrl-Z suspends
  // with the terminal restored and comes back with a full repaint. Asks the
  // terminal what it can show (one round trip of at most kAnswerWaitMs),
  // unless `settings` decide everything already; keys typed meanwhile are
  // kept.
  explicit TerminalFrontend(const TerminalSettings& settings);
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  // Waits with poll() on the terminal and a signal pipe, never spinning.
  // Throws KeysExhausted when the terminal reaches its end or hangs up.
  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc& pc) override;
  void bell() override;

  // Shows the screen and waits up to `timeoutMs` for a key; "" when none came.
  std::string keyWithin(const Pc& pc, int timeoutMs);
  // The part of the graphics screen that must fit when drawn in cells
  // (0 x 0: what the picture holds).
  void fitArea(int width, int height) { renderer_.fitArea(width, height); }

  // Leaves the alternate screen and writes the text the program left on the
  // console (the exit screen) onto the normal screen, in its default colours.
  void finish(const Pc& pc);

  // The longest wait for the terminal's answers at start-up.
  static constexpr int kAnswerWaitMs = 200;
  Graphics graphics() const { return renderSettings_.graphics; }
  Colours colours() const { return renderSettings_.colours; }

 private:
  // Reads what the terminal has sent, waiting up to timeoutMs (-1 forever);
  // handles resizes and returns from a suspend on the way.
  void readInput(const Pc& pc, int timeoutMs);
  void handleSignals(const Pc& pc);
  void querySize();
  TerminalReport askTerminal();
  // Row 25 is never written, so 24 rows show everything.
  bool tooSmall() const { return columns_ < kColumns || rows_ < kScrollRows; }

  KeyDecoder decoder_;
  RenderSettings renderSettings_;
  Renderer renderer_;
  int columns_ = kColumns;
  int rows_ = kRows;
  int cellWidth_ = 0;  // a cell in pixels, as the terminal told; 0 unknown
  int cellHeight_ = 0;
  bool noticeShown_ = false;
};

// The lines of the console that hold text, trailing blanks trimmed, up to the
// last row that is not blank, each in UTF-8 (or, without `utf8`, in ASCII)
// and ending in a line feed.
std::string consoleLines(const Pc& pc, bool utf8 = true);

}  // namespace amble
