#include "host/render.h"

#include <algorithm>

#include "peds/image.h"
#include "host/kitty.h"
#include "host/sixel.h"
#include "machine/cp437.h"

namespace amble {

namespace {

// Colour codes: the kind in the top byte, the value below it. 0 is "unknown".
constexpr std::uint32_t kAnsi = 1u << 24;
constexpr std::uint32_t kIndexed = 2u << 24;
constexpr std::uint32_t kTrue = 3u << 24;
constexpr std::uint32_t kDefault = 4u << 24;  // the terminal's own colour

// Cells of this size are assumed when the terminal does not tell.
constexpr int kAssumedCellWidth = 8;
constexpr int kAssumedCellHeight = 16;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// The SGR parameters selecting a colour code as foreground or background.
void appendColour(std::string& out, std::uint32_t code, bool foreground) {
  const std::uint32_t kind = code & 0xFF000000u;
  const std::uint32_t value = code & 0xFFFFFFu;
  if (kind == kDefault) {
    out += foreground ? "39" : "49";
  } else if (kind == kAnsi) {
    // 0-7 normal, 8-15 the bright forms (90-97, 100-107).
    const int base = value >= 8 ? (foreground ? 90 : 100) : (foreground ? 30 : 40);
    appendNumber(out, base + static_cast<int>(value & 7));
  } else if (kind == kIndexed) {
    out += foreground ? "38;5;" : "48;5;";
    appendNumber(out, static_cast<int>(value));
  } else {
    out += foreground ? "38;2;" : "48;2;";
    appendNumber(out, static_cast<int>(value >> 16));
    out += ';';
    appendNumber(out, static_cast<int>((value >> 8) & 0xFF));
    out += ';';
    appendNumber(out, static_cast<int>(value & 0xFF));
  }
}

int nearestLevel(int v) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
  }
  return best;
}

int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// The screen row that output row `y` of the graphics screen at `scale` shows.
int sourceRow(int y, int scale, Aspect aspect) {
  return aspect == Aspect::vga ? ((2 * y + 1) * kScreenHeight) / (2 * 240 * scale) : y / scale;
}

// The part of the graphics screen that holds anything but colour 0 (what
// the screen is cleared to), from the top-left corner: its width and height.
void drawnArea(const Picture& picture, int& width, int& height) {
  width = height = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
    int last = kScreenWidth - 1;
    while (last >= 0 && row[last] == 0) --last;
    if (last < 0) continue;
    width = std::max(width, last + 1);
    height = y + 1;
  }
}

// The average colour of the `k` x `k` pixels whose top-left is (x, y), as far
// as they lie on the screen.
Rgb8 averageColour(const Picture& picture, int x, int y, int k) {
  if (k == 1) return picture.rgb(x, y);
  int r = 0, g = 0, b = 0, n = 0;
  for (int yy = y; yy < std::min(y + k, kScreenHeight); ++yy) {
    for (int xx = x; xx < std::min(x + k, kScreenWidth); ++xx) {
      const Rgb8 c = picture.rgb(xx, yy);
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
    }
  }
  if (n == 0) return Rgb8{};
  return Rgb8{static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
              static_cast<std::uint8_t>((b + n / 2) / n)};
}

// The `width` x `height` pixels whose top-left is (x, y) of the graphics
// screen at `scale` in `out`: each screen pixel `scale` wide and `scale`
// high, or 1.2 x `scale` high with the VGA aspect (a screen row then covers
// the output rows whose centre falls in it: 6 rows for every 5).
void scaleArea(const Picture& picture, int scale, Aspect aspect, int x, int y, int width, int height, Image& out) {
  out.width = width;
  out.height = height;
  out.palette = picture.palette;
  out.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  int madeFrom = -1;
  const std::uint8_t* made = nullptr;
  for (int row = 0; row < height; ++row) {
    const int source = sourceRow(y + row, scale, aspect);
    std::uint8_t* line = out.indices.data() + static_cast<std::ptrdiff_t>(row) * width;
    if (source == madeFrom) {
      std::copy(made, made + width, line);
      continue;
    }
    const std::uint8_t* in = picture.pixels.data() + static_cast<std::size_t>(source) * kScreenWidth;
    for (int column = 0; column < width; ++column) line[column] = in[(x + column) / scale];
    madeFrom = source;
    made = line;
  }
}

