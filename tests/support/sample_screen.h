// The sample frames the panel and main-loop tests show, the rig that shows
// them on the main screen, and the stored main screens to compare with
// (tests/data/golden/sample_*.txt).
#pragma once

#include <ostream>
#include <string>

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

// "" when `pc` shows the stored main screen of the sample frames for `view`,
// else the differences.
std::string differsFromView(const Pc& pc, const ListView& view);

// The same for the stored screen `name` (a main screen with a message on
// its status row, say), described by `comment` when it is first written.
std::string differsFromStored(const Pc& pc, const std::string& name, const std::string& comment);

}  // namespace amble::testing
