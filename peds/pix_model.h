// A PIX file as a value: its bytes read into the frames the walk finds, and
// a model written back to bytes. Pure: bytes in, model out; no file is
// opened and no PC is needed.
//
//   PixModel model = readPixModel(bytes);        // the walk over the bytes
//   writePixModel(model) == bytes                // for any bytes at all
//   PixEdit edit = replacePixels(model, 3, indices);
//   if (edit.model) bytes = writePixModel(*edit.model); else ... edit.refusal
//
// Each frame holds its bytes in file order: the header, the name field, the
// lead (up to and including the pixel-data marker), the pixels and the trail
// (up to and including the next frame's header marker). Writing the frames'
// pieces one after another gives the file, so a model that nothing changed
// writes the bytes it was read from, byte for byte, whatever they hold.
//
// An edit is a function from a model to a model, or the reason the layout
// cannot take it; the pieces it does not touch are written as they were
// read. Replacing a frame's pixels keeps its size; resizing a frame or
// moving its origin are edits of the same kind (a header's size fields are
// written by withFrameSize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "peds/image.h"

namespace amble {

struct PixModelFrame {
  int number = 0;  // from 1, in file order

  // The header as the file holds it: positions 1-35 for the first frame,
  // the 15 bytes behind the header marker for a later one; fewer where the
  // file ends inside it.
  std::vector<std::uint8_t> header;
  // The name field behind it (up to 12 bytes) and the name it gives: every
  // 0 byte dropped, the rest kept in order.
  std::vector<std::uint8_t> nameField;
  std::string name;
  // The bytes between the name field and the first pixel byte, the
  // pixel-data marker last; without a marker, the rest of the file.
  std::vector<std::uint8_t> lead;
  bool pixelMarker = false;

  // The size as the walk reads it (the first frame's from its halves) and
  // the header's 16-bit origin fields (0 where the header is cut short).
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;

  // The pixels, width x height indices in rows of `width` bytes (the
  // palette is left unset: a frame holds indices only). Bytes beyond the end
  // of the file read as 0; the file held the first `pixelsInFile` of them.
  Image image;
  std::size_t pixelsInFile = 0;

  // The bytes behind the pixels, up to and including the next frame's
  // header marker; for the last frame, the rest of the file.
  std::vector<std::uint8_t> trail;

  bool isFirst() const { return number == 1; }
  // The name field lies whole in the file.
  bool nameWhole() const { return nameField.size() == 12; }
};

struct PixModel {
  // At least one: an empty file holds one frame with the empty name.
  std::vector<PixModelFrame> frames;
};

// The model of `bytes`, frame by frame as the walk finds them.
PixModel readPixModel(std::span<const std::uint8_t> bytes);

// The file the model describes: every frame's pieces in order.
std::vector<std::uint8_t> writePixModel(const PixModel& model);

// Why an edit was refused.
enum class PixRefusal {
  none,
  noSuchFrame,    // no frame of that number
  nameFieldCut,   // the file ends inside the frame's name field
  otherSize,      // the new pixels are not width x height
};

// An edit's result: the new model, or (model empty) the reason.
struct PixEdit {
  std::optional<PixModel> model;
  PixRefusal refusal = PixRefusal::none;
};

// Frame `number` (from 1) with `indices` as its pixels, width x height of
// them. The frame's header is written anew for its size (withFrameSize), its
// name field as its name followed by 0 bytes, and its pixels whole: a frame
// the file cut short gets all of them. A frame without a pixel-data marker
// (the file ends before its pixels) keeps none: only its header and name
// field are written anew.
PixEdit replacePixels(PixModel model, int number, std::vector<std::uint8_t> indices);

// `header` (a frame's, as PixModelFrame holds it) with its size fields set
// for `width` x `height`: the first frame's halves at positions 33 and 35
// (34 set to 0), a later frame's width at +7 and height at +11 behind its
// marker (+8 and +10 set to 0). A header cut short is written as far as it
// reaches.
std::vector<std::uint8_t> withFrameSize(std::vector<std::uint8_t> header, bool first, int width, int height);

}  // namespace amble
