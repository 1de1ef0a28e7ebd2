#pragma once

#include "peds/program.h"

namespace amble {

// Walks the PIX file of every catalogue entry and fills the FrameIndex.
void scanPixFiles(Program& program);

// The walk of one open PIX file: frame names into `names` (slots 1-32), the
// frame count as the result. Stops counting at 32 frames.
int scanPixFile(Program& program, DosFile& file, std::array<std::string, kMaxFrames + 1>& names);

}  // namespace amble
