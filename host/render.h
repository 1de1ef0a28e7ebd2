// Encodes the picture of the PC for a terminal: the text console cell by
// cell; the graphics screen as half-block cells, or in real pixels as one
// sixel or kitty image; only what changed since the previous update. Pure:
// it returns the bytes to write.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peds/image.h"
#include "host/sixel.h"
#include "host/terminal_settings.h"
#include "machine/picture.h"

namespace amble {

// The ANSI colour number (0-7) of DOS colour 0-7: DOS 1 blue is ANSI 4, ...
int dosToAnsi(int dosColour);
// The nearest colour of the xterm 256-colour palette (16-255).
int xterm256(Rgb8 colour);
// The nearest of the 16 VGA text colours (a DOS colour 0-15).
int nearestTextColour(Rgb8 colour);

struct RenderSettings {
  Colours colours = Colours::xterm256;
  Graphics graphics = Graphics::blocks;
  Aspect aspect = Aspect::vga;
  bool utf8 = true;  // UTF-8 glyphs; otherwise ASCII and the terminal's line drawing set
  // Sixel: the number of colour registers the terminal's images share (a
  // colour defined once serves every later image); 0 when each image has
  // registers of its own.
  int sharedRegisters = 0;
  // Sixel: what an image leaves unpainted keeps what the terminal showed
  // there, the earlier image's pixels too, so a change needs only the pixels
  // that changed.
  bool keepsBeneath = false;
};

// The largest picture of the graphics screen drawn in pixels, either way:
// whatever size a terminal reports, the picture stays at most 4096 x 4096.
constexpr int kMaxPicturePixels = 4096;

// The largest whole-number scale at which the 320 x 200 screen (320 x 240
// with the VGA aspect) fits a text area of `width` x `height` pixels, and a
// picture of kMaxPicturePixels; 0 when not even scale 1 fits the area.
int pixelScale(int width, int height, Aspect aspect);

// The kitty image id the renderer uses.
constexpr int kKittyImageId = 1;

class Renderer {
 public:
  explicit Renderer(RenderSettings settings = {});

  // The terminal's size in cells and in pixels (0: not known, then cells of
  // 8 x 16 pixels are assumed); a change repaints everything.
  void setSize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);
  // The part of the graphics screen, from its top-left corner, that must fit
  // when it is drawn in cells (reduced if need be); 0 x 0: the part that
  // holds anything but colour 0.
  void fitArea(int width, int height) {
    fitWidth_ = width;
    fitHeight_ = height;
  }
  // The next update repaints everything (after a suspend, or a notice),
  // the sixel registers' colours defined anew.
  void invalidate() { valid_ = false; }
  // The bytes that bring the terminal up to `pc`'s screen. The cursor shows
  // at the PC's cursor when `showCursor` is set and is hidden otherwise.
  std::string update(const Pc& pc, bool showCursor);
  std::string update(const Picture& picture, const FrameCaption* caption, bool showCursor);

  // What the last update showed of the graphics screen: the scale of the
  // image (0 when drawn in cells) and, in cells, the factor by which the
  // picture was made smaller (1 when not).
  int shownScale() const { return shownScale_; }
  int shownReduction() const { return shownReduction_; }
  // The line of information the last update wrote below the picture.
  const std::string& infoLine() const { return infoLine_; }

 private:
  // A terminal cell as last written: glyph and colour codes.
  struct Shown {
    std::uint32_t fg = 0, bg = 0;
    std::uint16_t ch = 0xFFFF;  // CP437 byte, or kHalfBlock
    bool operator==(const Shown&) const = default;
  };
  static constexpr std::uint16_t kHalfBlock = 0x100;
  enum class Kind { text, blocks, pixels };

  std::uint32_t textColour(int dosColour, bool foreground) const;
  std::uint32_t rgbColour(Rgb8 colour, bool foreground) const;
  void moveTo(int row, int column);
  void setColours(std::uint32_t fg, std::uint32_t bg);
  void putGlyph(std::uint8_t byte);
  void put(const Shown& cell);
  void beginFull();
  void drawCells(const std::vector<Shown>& want, int width, int height);
  void drawText(const Picture& picture);
  void drawBlocks(const Picture& picture, const FrameCaption* caption);
  void drawPixels(const Picture& picture, const FrameCaption* caption, int scale);
  void drawOverlay(const Picture& picture, int firstColumn, int rows);
  Shown blackCell() const;
  void paintSurround();
  void writeInfoLine(const std::string& line, std::size_t previousLength);
  std::string captionLine(const FrameCaption* caption, int reduction) const;
  void pixelSize(int& width, int& height) const;

  RenderSettings settings_;
  std::unique_ptr<Picture> picture_;  // composed anew for each update
  int columns_ = kColumns;
  int rows_ = kRows;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  int fitWidth_ = 0;
  int fitHeight_ = 0;
  bool valid_ = false;
  Kind shownKind_ = Kind::text;
  std::vector<Shown> shown_;
  int shownWidth_ = 0;
  // The image last sent: its pixels, colours, scale and text layer.
  bool imageShown_ = false;
  std::vector<std::uint8_t> imagePixels_;
  std::array<Rgb8, 256> imagePalette_{};
  std::array<OverlayCell, kOverlayRows * kOverlayColumns> imageOverlay_{};
  int imageScale_ = 0;
  // The pixels sent last (the whole image or the part that changed), kept
  // for its room, and which of them the terminal showed already.
  Image image_;
  std::vector<std::uint8_t> unchanged_;
  // The colours the terminal holds in its shared registers.
  SixelRegisters registers_;
  int shownScale_ = 0;
  int shownReduction_ = 1;
  std::string infoLine_;
  bool infoShown_ = false;
  // The terminal's state while output is built: cursor (0-based, -1 unknown),
  // colours (0 unknown), cursor visibility and the line drawing set.
  std::string out_;
  int row_ = -1, column_ = -1;
  std::uint32_t fg_ = 0, bg_ = 0;
  bool cursorShown_ = false;
  bool cursorKnown_ = false;
  bool lineDrawing_ = false;
};

}  // namespace amble
