// The one walk over a PIX file. The scan, the viewer, the import and the
// command line all take the frames from it, so they find the same frames at
// the same bytes.
//
// As the walk reads it (1-based positions): bytes 33 and 35 hold half the
// first frame's width and height, 36-47 its 12-byte name field. Each frame's
// pixels follow the first byte of value 1 after its name field, width x height
// bytes row by row; the first byte of value 3 after them marks the next
// frame's header, whose 15 bytes give the width at +7 and the height at +11,
// followed by that frame's name field. Nothing else is interpreted. The
// pixels are passed over by moving the position, never read.
//
// A file holds one frame more than the complete 15-byte headers that follow a
// header marker before its end: an empty file holds one frame with the empty
// name. The walk itself has no limit on the count; each frame takes at least
// its name field and a header, so it always ends.
//
// A frame's pixels are read by one function, readFramePixels, with one row
// rule (rows of `width` bytes): the viewer, every export, the import and the
// file model take them from it.
//
//   PixWalk walk(file);
//   while (const std::optional<PixFrame> frame = walk.next()) { ... }
//   for (PixFrame frame; walk.next(frame);) { ... }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/files.h"

namespace amble {

struct PixFrame {
  int number = 0;  // from 1, in file order

  // The header bytes as they were read: positions 1-35 of the file for the
  // first frame, p+1 to p+15 behind the header marker at p for a later one.
  // Bytes beyond the end of the file read as 0 and are not counted in
  // headerReal.
  std::uint32_t start = 0;  // the position of the header's first byte
  std::array<std::uint8_t, 35> header{};
  std::size_t headerLength = 0;  // 35 or 15
  std::size_t headerReal = 0;

  // The 12-byte name field behind the header, and the name it gives: every
  // 0 byte dropped, the rest kept in order, also behind a 0 byte.
  std::array<std::uint8_t, 12> nameField{};
  std::size_t nameReal = 0;
  std::string name;

  // Twice bytes 33 and 35 for the first frame (0-510); bytes p+7 and p+11
  // for a later one (0-255).
  int width = 0;
  int height = 0;

  // Whether a pixel-data marker followed the name field, and the position of
  // the first pixel byte behind it (when there is none: where the search
  // stopped, past the end of the file).
  bool pixelMarker = false;
  std::uint32_t pixels = 0;

  bool isFirst() const { return number == 1; }
  std::uint32_t nameStart() const { return start + static_cast<std::uint32_t>(headerLength); }
  std::uint32_t nameEnd() const { return nameStart() + static_cast<std::uint32_t>(nameField.size()); }
  // The pixel bytes as the walk passes over them: width x height.
  std::uint64_t pixelLength() const { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height); }
  // The position just behind them, at most 0xFFFFFFFF.
  std::uint32_t pixelsEnd() const;
};

// The frame's pixels into `pixels`: width x height bytes from its first
// pixel byte on, row by row from the top, every row `width` bytes (also for
// an odd width). Bytes beyond the end of the file read as 0. Returns how
// many of them the file held. The file's position is left behind them.
std::size_t readFramePixels(DosFile& file, const PixFrame& frame, std::vector<std::uint8_t>& pixels);

class PixWalk {
 public:
  // Walks `file` from its first byte. The file may be read and moved
  // elsewhere between calls of next(): the walk keeps its own position.
  explicit PixWalk(DosFile& file) : file_(file) {}

  // The next frame, read up to and including the header of the frame after
  // it (or the end of the file); nothing once the file holds no further
  // frame.
  std::optional<PixFrame> next();
  // The same into a frame of the caller's, every field of it set anew
  // (which spares a fresh frame per call); false, and `frame` left as it
  // was, once the file holds no further frame.
  bool next(PixFrame& frame);

  // The size the last header read gave: after the last frame, that of the
  // header cut short by the end of the file (0 for bytes past the end).
  int lastWidth() const { return lastWidth_; }
  int lastHeight() const { return lastHeight_; }

 private:
  // Reads byte by byte until a byte of value `marker` has been read or a read
  // ran past the end. True when the marker was found.
  bool findMarker(std::uint8_t marker);
  // Reads the header of the frame after the current one into `next_`; false
  // when the file ended inside it.
  bool readNextHeader();

  // The 15-byte header of a later frame, read ahead.
  struct Ahead {
    std::uint32_t start = 0;
    std::array<std::uint8_t, 15> bytes{};
    std::size_t real = 0;
  };

  DosFile& file_;
  std::uint32_t position_ = 1;
  int number_ = 0;  // of the frame next() returned last
  bool ended_ = false;
  Ahead next_;  // the header of the frame next() returns next (after the first)
  int lastWidth_ = 0;
  int lastHeight_ = 0;
};

}  // namespace amble
