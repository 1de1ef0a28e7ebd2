#pragma once

#include <string>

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
  failed,        // the PIX file could not be rewritten; it was left as it was
};

// Reads the GIF file of frame curFrame of curPed and writes it into the PIX
// file; sets importedFrom, gifFound, sizeDiffers and ioError.
//
// The PIX file is never missing or partly written: the new file is written
// beside it (newPixPath), made durable and moved over it in one step only
// when every byte is in place. A GIF that cannot be decoded, a frame too
// large for the screen, or a GIF of another size leaves the frame as it was.
// Every frame carrying the selected name is replaced: the GIF is named after
// the frame, so frames that share a name share it.
ImportProblem importFrame(Program& program);

// The same from the GIF file at `gifPath` into the frames of curPed named
// `wanted`; with `number` above 0 only into frame `number` (from 1, without
// limit), which must carry that name. Sets gifFound, sizeDiffers and ioError.
ImportProblem importFrameFrom(Program& program, const std::string& wanted, const std::string& gifPath, int number);

// The name the new PIX file is written under before it replaces `pixFile`.
std::string newPixPath(const std::string& pixFile);

}  // namespace amble
