// The application shell: start-up, the main key loop and the exit screen.
#pragma once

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

// The main key loop; never returns.
[[noreturn]] void mainLoop(Program& program);

// Clears the console, leaves the credit, documentation and reason lines, and
// ends the program with status 0.
[[noreturn]] void exitScreen(Program& program);

// The configuration file, 128-byte records holding a length-prefixed text.
constexpr const char* kConfigFile = "PED_INFO.CFG";
// Reads record `record` (from 1) into `text`; leaves it unchanged on failure.
void readRecord(Program& program, DosFile& file, int record, std::string& text);
void writeRecord(Program& program, DosFile& file, int record, const std::string& text);

// The e-mail address on the exit screen's credit line.
extern const char* const contactAddress;

}  // namespace amble
