// The one status line that a series of frame imports ends with (Ctrl-I, and
// any other command that imports several frames in a row): every frame's
// outcome counted, the first failure named.
#pragma once

#include <string>

namespace amble {

struct ImportTally {
  int frames = 0;  // frames the series tried
  int failed = 0;  // of them, not imported
  std::string firstFailure;  // why the first of those was not, in a few words

  // Counts one frame: imported when `failure` is empty, else not, for that
  // reason ("ZIMWLK03.GIF not found").
  void count(const std::string& failure);
};

// "Imported From all <displayName> Files." when every frame went in, else
// "Error: N of M frames not imported (first: <reason>)", the reason cut short
// so that the line fits the 80 columns of the status row.
std::string importAllMessage(const ImportTally& tally, const std::string& displayName);

}  // namespace amble
