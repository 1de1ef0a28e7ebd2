#pragma once

#include "peds/program.h"

namespace amble {

enum class ExportOutcome {
  written,     // exportName + ".BMP" holds the frame
  unsafeName,  // the frame's name does not make a plain file name here; nothing written
  failed,      // the file could not be written completely
};

// Writes the frame the viewer drew last to exportName + ".BMP".
ExportOutcome exportFrame(Program& program);

// The same for the frame named `name`, into `directory` (empty: the current
// directory; otherwise ending in a separator).
ExportOutcome exportFrameAs(Program& program, const std::string& name, const std::string& directory);

}  // namespace amble