// Which of the pixels that scaleArea gives for the same arguments show a
// screen pixel that is the same in `now` and `before` (1) or not (0).
void scaleUnchanged(const std::uint8_t* now, const std::uint8_t* before, int scale, Aspect aspect, int x, int y,
                    int width, int height, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int column = 0; column < width; ++column) columns[static_cast<std::size_t>(column)] = (x + column) / scale;
  int madeFrom = -1;
  const std::uint8_t* made = nullptr;
  for (int row = 0; row < height; ++row) {
    const int source = sourceRow(y + row, scale, aspect);
    std::uint8_t* line = out.data() + static_cast<std::ptrdiff_t>(row) * width;
    if (source == madeFrom) {
      std::copy(made, made + width, line);
      continue;
    }
    const std::uint8_t* a = now + static_cast<std::size_t>(source) * kScreenWidth;
    const std::uint8_t* b = before + static_cast<std::size_t>(source) * kScreenWidth;
    for (int column = 0; column < width; ++column) {
      const int at = columns[static_cast<std::size_t>(column)];
      line[column] = a[at] == b[at] ? 1 : 0;
    }
    madeFrom = source;
    made = line;
  }
}

// The part of the screen where `now` differs from `before`, or an empty one.
struct ScreenRect {
  int left = kScreenWidth, top = kScreenHeight, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

ScreenRect changedRect(const std::uint8_t* now, const std::uint8_t* before) {
  ScreenRect r;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* a = now + static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint8_t* b = before + static_cast<std::size_t>(y) * kScreenWidth;
    if (std::equal(a, a + kScreenWidth, b)) continue;
    int first = 0, last = kScreenWidth - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    r.left = std::min(r.left, first);
    r.right = std::max(r.right, last + 1);
    r.top = std::min(r.top, y);
    r.bottom = y + 1;
  }
  return r;
}

}  // namespace

int dosToAnsi(int dosColour) {
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[dosColour & 7];
}

int xterm256(Rgb8 c) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  const int ri = nearestLevel(c.r), gi = nearestLevel(c.g), bi = nearestLevel(c.b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cubeDistance = distance(c.r, c.g, c.b, levels[ri], levels[gi], levels[bi]);
  // The grey ramp 232-255 runs from 8 to 238 in steps of 10.
  const int average = (c.r + c.g + c.b) / 3;
  const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * step;
  const int greyDistance = distance(c.r, c.g, c.b, grey, grey, grey);
  return greyDistance < cubeDistance ? 232 + step : cube;
}

int nearestTextColour(Rgb8 c) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const Rgb8 t = vgaTextColours()[static_cast<std::size_t>(i)];
    const int d = distance(c.r, c.g, c.b, t.r, t.g, t.b);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int pixelScale(int width, int height, Aspect aspect) {
  const int pictureHeight = aspect == Aspect::vga ? 240 : kScreenHeight;
  const int byWidth = width / kScreenWidth;
  const int byHeight = height / pictureHeight;
  const int byLimit = kMaxPicturePixels / std::max(kScreenWidth, pictureHeight);
  return std::max(0, std::min({byWidth, byHeight, byLimit}));
}

Renderer::Renderer(RenderSettings settings)
    : settings_(settings), picture_(std::make_unique<Picture>()),
      registers_(settings.sharedRegisters > 0 ? settings.sharedRegisters : 256) {}

void Renderer::setSize(int columns, int rows, int pixelWidth, int pixelHeight) {
  if (columns != columns_ || rows != rows_ || pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_) valid_ = false;
  columns_ = columns;
  rows_ = rows;
  pixelWidth_ = pixelWidth;
  pixelHeight_ = pixelHeight;
}

void Renderer::pixelSize(int& width, int& height) const {
  width = pixelWidth_ > 0 ? pixelWidth_ : columns_ * kAssumedCellWidth;
  height = pixelHeight_ > 0 ? pixelHeight_ : rows_ * kAssumedCellHeight;
}

