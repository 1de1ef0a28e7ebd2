// The screen's export of a frame (the E key and Ctrl-E): the frame the
// viewer drew, written as a file named after it in the format the user
// chose (BMP unless asked for PNG).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture_formats.h"
#include "dos/files.h"
#include "peds/image.h"

namespace amble {

enum class ExportOutcome {
  written,     // the base name + the format's extension holds the frame
  unsafeName,  // the frame's name does not make a plain file name here; nothing written
  failed,      // the file could not be written completely
};

// Writes `frame` (the frame's pixels as the viewer drew them) with the game
// palette of the BMP colour table `bmpTable` to `base` + the format's
// extension, in the current directory. The base comes from the PIX file: it
// may only name a file right here. The file is written beside its name and
// moved into place whole: a failed export leaves the earlier file of the
// name (or none), never a torn one. A link of that name is replaced by the
// file, not written through.
ExportOutcome exportPicture(FileSystem& files, const std::string& base, PictureFormat format, const Image& frame,
                            const std::vector<std::uint8_t>& bmpTable);

}  // namespace amble
