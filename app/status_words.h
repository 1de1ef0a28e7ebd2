// The status row's words for an import: one table for every problem, the
// message that I leaves and the few words that name a failure in a series.
// Pure text of an outcome, so that every medium that speaks the screen's
// words (the screen, the web page) says the same.
#pragma once

#include <string>

#include "convert/gif_import.h"
#include "peds/catalogue_rows.h"

namespace amble {

struct ProblemWords {
  std::string message;  // the whole status row message
  std::string reason;   // a few words, for the line that ends a series
};

ProblemWords problemWords(ImportProblem problem, const ImportOutcome& outcome);

// The lock file that holds a PIX file (".ZIM.PIX.lock"), and what is wrong
// with it, in a few words ("is a link").
std::string lockFileName(const std::string& pixFile);
std::string lockProblemText(LockProblem problem);

// What the import did with the picture's colours, after the file's name;
// nothing when it took the indices as they were.
std::string colourNote(const ImportOutcome& outcome);

// The status row after one import (I).
std::string statusText(const ImportOutcome& outcome);

// Why the frame of one import-all did not go in, in a few words for the one
// line that ends the series ("ZIMWLK03.GIF not found"); "" when it went in.
std::string failureReason(const ImportOutcome& outcome);

}  // namespace amble