std::uint32_t Renderer::textColour(int dosColour, bool foreground) const {
  if (settings_.colours == Colours::truecolor) {
    const Rgb8 c = vgaTextColours()[static_cast<std::size_t>(dosColour & 15)];
    return kTrue | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
  }
  if (settings_.colours == Colours::xterm256) {
    // The fixed colours (the cube and the grey ramp): every terminal themes
    // 0-15, so those would show its theme, not the PC's colours.
    return kIndexed | static_cast<std::uint32_t>(xterm256(vgaTextColours()[static_cast<std::size_t>(dosColour & 15)]));
  }
  const int ansi = dosToAnsi(dosColour) + (foreground && dosColour >= 8 ? 8 : 0);
  return kAnsi | static_cast<std::uint32_t>(ansi);
}

std::uint32_t Renderer::rgbColour(Rgb8 c, bool foreground) const {
  switch (settings_.colours) {
    case Colours::truecolor:
      return kTrue | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
    case Colours::xterm256:
      return kIndexed | static_cast<std::uint32_t>(xterm256(c));
    case Colours::ansi16:
      break;
  }
  const int dos = nearestTextColour(c);
  (void)foreground;
  return kAnsi | static_cast<std::uint32_t>(dosToAnsi(dos) + (dos >= 8 ? 8 : 0));
}

void Renderer::moveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  out_ += "\x1b[";
  if (row == row_ && column > column_ && column_ >= 0) {
    // Forward on the same row is shorter than an absolute move.
    if (column - column_ > 1) appendNumber(out_, column - column_);
    out_ += 'C';
  } else {
    appendNumber(out_, row + 1);
    out_ += ';';
    appendNumber(out_, column + 1);
    out_ += 'H';
  }
  row_ = row;
  column_ = column;
}

void Renderer::setColours(std::uint32_t fg, std::uint32_t bg) {
  const bool fgChanges = fg != 0 && fg != fg_;
  const bool bgChanges = bg != 0 && bg != bg_;
  if (!fgChanges && !bgChanges) return;
  out_ += "\x1b[";
  if (fgChanges) appendColour(out_, fg, true);
  if (fgChanges && bgChanges) out_ += ';';
  if (bgChanges) appendColour(out_, bg, false);
  out_ += 'm';
  if (fgChanges) fg_ = fg;
  if (bgChanges) bg_ = bg;
}

// Writes the glyph of a CP437 byte (the colours are set already).
void Renderer::putGlyph(std::uint8_t byte) {
  if (settings_.utf8) {
    out_ += cp437Glyph(byte);
    return;
  }
  const AsciiGlyph g = cp437Ascii(byte);
  if (g.lineDrawing != lineDrawing_) {
    out_ += g.lineDrawing ? "\x1b(0" : "\x1b(B";
    lineDrawing_ = g.lineDrawing;
  }
  out_ += g.ch;
}

void Renderer::put(const Shown& cell) {
  if (cell.ch == kHalfBlock) {
    if (cell.fg == cell.bg || !settings_.utf8) {
      // Both pixels alike (or no half block to draw with): a blank in the
      // background colour.
      setColours(0, cell.bg);
      putGlyph(' ');
    } else {
      setColours(cell.fg, cell.bg);
      out_ += "\u2580";
    }
  } else {
    const auto byte = static_cast<std::uint8_t>(cell.ch);
    if (!settings_.utf8 && cp437Ascii(byte).solid) {
      // A full block: a blank in the foreground colour.
      setColours(0, cell.fg);
      putGlyph(' ');
    } else {
      // A blank needs only its background.
      setColours(byte == ' ' || byte == 0 ? 0 : cell.fg, cell.bg);
      putGlyph(byte);
    }
  }
  ++column_;
  // In the last column the terminal's cursor position is not to be trusted.
  if (column_ >= columns_) column_ = -1;
}

void Renderer::beginFull() {
  if (imageShown_ && settings_.graphics == Graphics::kitty) kittyDelete(kKittyImageId, out_);
  out_ += "\x1b[0m\x1b[2J";
  // The images are gone: the colours are defined again in the next one
  // (xterm, foot and mlterm keep their registers across a clear, but a
  // terminal need not).
  registers_.clear();
  row_ = column_ = -1;
  fg_ = bg_ = kDefault;
  imageShown_ = false;
  infoShown_ = false;
  shown_.clear();
  shownWidth_ = 0;
}

std::string Renderer::update(const Pc& pc, bool showCursor) {
  composeScreen(pc, *picture_);
  return update(*picture_, pc.caption ? &*pc.caption : nullptr, showCursor);
}

