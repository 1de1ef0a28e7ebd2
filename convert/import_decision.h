// Whether an edited picture goes into a frame, decided once from the
// picture's bytes, the frame and the game palette, before any file is
// touched: the frame's new pixels with what the colour match did, or the
// reason the picture is refused. The screen's I and Ctrl-I and the command
// line all decide with it; the rewrite of the PIX file only takes what it
// gives.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "convert/colour_match.h"
#include "convert/gif_decoder.h"
#include "convert/picture_formats.h"

namespace amble {

// Why a frame was not replaced, beside a missing picture: the picture's own
// refusals (from decideImport) and what keeps the PIX file out. Each has its
// words on the status row (app/commands.cpp) and on standard error (the
// command line's import).
enum class ImportProblem {
  none,
  notThisFormat,  // not a file of the format it was read as (the decision's or outcome's `format` names it)
  unknownBlock,   // the GIF holds a block of unknown type
  invalidData,    // the GIF's image data is invalid or truncated
  noImage,        // the GIF holds no image
  damaged,        // a PNG or BMP file that cannot be read whole (detail says why)
  unsupported,    // a BMP file of a kind that is not read (detail says which)
  severalImages,  // a GIF of more than one image (detail says how many: "3 images")
  otherSize,      // the picture is not of the frame's size
  noGamePalette,  // a true-colour picture, and no game palette to find its colours in
  tooLarge,       // the frame is wider than 320 or taller than 200
  unsafeName,     // the frame name does not make a plain file name here
  gifNotRegular,     // a folder, pipe or device stands at the picture's name
  pixNotRegular,     // ... at the PIX file's name
  backupNotRegular,  // ... at the backup's name
  pixMissing,        // the PIX file is not there (any more)
  pixUnreadable,     // the PIX file is there but cannot be read
  readOnly,          // the PIX file is read-only: nothing imported
  busy,              // another copy of the program holds the PIX file
  noFrames,          // the entry's file holds no frame (an empty file): nothing to import into
  noFrameSelected,   // frame 0 is selected (left by an entry without frames)
  backupIsLink,      // a symbolic link stands at the backup's name: never written through
  lockUnusable,      // the PIX file's lock file cannot serve (lockProblem says why)
  failed,         // the PIX file could not be rewritten; it was left as it was
  unsynced,       // the PIX file was rewritten, but its folder could not be synced
};

// The frame a picture is meant for, as the walk reads its size.
struct ImportTarget {
  int width = 0;
  int height = 0;
};

// How the picture's colours become game indices.
struct ImportRules {
  bool keepIndices = false;  // an indexed picture's indices as they are (--keep-indices)
  // The picture's size becomes the frame's (import --resize): no size is
  // refused but one larger than the screen (otherSize), and the frame's own
  // size does not matter.
  bool resize = false;
};

struct ImportDecision {
  ImportProblem refusal = ImportProblem::none;  // none: the picture goes in
  std::string detail;                           // damaged, unsupported: what, in a few words

  // The picture as read: its format (for notThisFormat, the one it is
  // not), its size when known (a GIF's logical
  // screen) and, for a GIF, what the decoder told. A frame too large for
  // the screen is refused before the picture is read (`read` false).
  bool read = false;
  PictureFormat format = PictureFormat::gif;
  bool sizeKnown = false;
  int width = 0;
  int height = 0;
  GifDecode gif;

  // Accepted: the frame's new pixels, width x height game indices row by
  // row, and how they were found (the indices as they were, or each colour
  // looked up in the game palette, `approximated` of them by their nearest;
  // `noGamePalette`: there was none, so an indexed picture kept its indices).
  std::vector<std::uint8_t> indices;
  MatchOutcome colours = MatchOutcome::unchanged;
  int approximated = 0;
  bool noGamePalette = false;

  bool accepted() const { return refusal == ImportProblem::none; }
};

// The decision for `bytes`, a picture file of `format`, going into `frame`.
// `game` is the game palette, or null when there is none: then an indexed
// picture keeps its indices and a true-colour one is refused. A GIF is
// decoded onto `screen`, 320 x 200 as the Framebuffer (a PNG or BMP leaves
// it as it was); the pixels come from the decoded picture, never from
// whatever the screen held before.
ImportDecision decideImport(std::span<const std::uint8_t> bytes, PictureFormat format, ImportTarget frame,
                            const GamePalette* game, ImportRules rules, GifScreen screen);

// A picture's decision for each frame it may go into, by frame number.
using DecidedFrames = std::map<int, ImportDecision>;

}  // namespace amble
