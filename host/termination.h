// How the program ends on SIGINT, SIGTERM, SIGHUP and SIGQUIT, wherever the
// signal lands: the working files of unfinished writes are removed (their
// targets were never touched), the front-end's restore hook puts the
// terminal back, and the process exits with status 128 + the signal.
//
// A file step that must not be cut (moving a finished file into place) runs
// under a TerminationDeferred: the signal waits until the step is done, so
// the rename is the commit point and nothing is half done.
#pragma once

#include <signal.h>

#include <string>

namespace amble {

// Installs the handlers, and ignores SIGXFSZ: a write beyond a file-size
// limit fails like any other. `restore` (may be null) must be
// async-signal-safe; a later call replaces it.
void installTerminationHandlers(void (*restore)());

// Working files to remove if a terminating signal ends the program first.
// Returns a slot for forgetWorkingFile, or -1 when the table is full (the
// file is then only removed by a later run).
int rememberWorkingFile(const std::string& path);
void forgetWorkingFile(int slot);

// Removes every remembered working file. Async-signal-safe.
void removeWorkingFiles();

// While a value lives, the terminating signals are held back; one that came
// meanwhile acts when the last value goes.
class TerminationDeferred {
 public:
  TerminationDeferred();
  ~TerminationDeferred();
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace amble