std::string Renderer::update(const Picture& picture, const FrameCaption* caption, bool showCursor) {
  out_.clear();
  Kind kind = Kind::text;
  int scale = 0;
  if (picture.mode == Mode::graphics) {
    kind = Kind::blocks;
    if (settings_.graphics != Graphics::blocks) {
      int width = 0, height = 0;
      pixelSize(width, height);
      // The last row is kept for the line of information.
      scale = pixelScale(width, height - height / std::max(rows_, 1), settings_.aspect);
      if (scale > 0) kind = Kind::pixels;
    }
  }
  if (!valid_ || kind != shownKind_) {
    beginFull();
    valid_ = true;
    shownKind_ = kind;
    cursorKnown_ = false;
  }
  shownScale_ = 0;
  shownReduction_ = 1;
  switch (kind) {
    case Kind::text:
      infoLine_.clear();
      drawText(picture);
      break;
    case Kind::blocks:
      drawBlocks(picture, caption);
      break;
    case Kind::pixels:
      drawPixels(picture, caption, scale);
      break;
  }

  const bool cursorWanted = showCursor && kind == Kind::text;
  if (cursorWanted) {
    const int row = std::clamp(picture.cursorRow, 1, std::min(kRows, rows_)) - 1;
    const int column = std::clamp(picture.cursorColumn, 1, std::min(kColumns, columns_)) - 1;
    moveTo(row, column);
    if (!cursorShown_ || !cursorKnown_) out_ += "\x1b[?25h";
  } else if (cursorShown_ || !cursorKnown_) {
    out_ += "\x1b[?25l";
  }
  cursorShown_ = cursorWanted;
  cursorKnown_ = true;
  if (lineDrawing_) {
    // The terminal is always left with its ordinary character set.
    out_ += "\x1b(B";
    lineDrawing_ = false;
  }
  return std::move(out_);
}

// Brings the cells of the `width` x `height` grid at the top left to `want`,
// writing only those that differ from what they show.
void Renderer::drawCells(const std::vector<Shown>& want, int width, int height) {
  if (shownWidth_ != width || shown_.size() != want.size()) {
    // After a full repaint every cell is a blank in the default colours.
    shown_.assign(want.size(), Shown{kDefault, kDefault, ' '});
    shownWidth_ = width;
  }
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * width + column);
      if (shown_[i] == want[i]) continue;
      moveTo(row, column);
      put(want[i]);
      shown_[i] = want[i];
    }
  }
}

void Renderer::drawText(const Picture& picture) {
  const int width = std::min(columns_, kColumns);
  const int height = std::min(rows_, kRows);
  std::vector<Shown> want(static_cast<std::size_t>(std::max(width, 0) * std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const PictureCell& t = picture.cell(row + 1, column + 1);
      want[static_cast<std::size_t>(row * width + column)] =
          Shown{textColour(t.fg, true), textColour(t.bg, false), t.ch};
    }
  }
  drawCells(want, width, height);
}

std::string Renderer::captionLine(const FrameCaption* caption, int reduction) const {
  std::string line;
  if (caption != nullptr) line = captionText(*caption);
  if (reduction > 1) line += std::string(line.empty() ? "" : "  ") + "shown at 1:" + std::to_string(reduction);
  return line;
}

