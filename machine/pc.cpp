#include "machine/pc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace amble {

Pc::Pc(Frontend* fe) : frontend(fe) { dac = defaultVgaPalette(); }

// ---------------------------------------------------------------------------
// Text console

void Pc::setTextMode() {
  mode = Mode::text;
  text.fill(Cell{});
  cursorRow = 1;
  cursorColumn = 1;
}

void Pc::setColor(int fg, int bg) {
  foreground = static_cast<std::uint8_t>(fg & 15);
  if (bg >= 0) background = static_cast<std::uint8_t>(bg & 7);
}

void Pc::locate(int row, int column) {
  cursorRow = std::clamp(row, 1, kRows);
  cursorColumn = std::clamp(column, 1, columns());
}

void Pc::scroll() {
  const int cols = columns();
  for (int row = 1; row < kScrollRows; ++row) {
    for (int column = 1; column <= cols; ++column) cell(row, column) = cell(row + 1, column);
  }
  const Cell blank{' ', static_cast<std::uint8_t>(background << 4 | foreground)};
  for (int column = 1; column <= cols; ++column) cell(kScrollRows, column) = blank;
}

void Pc::newLine() {
  cursorColumn = 1;
  if (cursorRow < kScrollRows) {
    ++cursorRow;
  } else if (cursorRow == kScrollRows) {
    scroll();
  }
  // Row 25 lies outside the scroll region: the cursor stays on it.
}

void Pc::putChar(std::uint8_t ch) {
  // After column 80 the wrap happens only when a further character arrives.
  if (cursorColumn > columns()) newLine();
  cell(cursorRow, cursorColumn) = Cell{ch, static_cast<std::uint8_t>(background << 4 | foreground)};
  ++cursorColumn;
}

void Pc::printText(std::string_view s, bool lineEnd) {
  // A text that does not fit in the rest of the row starts on the next one.
  if (cursorColumn != 1 && cursorColumn - 1 + static_cast<int>(s.size()) > columns()) newLine();
  // As putChar character by character: the characters up to the end of the
  // row (or the next 13) go into their cells at once.
  const int cols = columns();
  const auto attribute = static_cast<std::uint8_t>(background << 4 | foreground);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\r') {
      newLine();
      ++i;
      continue;
    }
    if (cursorColumn > cols) newLine();
    std::size_t run = std::min(s.size() - i, static_cast<std::size_t>(cols - cursorColumn + 1));
    const char* from = s.data() + i;
    if (const auto* cr = static_cast<const char*>(std::memchr(from, '\r', run))) {
      run = static_cast<std::size_t>(cr - from);
    }
    Cell* to = &cell(cursorRow, cursorColumn);
    for (std::size_t k = 0; k < run; ++k) to[k] = Cell{static_cast<std::uint8_t>(from[k]), attribute};
    cursorColumn += static_cast<int>(run);
    i += run;
  }
  if (lineEnd) newLine();
}

void Pc::clearScreen() {
  const Cell blank{' ', static_cast<std::uint8_t>(background << 4 | foreground)};
  if (mode == Mode::text) {
    std::fill(text.begin(), text.begin() + kScrollRows * kColumns, blank);
  } else {
    std::fill(framebuffer.begin(), framebuffer.begin() + kScreenWidth * kScreenHeight, 0);
    text.fill(Cell{' ', 0x0F});
  }
  cursorRow = 1;
  cursorColumn = 1;
}

std::string Pc::inputLine(std::string_view prompt) {
  struct Editing {
    bool& flag;
    explicit Editing(bool& f) : flag(f) { flag = true; }
    ~Editing() { flag = false; }
  } editing(lineInput);
  for (;;) {
    printText(prompt, false);
    std::string line;
    for (;;) {
      const std::string k = waitKey();
      if (k.size() != 1) continue;
      const auto c = static_cast<std::uint8_t>(k[0]);
      if (c == '\r' || c == '\n') break;
      if (c == key::backspace || c == 127) {
        if (line.empty()) continue;
        line.pop_back();
        if (cursorColumn > 1) {
          --cursorColumn;
        } else if (cursorRow > 1) {
          --cursorRow;
          cursorColumn = columns();
        }
        cell(cursorRow, cursorColumn) =
            Cell{' ', static_cast<std::uint8_t>(background << 4 | foreground)};
        continue;
      }
      if (c < 32 || line.size() >= 255) continue;
      line += static_cast<char>(c);
      putChar(c);
    }
    newLine();

    // One text item: leading blanks skipped, trailing blanks dropped, a quoted
    // text taken up to its closing quote; a comma or anything after the
    // closing quote is refused.
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    std::string value;
    bool good = true;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        value = line.substr(i + 1);
      } else {
        value = line.substr(i + 1, close - i - 1);
        good = line.find_first_not_of(' ', close + 1) == std::string::npos;
      }
    } else {
      value = line.substr(i);
      good = value.find(',') == std::string::npos;
      value.erase(value.find_last_not_of(' ') + 1);
    }
    if (good) return value;
    printText("Redo from start", true);
  }
}

