// One interactive run, on the terminal or in the window: the checks before
// it, the front-end it draws on, the catch ladder around it and the exit.
// The program on the terminal, the program in the window and the `play`
// verb all start here.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "machine/pc.h"

namespace amble {

class TerminalFrontend;

struct InteractiveRun {
  bool window = false;
  bool vgaAspect = false;
  // The window's title: the game folder, asked on every present.
  std::function<std::string()> folder;
  // What standard error says when standard input or output is no terminal.
  std::string needsTerminal;
  // The status when the keys run out: the terminal went away or the window
  // was closed while the program waited for a key.
  int keysGone = 1;
  // A verb's run (play): any other failure, once the front-end is given
  // back, goes on to the command line, which words it as for every verb
  // (out of memory among them).
  bool failuresPassOn = false;
};

// The front-end a run draws on; `terminal` is set on the terminal only.
struct Screen {
  Frontend& frontend;
  TerminalFrontend* terminal = nullptr;
};

// Checks that the run can start (a terminal on standard input and output
// and its settings; or the window's module and a display), opens the
// front-end, binds `pc` to it and runs `body`. Its status is that of `body`;
// a ProgramEnd gives its own (and in the window the text the program left
// on the console, the exit screen, goes to standard output, where a terminal
// keeps it), KeysExhausted gives `keysGone`, any other failure 3 with its
// words on `err` (or, with failuresPassOn, is thrown on). A run that cannot
// start says why on `err` and gives 2.
// The terminal or the window is given back on every way out.
int runInteractive(const InteractiveRun& run, Pc& pc, std::ostream& err, const std::function<int(Screen&)>& body);

}  // namespace amble