void Renderer::drawBlocks(const Picture& picture, const FrameCaption* caption) {
  const int rowsPerCell = settings_.utf8 ? 2 : 1;
  // The last row of the terminal holds the line of information.
  const int pictureRows = std::max(rows_ - 1, 1);
  int areaWidth = fitWidth_, areaHeight = fitHeight_;
  if (areaWidth <= 0 || areaHeight <= 0) drawnArea(picture, areaWidth, areaHeight);
  int k = 1;
  while (ceilDiv(areaWidth, k) > columns_ || ceilDiv(areaHeight, k) > pictureRows * rowsPerCell) ++k;
  shownReduction_ = k;
  const int pixelsWide = ceilDiv(kScreenWidth, k);
  const int pixelsHigh = ceilDiv(kScreenHeight, k);
  const int width = std::min(columns_, kScreenWidth);
  const int height = rows_;
  const int cellsWide = std::min(width, pixelsWide);
  const int cellsHigh = std::min(pictureRows, ceilDiv(pixelsHigh, rowsPerCell));

  // Around the picture the screen is black, the PC's border, whatever the
  // terminal's own background.
  std::vector<Shown> want(static_cast<std::size_t>(width * height), blackCell());
  for (int row = 0; row < cellsHigh; ++row) {
    for (int column = 0; column < cellsWide; ++column) {
      Shown& cell = want[static_cast<std::size_t>(row * width + column)];
      const bool overText = row < kOverlayRows && column < kOverlayColumns;
      if (overText && picture.overlayCell(row + 1, column + 1).shown) {
        const OverlayCell& t = picture.overlayCell(row + 1, column + 1);
        cell = Shown{rgbColour(t.fg, true), rgbColour(t.bg, false), t.ch};
        continue;
      }
      // The upper pixel in the foreground, the lower in the background; one
      // pixel a cell, as a blank, without half blocks.
      const int y = row * rowsPerCell;
      const Rgb8 top = averageColour(picture, column * k, y * k, k);
      Rgb8 bottom = top;
      if (rowsPerCell == 2) bottom = y + 1 < pixelsHigh ? averageColour(picture, column * k, (y + 1) * k, k) : Rgb8{};
      cell = Shown{rgbColour(top, true), rgbColour(bottom, false), kHalfBlock};
    }
  }
  infoLine_ = captionLine(caption, k);
  if (rows_ > cellsHigh) {
    const std::uint32_t fg = textColour(7, true), bg = textColour(0, false);
    for (int column = 0; column < width && column < static_cast<int>(infoLine_.size()); ++column) {
      want[static_cast<std::size_t>((rows_ - 1) * width + column)] =
          Shown{fg, bg, static_cast<std::uint8_t>(infoLine_[static_cast<std::size_t>(column)])};
    }
  }
  drawCells(want, width, height);
}

void Renderer::drawOverlay(const Picture& picture, int firstColumn, int rows) {
  for (int row = 1; row <= std::min(kOverlayRows, rows); ++row) {
    for (int column = 1; column <= kOverlayColumns; ++column) {
      const OverlayCell& t = picture.overlayCell(row, column);
      if (!t.shown) continue;
      if (firstColumn + column - 1 >= columns_) break;
      moveTo(row - 1, firstColumn + column - 1);
      setColours(rgbColour(t.fg, true), rgbColour(t.bg, false));
      putGlyph(t.ch);
      ++column_;
      if (column_ >= columns_) column_ = -1;
    }
  }
}

Renderer::Shown Renderer::blackCell() const { return Shown{textColour(7, true), textColour(0, false), ' '}; }

// Every cell black: what is left around the image, and beneath its edges
// where they do not end on a cell's edge.
void Renderer::paintSurround() {
  const Shown black = blackCell();
  setColours(black.fg, black.bg);
  const std::string blanks(static_cast<std::size_t>(std::max(columns_, 0)), ' ');
  for (int row = 0; row < rows_; ++row) {
    moveTo(row, 0);
    out_ += blanks;
    row_ = column_ = -1;
  }
}

// The line in grey on black, followed by as many blanks as cover what the
// previous line held (the row is black already beyond it).
void Renderer::writeInfoLine(const std::string& line, std::size_t previousLength) {
  const Shown black = blackCell();
  moveTo(rows_ - 1, 0);
  setColours(black.fg, black.bg);
  const std::size_t room = static_cast<std::size_t>(std::max(columns_ - 1, 0));
  std::size_t i = 0;
  for (; i < line.size() && i < room; ++i) putGlyph(static_cast<std::uint8_t>(line[i]));
  if (previousLength > i) out_.append(std::min(previousLength, room) - i, ' ');
  row_ = column_ = -1;
}

