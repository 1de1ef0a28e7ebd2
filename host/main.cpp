// amblecraft: lists, shows, exports and imports the pedestrian sprites of the
// game's PIX files.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/shell.h"
#include "host/posix_files.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "amblecraft: needs a terminal (standard input and output must be a tty)\n");
    return 2;
  }
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  amble::PosixFileSystem files;
  int status = 0;
  amble::TerminalFrontend terminal;
  amble::Pc pc(&terminal);
  amble::Program program(pc, files);
  program.commandTail = tail;
  try {
    amble::runProgram(program);
  } catch (const amble::ProgramEnd& end) {
    status = end.status;
  } catch (const amble::KeysExhausted&) {
    status = 1;  // the terminal went away while the program waited for a key
  } catch (const std::exception& error) {
    terminal.finish(pc);
    std::fprintf(stderr, "amblecraft: %s\n", error.what());
    return 3;
  }
  terminal.finish(pc);
  return status;
}
