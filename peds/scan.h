#pragma once

#include "peds/program.h"

namespace amble {

// Walks the PIX file of every entry of `catalogue` in `pixDir` and fills
// `index` with what they hold; a file that cannot be opened is marked
// missing and keeps the frames an earlier scan found. `ioError` is set
// afresh for each file, so it tells of the last one. It shows nothing:
// start-up tells the user to wait before it calls the scan.
void scanPixFolder(FileSystem& files, int& ioError, const std::string& pixDir, const Catalogue& catalogue,
                   FrameIndex& index);

// The same for the program's catalogue, PIX folder and FrameIndex.
void scanPixFiles(Program& program);

// The frames of one open PIX file: their names into `names` (slots 1-32),
// their count as the result. Stops counting at 32 frames, the index's size.
int scanPixFile(DosFile& file, std::array<std::string, kMaxFrames + 1>& names);

}  // namespace amble