void Renderer::drawPixels(const Picture& picture, const FrameCaption* caption, int scale) {
  shownScale_ = scale;
  int pixelWidth = 0, pixelHeight = 0;
  pixelSize(pixelWidth, pixelHeight);
  const int cellWidth = std::max(1, pixelWidth / std::max(columns_, 1));
  const int cellHeight = std::max(1, pixelHeight / std::max(rows_, 1));
  const int imageColumns = ceilDiv(kScreenWidth * scale, cellWidth);
  // The 40-column text layer goes beside the picture where there is room,
  // else over its top-left corner.
  const bool beside = columns_ >= imageColumns + 1 + kOverlayColumns;
  const int overlayColumn = beside ? imageColumns + 1 : 0;

  if (imageShown_ && picture.overlay != imageOverlay_) {
    // Text that went away cannot be taken off an image: paint all anew.
    beginFull();
  }
  const bool sixel = settings_.graphics == Graphics::sixel;
  const bool shared = sixel && settings_.sharedRegisters > 0;
  const int imageWidth = kScreenWidth * scale;
  const int imageHeight = (settings_.aspect == Aspect::vga ? 240 : kScreenHeight) * scale;
  int row = 0, column = 0;
  bool whole = false;
  ScreenRect changed;
  // The whole image at the top-left cell; or, on a sixel terminal, only the
  // cells the change touches, from the top-left of the first. Where the
  // cells' size in pixels is not known for certain, a part could land beside
  // its place: the whole image then.
  auto place = [&] {
    if (!imageShown_) paintSurround();
    whole = !imageShown_ || picture.palette != imagePalette_ || scale != imageScale_;
    changed = whole ? ScreenRect{0, 0, kScreenWidth, kScreenHeight}
                    : changedRect(picture.pixels.data(), imagePixels_.data());
    if (changed.empty()) return;
    int x = 0, y = 0, width = imageWidth, height = imageHeight;
    row = column = 0;
    const bool sizeCertain = pixelWidth_ > 0 && pixelWidth_ % columns_ == 0 && pixelHeight_ % rows_ == 0;
    if (sixel && !whole && sizeCertain) {
      int y0 = 0;
      while (sourceRow(y0, scale, settings_.aspect) < changed.top) ++y0;
      int y1 = y0;
      while (y1 < imageHeight && sourceRow(y1, scale, settings_.aspect) < changed.bottom) ++y1;
      column = changed.left * scale / cellWidth;
      row = y0 / cellHeight;
      x = column * cellWidth;
      y = row * cellHeight;
      width = std::min(imageWidth, ceilDiv(changed.right * scale, cellWidth) * cellWidth) - x;
      height = std::min(imageHeight, ceilDiv(y1, cellHeight) * cellHeight) - y;
    }
    scaleArea(picture, scale, settings_.aspect, x, y, width, height, image_);
    if (sixel && settings_.keepsBeneath && !whole) {
      scaleUnchanged(picture.pixels.data(), imagePixels_.data(), scale, settings_.aspect, x, y, width, height,
                     unchanged_);
    }
  };
  place();
  bool fits = shared && registers_.fits(image_);
  if (shared && !changed.empty() && !fits) {
    // No register may take another colour while an image on the screen
    // uses it: with the screen cleared, every register is free again.
    beginFull();
    place();
    fits = registers_.fits(image_);
  }
  if (!changed.empty()) {
    moveTo(row, column);
    if (settings_.graphics == Graphics::kitty) {
      // The image is opaque and lies over the cells, so nothing they held
      // shows around it; only text of the screen's own goes over it.
      bool textOver = false;
      if (!beside) {
        for (const OverlayCell& o : picture.overlay) textOver = textOver || o.shown;
      }
      if (imageShown_) kittyDelete(kKittyImageId, out_);
      kittyShow(image_, kKittyImageId, out_, textOver ? KittyLayer::underText : KittyLayer::overText);
    } else {
      SixelOptions options{.blackUnpainted = true};
      // More colours than the terminal has registers: the image defines its
      // own, over whatever the registers held.
      if (fits) options.registers = &registers_;
      if (settings_.keepsBeneath && !whole) options.shown = &unchanged_;
      encodeSixel(image_, out_, options);
      if (shared && !fits) registers_.clear();
    }
    row_ = column_ = -1;
    // A sixel image covers text drawn over it before.
    if (!imageShown_ || (!beside && settings_.graphics == Graphics::sixel)) {
      drawOverlay(picture, overlayColumn, rows_ - 1);
    }
    imageShown_ = true;
    imageScale_ = scale;
    imagePixels_.assign(picture.pixels.begin(), picture.pixels.end());
    imagePalette_ = picture.palette;
    imageOverlay_ = picture.overlay;
  }
  const std::string line = captionLine(caption, 1);
  if (!infoShown_ || line != infoLine_) {
    writeInfoLine(line, infoShown_ ? infoLine_.size() : 0);
    infoLine_ = line;
    infoShown_ = true;
  }
}

}  // namespace amble
