/*
 * Boils a series of frame imports down to one status line: the tally is filled frame by frame,
 * then read once to build the text, where a single failure replaces the success wording and its
 * colour note.
 */
#include "app/import_report.h"

namespace amble {

namespace {
constexpr std::size_t kColumns = 80;
}

void ImportTally::count(const std::string& failure) {
  ++frames;
  if (failure.empty()) return;
  // Tests the count before raising it, so later failures leave the first reason in place.
  if (failed++ == 0) firstFailure = failure;
}

std::string importAllMessage(const ImportTally& tally, const std::string& displayName) {
  if (tally.failed == 0) {
    const std::string head = "Imported From all " + displayName + " Files";
    std::string note;
    if (tally.noGamePalette) {
      note = " (no game palette: indices kept)";
    } else if (tally.approximated > 0) {
      note = " (" + std::to_string(tally.approximated) + (tally.approximated == 1 ? " colour" : " colours") +
             " not in the palette, nearest used)";
      if (head.size() + note.size() + 1 > kColumns) note = " (nearest colours used)";
    }
    return head + note + ".";
  }
  const std::string head = "Error: " + std::to_string(tally.failed) + " of " + std::to_string(tally.frames) +
                           " frames not imported (first: ";
  std::string reason = tally.firstFailure;
  if (head.size() + reason.size() + 1 > kColumns) {
    // The 4 is "..." plus the closing bracket: 3 of 12 failed gives a 43-character head, so 33 of
    // the reason stay and the line is exactly 80. The comparison keeps the unsigned subtraction
    // from wrapping.
    const std::size_t room = kColumns > head.size() + 4 ? kColumns - head.size() - 4 : 0;
    reason = reason.substr(0, room) + "...";
  }
  return head + reason + ")";
}

}  // namespace amble
