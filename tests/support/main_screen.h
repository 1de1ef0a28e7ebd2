// The main screen as the tests expect it, built straight from the screen's
// layout tables (title, key legend, the two list panels, the status row),
// and a small catalogue/frame fixture to show in it. Shared by the in-process
// panel tests and the tests that drive the real program in tmux.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc.h"
#include "peds/program.h"
#include "testkit/rig.h"

namespace amble::testing {

// What the lists show: the selection, the focus and the scroll position.
struct ListView {
  int listTop = 0;
  int curPed = 1;
  int curFrame = 1;
  int activeWindow = 1;
  bool operator==(const ListView&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ListView& view);

// The 31 catalogue names as the lists show them (entry 1 in slot 0).
extern const std::array<std::string, 31> kCatalogueNames;

// Frame data for the tests: entries 4, 8 and 30 have no file; entry 1 has 22
// frames, entry 2 five, entry 3 eight, every other entry (e mod 7) + 1.
// Names are "pEEfFF.pix", upper case for even F, and frame 3 of entry 1 is
// "\x81~\ra3.pix" (a byte above 127, a '~' and a carriage return).
FrameIndex sampleFrames();

// The rig with the sample frames in a game at C:\GAME\, the main screen
// drawn for `view` as start-up leaves it just before the main loop.
struct SampleScreenRig : MemoryRig {
  explicit SampleScreenRig(const ListView& view = {});
  ListView view() const;
};

class ExpectedScreen {
 public:
  // Rows 1-25 blank in the console's start colours (7 on 0).
  ExpectedScreen();
  // The main screen after drawBackground, drawPedList and drawFrameList.
  static ExpectedScreen mainScreen(const FrameIndex& frames, const ListView& view,
                                   std::string_view title = "Amblecraft, by Norvell v0.03");

  // Writes `text` from (row, column) on in attribute `attr`, no wrapping.
  void put(int row, int column, std::string_view text, std::uint8_t attr);
  // A status message over the status row (1 on 7 from column 1).
  void status(std::string_view text) { put(24, 1, text.substr(0, 80), 0x71); }

  Cell& at(int row, int column) { return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)]; }
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }
  // Rows 1 to `rows`, compared with a PC's text cells: "" when equal, else a
  // description of the first differences.
  std::string differences(const std::array<Cell, kRows * kColumns>& actual, int rows = 25) const;

 private:
  std::array<Cell, kRows * kColumns> cells_{};
};

}  // namespace amble::testing
