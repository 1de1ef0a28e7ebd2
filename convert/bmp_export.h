// The screen's export of a frame (the E key and Ctrl-E): the frame the
// viewer drew, written as a file named after it in the format the user
// chose (BMP unless asked for PNG).
#pragma once

#include <string>

#include "convert/picture_formats.h"
#include "peds/program.h"

namespace amble {

enum class ExportOutcome {
  written,     // exportName + the format's extension holds the frame
  unsafeName,  // the frame's name does not make a plain file name here; nothing written
  failed,      // the file could not be written completely
};

// The format the screen's E and Ctrl-E write: BMP, or PNG when the user
// asked for it (program.preferences.exportPng).
PictureFormat screenExportFormat(const Program& program);

// Writes the frame the viewer drew last (drawnFrame) to exportName + ".BMP"
// (or ".PNG", as screenExportFormat says).
ExportOutcome exportFrame(Program& program);

}  // namespace amble
