#pragma once

#include "peds/program.h"

namespace amble {

// Walks the PIX file of every catalogue entry and fills the FrameIndex. It
// shows nothing: start-up tells the user to wait before it calls the scan.
void scanPixFiles(Program& program);

// The frames of one open PIX file: their names into `names` (slots 1-32),
// their count as the result. Stops counting at 32 frames, the index's size.
int scanPixFile(DosFile& file, std::array<std::string, kMaxFrames + 1>& names);

}  // namespace amble
