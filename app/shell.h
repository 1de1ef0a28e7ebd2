// The application shell: start-up, the main key loop and the exit screen.
#pragma once

#include "app/configuration.h"
#include "peds/program.h"

namespace amble {

// Ends the program with an exit status; thrown by the exit screen and caught
// in main (and by tests), so that files close and the terminal is restored.
struct ProgramEnd {
  int status = 0;
};

// Start-up: configuration, set-up dialogue, scan, CD copy, main screen; then
// the main loop. Ends only by throwing ProgramEnd (from exitScreen).
[[noreturn]] void runProgram(Program& program);

// The steps of start-up before the main screen is drawn (steps 1 to 9).
void startUp(Program& program);

// The main screen as start-up leaves it for the key loop: background,
// colour table, both lists, and on the status row what start-up could not
// use (startUpTrouble).
void showMainScreen(Program& program);

// The main key loop; never returns.
[[noreturn]] void mainLoop(Program& program);

// Clears the console, leaves the credit, documentation and reason lines, and
// ends the program with `status` (1 when start-up gave up).
[[noreturn]] void exitScreen(Program& program, int status = 0);

// What start-up could not use, for the status row of the first screen: a
// palette that is not a file, PIX files that are there but could not be
// read (the first named); "" when there is nothing to say. `paletteRead`:
// the palette file was opened (so it is a file), as buildBmpPalette says.
std::string startUpTrouble(Program& program, bool paletteRead);

// The set-up dialogue (start-up step 7): asks for the game folder (and with
// -CD for the CD drive), tests the PIX directory by making a file in it,
// ends the program through the exit screen when that fails (status 1), and
// writes PED_INFO.CFG (a failure becomes the exit screen's reason). A path
// too long for PED_INFO.CFG is refused and asked for again. Leaves pixDir,
// cdFlag and cdDir set.
void setUpDialogue(Program& program);

// The e-mail address on the exit screen's credit line.
extern const char* const contactAddress;

}  // namespace amble
