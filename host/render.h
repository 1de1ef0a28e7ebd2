// Encodes the picture of the PC for a terminal: the text console cell by
// cell, or the graphics screen as half-block cells, writing only what changed
// since the previous update. Pure: it returns the bytes to write.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/picture.h"

namespace amble {

// The ANSI colour number (0-7) of DOS colour 0-7: DOS 1 blue is ANSI 4, ...
int dosToAnsi(int dosColour);
// The nearest colour of the xterm 256-colour palette (16-255).
int xterm256(Rgb8 colour);

class Renderer {
 public:
  // `truecolor`: 24-bit colour sequences; otherwise 16 ANSI colours for text
  // and the 256-colour palette for graphics.
  explicit Renderer(bool truecolor) : truecolor_(truecolor), picture_(std::make_unique<Picture>()) {}

  // The terminal's size in cells; a change repaints everything.
  void setSize(int columns, int rows);
  // The next update repaints everything (after a suspend, or a notice).
  void invalidate() { valid_ = false; }
  // The bytes that bring the terminal up to `pc`'s screen. The cursor shows
  // at the PC's cursor when `showCursor` is set and is hidden otherwise.
  std::string update(const Pc& pc, bool showCursor);
  std::string update(const Picture& picture, bool showCursor);

 private:
  // A terminal cell as last written: glyph and colour codes.
  struct Shown {
    std::uint32_t fg = 0, bg = 0;
    std::uint16_t ch = 0xFFFF;  // CP437 byte, or kHalfBlock
    bool operator==(const Shown&) const = default;
  };
  static constexpr std::uint16_t kHalfBlock = 0x100;

  std::uint32_t textColour(int dosColour, bool foreground) const;
  std::uint32_t rgbColour(Rgb8 colour) const;
  void moveTo(int row, int column);
  void setColours(std::uint32_t fg, std::uint32_t bg);
  void put(const Shown& cell);
  void beginFull();

  bool truecolor_;
  std::unique_ptr<Picture> picture_;  // composed anew for each update
  int columns_ = kColumns;
  int rows_ = kRows;
  bool valid_ = false;
  Mode shownMode_ = Mode::text;
  std::vector<Shown> shown_;
  // The terminal's state while output is built: cursor (0-based, -1 unknown),
  // colours (0 unknown) and cursor visibility.
  std::string out_;
  int row_ = -1, column_ = -1;
  std::uint32_t fg_ = 0, bg_ = 0;
  bool cursorShown_ = false;
  bool cursorKnown_ = false;
};

}  // namespace amble
