#include "host/render.h"

#include <algorithm>

#include "machine/cp437.h"

namespace amble {

namespace {

// Colour codes: the kind in the top byte, the value below it. 0 is "unknown".
constexpr std::uint32_t kAnsi = 1u << 24;
constexpr std::uint32_t kIndexed = 2u << 24;
constexpr std::uint32_t kTrue = 3u << 24;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// The SGR parameters selecting a colour code as foreground or background.
void appendColour(std::string& out, std::uint32_t code, bool foreground) {
  const std::uint32_t kind = code & 0xFF000000u;
  const std::uint32_t value = code & 0xFFFFFFu;
  if (kind == kAnsi) {
    // 0-7 normal, 8-15 the bright forms (90-97); backgrounds are 0-7.
    const int base = foreground ? (value >= 8 ? 90 : 30) : 40;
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

void Renderer::setSize(int columns, int rows) {
  if (columns != columns_ || rows != rows_) valid_ = false;
  columns_ = columns;
  rows_ = rows;
}

std::uint32_t Renderer::textColour(int dosColour, bool foreground) const {
  if (truecolor_) {
    const Rgb8 c = vgaTextColours()[static_cast<std::size_t>(dosColour & 15)];
    return kTrue | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
  }
  const int ansi = dosToAnsi(dosColour) + (foreground && dosColour >= 8 ? 8 : 0);
  return kAnsi | static_cast<std::uint32_t>(ansi);
}

std::uint32_t Renderer::rgbColour(Rgb8 c) const {
  if (truecolor_) return kTrue | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
  return kIndexed | static_cast<std::uint32_t>(xterm256(c));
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

void Renderer::put(const Shown& cell) {
  if (cell.ch == kHalfBlock) {
    if (cell.fg == cell.bg) {
      // Both pixels alike: a blank in the background colour will do.
      setColours(0, cell.bg);
      out_ += ' ';
    } else {
      setColours(cell.fg, cell.bg);
      out_ += "\u2580";
    }
  } else {
    const auto byte = static_cast<std::uint8_t>(cell.ch);
    // A blank needs only its background.
    setColours(byte == ' ' || byte == 0 ? 0 : cell.fg, cell.bg);
    out_ += cp437Glyph(byte);
  }
  ++column_;
  // In the last column the terminal's cursor position is not to be trusted.
  if (column_ >= columns_) column_ = -1;
}

void Renderer::beginFull() {
  out_ += "\x1b[0m\x1b[2J";
  row_ = column_ = -1;
  fg_ = bg_ = 0;
  std::fill(shown_.begin(), shown_.end(), Shown{});
}

std::string Renderer::update(const Pc& pc, bool showCursor) {
  composeScreen(pc, *picture_);
  return update(*picture_, showCursor);
}

std::string Renderer::update(const Picture& picture, bool showCursor) {
  out_.clear();
  const bool graphics = picture.mode == Mode::graphics;
  // Text uses the 80 x 25 cells; graphics two pixel rows per cell, as far as
  // the terminal reaches.
  const int width = graphics ? std::min(columns_, kScreenWidth) : std::min(columns_, kColumns);
  const int height = graphics ? std::min(rows_, kScreenHeight / 2) : std::min(rows_, kRows);
  if (!valid_ || picture.mode != shownMode_ || shown_.size() != static_cast<std::size_t>(width * height)) {
    shown_.assign(static_cast<std::size_t>(std::max(width, 0) * std::max(height, 0)), Shown{});
    beginFull();
    valid_ = true;
    shownMode_ = picture.mode;
    cursorKnown_ = false;
  }

  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      Shown want;
      if (graphics) {
        const bool overText = row < kOverlayRows && column < kOverlayColumns;
        if (overText && picture.overlayCell(row + 1, column + 1).shown) {
          const OverlayCell& t = picture.overlayCell(row + 1, column + 1);
          want.ch = t.ch;
          want.fg = rgbColour(t.fg);
          want.bg = rgbColour(t.bg);
        } else {
          want.ch = kHalfBlock;
          want.fg = rgbColour(picture.rgb(column, 2 * row));
          want.bg = rgbColour(picture.rgb(column, 2 * row + 1));
        }
      } else {
        const PictureCell& t = picture.cell(row + 1, column + 1);
        want.ch = t.ch;
        want.fg = textColour(t.fg, true);
        want.bg = textColour(t.bg, false);
      }
      Shown& have = shown_[static_cast<std::size_t>(row * width + column)];
      if (have == want) continue;
      moveTo(row, column);
      put(want);
      have = want;
    }
  }

  const bool cursorWanted = showCursor && !graphics;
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
  return std::move(out_);
}

}  // namespace amble
