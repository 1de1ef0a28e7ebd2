// Frames of another size and origins moved: edits of a PIX model (see
// pix_model.h) that rewrite every field the game and the walk read, or the
// reason the layout cannot hold the new shape.
//
// What the layout allows:
//   - the first frame's size is read from the low bytes of its origin words,
//     doubled: it is even, at most 510 x 510, and its origin is half its size
//     (so it cannot be moved);
//   - a later frame's size is read from the low bytes of its row length and
//     height: at most 255 x 255;
//   - the pixels begin behind the first byte of value 1 after the name: the
//     pixel chunk's length (8 + width x height) and its unit count (width x
//     height) must hold no byte of value 1;
//   - an origin is a 16-bit word.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "peds/pix_model.h"

namespace amble {

enum class ShapeRefusal {
  none,
  noSuchFrame,    // no frame of that number
  notLaidOut,     // the frame's header or pixel chunk is not laid out as the game's files are (or is cut short)
  firstOdd,       // the first frame's width or height is odd
  firstTooLarge,  // the first frame is wider or taller than 510
  firstOrigin,    // the first frame's origin is half its size and cannot be set
  tooLarge,       // a later frame is wider or taller than 255
  markerInCount,  // width x height puts a byte 1 in the pixel chunk's length or count
  originRange,    // an origin outside 0-65535
};

// Why the layout cannot hold a frame of `width` x `height` (the file's first
// frame when `first`), or none.
ShapeRefusal sizeRefusal(bool first, int width, int height);

// The size nearest to `width` x `height` that the layout can hold: the
// fewest columns and rows added or taken away, on a tie the larger.
struct Size {
  int width = 0;
  int height = 0;
};
Size nearestSize(bool first, int width, int height);

// The words for a refusal, for messages ("a later frame is at most 255 x
// 255").
std::string refusalWords(ShapeRefusal refusal);

// An edit's result: the new model, or (model empty) the reason.
struct ShapeEdit {
  std::optional<PixModel> model;
  ShapeRefusal refusal = ShapeRefusal::none;
};

// Where an origin coordinate goes when its frame's side changes from
// `oldSide` to `newSide`: the same relative place, origin x newSide /
// oldSide, rounded to the nearest (halves to the even neighbour); half the
// new side when the old one was 0.
int keptOrigin(int origin, int oldSide, int newSide);

// Frame `number` (from 1) becomes `width` x `height` with `indices` as its
// pixels (rows of `width`) and its origin at (originX, originY): its header's
// row length, width, height and origin words, its pixel chunk's length and
// unit count, and its pixels. A first frame takes half its size as its
// origin whatever is given. The name field is written as the name followed
// by 0 bytes, as an import writes it.
ShapeEdit reshapeFrame(PixModel model, int number, int width, int height, std::vector<std::uint8_t> indices,
                       int originX, int originY);

// Frame `number`'s origin set to (x, y); the first frame's is refused.
ShapeEdit moveOrigin(PixModel model, int number, int x, int y);

}  // namespace amble
