#include "app/shell.h"

namespace amble {

const char* const contactAddress = "amblecraft@users.invalid";

void exitScreen(Program& program, int status) {
  Pc& pc = program.pc;
  const EditorState& s = program.state;
  pc.setColor(7, 0);
  pc.clearScreen();
  pc.printText(s.appTitle + " " + s.appVersion + ", by Norvell: " + contactAddress, true);
  // The carriage return starts a new line and the line end another one.
  pc.printText("Please read the file AMBLKIT.TXT for more information.\r", true);
  pc.printText("Major Errors Reported by Program:  " + s.fatalMessage, true);
  pc.present();
  throw ProgramEnd{status};
}

}  // namespace amble