std::string Pc::rowText(int row) const {
  std::string out;
  for (int column = 1; column <= kColumns; ++column) out += static_cast<char>(cell(row, column).ch);
  return out;
}

std::string Pc::formatNumber(double value) {
  std::string out = value < 0 ? "-" : " ";
  const double magnitude = std::fabs(value);
  char digits[40];
  if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
  } else {
    std::snprintf(digits, sizeof digits, "%.7g", magnitude);
  }
  std::string d = digits;
  if (d.size() > 1 && d[0] == '0' && d[1] == '.') d.erase(0, 1);
  return out + d + " ";
}

// ---------------------------------------------------------------------------
// Keyboard

std::string Pc::readKey() { return frontend ? frontend->nextKey(*this, false) : std::string(); }

std::string Pc::waitKey() {
  if (!frontend) throw KeysExhausted{};
  for (;;) {
    std::string k = frontend->nextKey(*this, true);
    if (!k.empty()) return k;
  }
}

void Pc::beep() {
  ++beeps;
  if (frontend) frontend->bell();
}

void Pc::present() {
  if (frontend) frontend->present(*this);
}

// ---------------------------------------------------------------------------
// VGA

void Pc::setGraphicsMode() {
  framebuffer.fill(0);
  setGraphicsModeOver();
}

void Pc::setGraphicsModeOver() {
  mode = Mode::graphics;
  caption.reset();
  dac = defaultVgaPalette();
  dacIndex = 0;
  dacComponent = 0;
  text.fill(Cell{' ', 0x0F});
  cursorRow = 1;
  cursorColumn = 1;
}

void Pc::dacSetIndex(int index) {
  dacIndex = index & 255;
  dacComponent = 0;
}

void Pc::fillRect(int x1, int y1, int x2, int y2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  y2 = std::min(y2, kScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  const auto width = static_cast<std::size_t>(x2 - x1 + 1);
  if (width == static_cast<std::size_t>(kScreenWidth)) {
    // Whole rows: one run over the rectangle.
    std::fill_n(framebuffer.begin() + y1 * kScreenWidth, width * static_cast<std::size_t>(y2 - y1 + 1),
                static_cast<std::uint8_t>(colour));
    return;
  }
  for (int y = y1; y <= y2; ++y) {
    std::fill_n(framebuffer.begin() + y * kScreenWidth + x1, width, static_cast<std::uint8_t>(colour));
  }
}

// The mode-switch palette: the 16 text colours, a 16-step grey ramp, then
// three brightnesses x three saturations of a 24-step colour wheel, then black.
const std::array<Rgb6, 256>& defaultVgaPalette() {
  static const std::array<Rgb6, 256> palette = [] {
    std::array<Rgb6, 256> p{};
    const std::uint8_t text16[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) p[i] = Rgb6{text16[i][0], text16[i][1], text16[i][2]};
    const std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[16 + i] = Rgb6{grey[i], grey[i], grey[i]};
    // Five levels from the lowest to the highest component of each group.
    const std::uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // One component's level index around the wheel, starting at blue: it
    // rises for four steps, stays high for eight, falls for four, stays low.
    auto ramp = [](int step) {
      step = ((step % 24) + 24) % 24;
      if (step < 4) return step;
      if (step < 12) return 4;
      if (step < 16) return 16 - step;
      return 0;
    };
    int index = 32;
    for (const auto& level : levels) {
      for (int h = 0; h < 24; ++h) {
        // Red rises first, then blue falls, then green rises.
        const int r = ramp(h);
        const int g = ramp(h - 8);
        const int b = ramp(h + 8);
        p[index++] = Rgb6{level[r], level[g], level[b]};
      }
    }
    return p;
  }();
  return palette;
}

}  // namespace amble
