// What a terminal tells about itself at start-up, asked in one round trip:
// every question goes out in one write, followed by a request for the
// primary device attributes, which every terminal answers and whose answer
// therefore marks the end of the answers. Pure: the caller writes the
// questions, feeds what it reads and stops at the end mark or its deadline.
#pragma once

#include <string>
#include <string_view>

#include "host/key_decoder.h"

namespace amble {

struct TerminalReport {
  bool answered = false;   // the device attributes came back
  bool sixel = false;      // ... listing attribute 4 (sixel graphics)
  bool kitty = false;      // the kitty graphics query was answered OK
  bool truecolor = false;  // a 24-bit background was read back, or the RGB capability named
  int windowWidth = 0;     // the text area in pixels, 0 when not told
  int windowHeight = 0;
  int cellWidth = 0;       // one character cell in pixels, 0 when not told
  int cellHeight = 0;
  // Whether each sixel image has colour registers of its own (DECRQM of
  // mode 1070): 0 not told, 1 set, 2 reset, 3 always set, 4 always reset.
  int privateRegisters = 0;
  int colourRegisters = 0;  // how many a sixel image can use, 0 when not told
  std::string name;         // the terminal's name and version (XTVERSION), "" when not told
};

// How sixel images are best sent to the terminal that gave `report`.
struct SixelTerminal {
  // The number of colour registers its images share (0: each image has its
  // own); `setShared`: they share them once its mode 1070 is reset, to be
  // set again on the way out.
  int sharedRegisters = 0;
  bool setShared = false;
  // An image's unpainted pixels keep what was shown there, an earlier
  // image's pixels too: known of xterm and foot.
  bool keepsBeneath = false;
};
SixelTerminal sixelTerminal(const TerminalReport& report);

// The image id of the kitty query, which its answer names.
constexpr int kKittyQueryId = 31;

// The questions: a kitty graphics query, the text area's and a cell's size
// in pixels, a 24-bit background read back (DECRQSS) and the RGB capability
// (XTGETTCAP), the terminal's name, whether sixel images have colour
// registers of their own and how many, then the device attributes.
std::string terminalQueries();

class ReplyReader {
 public:
  // Bytes read from the terminal while the answers are awaited.
  void feed(std::string_view bytes);
  // The device attributes have arrived: nothing more is to come.
  bool done() const { return report_.answered; }
  // The time is up: whatever is left unfinished is taken as typed.
  void finish();
  const TerminalReport& report() const { return report_; }
  // The bytes that were no answer (keys typed meanwhile, and everything after
  // the device attributes), in the order they came.
  std::string takeTyped();

 private:
  void parse();
  // Takes in a complete control function that answers a question; false
  // when it is none (a key's sequence).
  bool answer(const Control& c);

  std::string pending_;
  std::string typed_;
  TerminalReport report_;
};

}  // namespace amble
