#pragma once

#include "peds/program.h"

namespace amble {

// What stopped an import beyond the flags gifFound, sizeDiffers and ioError.
enum class ImportProblem {
  none,
  notGif,        // the GIF file is not a GIF
  unknownBlock,  // the GIF holds a block of unknown type
  invalidData,   // the GIF's image data is invalid or truncated
  tooLarge,      // the frame is wider than 320 or taller than 200
  unsafeName,    // the frame name does not make a plain file name here
};

// Reads the GIF file of frame curFrame of curPed and writes it into the PIX
// file; sets importedFrom, gifFound, sizeDiffers and ioError.
ImportProblem importFrame(Program& program);

}  // namespace amble
