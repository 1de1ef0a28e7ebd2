// What the user chooses outside the screen, through the environment:
//   AMBLECRAFT_KEEP_INDICES=1  imports take an indexed file's indices as they
//                              are, for modders who paint indices on purpose
//   AMBLECRAFT_EXPORT=png      the screen's E and Ctrl-E write PNG files in
//                              place of BMP files
#pragma once

#include <functional>
#include <string>

namespace amble {

struct Preferences {
  bool keepIndices = false;
  bool exportPng = false;
};

struct PreferencesOrError {
  Preferences preferences;
  std::string error;  // a value that is none of the allowed ones; empty when all are
};

// Reads the variables through `variable` (getenv, or a table in tests). An
// unset or empty variable keeps the default.
PreferencesOrError readPreferences(const std::function<const char*(const char*)>& variable);

}  // namespace amble
