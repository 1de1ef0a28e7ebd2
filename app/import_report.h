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
  // Of the frames imported: colours that were not in the game palette and
  // went to the nearest one, counted frame by frame; whether the indices of
  // one were kept for want of a game palette.
  int approximated = 0;
  bool noGamePalette = false;

  // Counts one frame: imported when `failure` is empty, else not, for that
  // reason ("ZIMWLK03.GIF not found").
  void count(const std::string& failure);
};

// "Imported From all <displayName> Files." when every frame went in, with
// what the colour match did before the full stop as I tells it ("(N colours
// not in the palette, nearest used)", shorter where the line would not fit),
// else "Error: N of M frames not imported (first: <reason>)", the reason cut
// short so that the line fits the 80 columns of the status row.
std::string importAllMessage(const ImportTally& tally, const std::string& displayName);

}  // namespace amble
