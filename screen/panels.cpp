/*
 * Draws the background by setting text mode, and prints status text from position 24, 1.
 */
#include "screen/panels.h"

namespace amble {

void drawBackground(Program& program) { program.pc.setTextMode(); }
void drawPedList(Program&) {}
void drawFrameList(Program&) {}
void showStatus(Program& program, std::string_view text) {
  program.pc.locate(24, 1);
  program.pc.printText(text, false);
}
void clearStatus(Program&) {}

}  // namespace amble
