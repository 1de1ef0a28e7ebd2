#pragma once

#include "peds/program.h"

namespace amble {

enum class ExportOutcome {
  written,     // exportName + ".BMP" (or ".PNG") holds the frame
  unsafeName,  // the frame's name does not make a plain file name here; nothing written
  failed,      // the file could not be written completely
};

enum class ExportFormat {
  bmp,  // the 8-bit BMP the screen's E writes
  png,  // an 8-bit indexed PNG with the whole game palette, index 0 transparent
};

// ".BMP" or ".PNG".
const char* exportExtension(ExportFormat format);

// The format the screen's E and Ctrl-E write: BMP, or PNG when the user
// asked for it (program.preferences.exportPng).
ExportFormat screenExportFormat(const Program& program);

// Writes the frame the viewer drew last to exportName + ".BMP" (or ".PNG",
// as screenExportFormat says).
ExportOutcome exportFrame(Program& program);

// The same for the frame named `name`, into `directory` (empty: the current
// directory; otherwise ending in a separator), in `format`.
ExportOutcome exportFrameAs(Program& program, const std::string& name, const std::string& directory,
                            ExportFormat format = ExportFormat::bmp);

}  // namespace amble
