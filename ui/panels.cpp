#include "ui/panels.h"

#include <string>

namespace amble {

namespace {

// Code page 437 characters of the panels.
constexpr char kUpperLeft = '\xDA';
constexpr char kUpperRight = '\xBF';
constexpr char kLowerLeft = '\xC0';
constexpr char kLowerRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kLeftHalf = '\xDD';
constexpr char kRightHalf = '\xDE';
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr char kLightShade = '\xB0';

constexpr int kListRows = 19;
constexpr int kNameWidth = 29;
constexpr int kPedColumn = 3;
constexpr int kFrameColumn = 47;
constexpr int kLegendColumn = 35;
constexpr int kStatusRow = 24;

// Colours: foreground, background.
constexpr int kWhite = 15, kBlue = 1, kRed = 4, kGrey = 7, kDarkGrey = 8;

// Writes text that may hold bytes from a file (frame names, paths). The
// console treats character 13 as a move to the next row; inside a name it is
// only a byte to show, so it goes into its cell like any other character and
// the panel keeps its shape. Everything else goes through printText.
void printBytes(Pc& pc, std::string_view text, bool lineEnd) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = text.find('\r', start);
    const std::string_view piece = text.substr(start, cr == std::string_view::npos ? cr : cr - start);
    if (!piece.empty()) pc.printText(piece, false);
    if (cr == std::string_view::npos) break;
    if (pc.cursorColumn > pc.columns()) pc.printText("", true);  // the pending wrap
    pc.cell(pc.cursorRow, pc.cursorColumn) =
        Cell{static_cast<std::uint8_t>('\r'), static_cast<std::uint8_t>(pc.background << 4 | pc.foreground)};
    ++pc.cursorColumn;
    start = cr + 1;
  }
  if (lineEnd) pc.printText("", true);
}

// A blank, the name and blanks up to 29 characters: 30 columns in all.
std::string rowText(std::string_view name) {
  std::string out = " ";
  out += name;
  if (name.size() < kNameWidth) out.append(kNameWidth - name.size(), ' ');
  return out;
}

std::string border(char left, char right) {
  std::string out(1, left);
  out.append(30, kHorizontal);
  out += right;
  return out;
}

void setTitleBarColour(Pc& pc, bool focused) {
  if (focused) {
    pc.setColor(kWhite, kRed);
  } else {
    pc.setColor(kBlue, kGrey);
  }
}

// The parts both lists share: top and bottom border, the 19 rows with their
// side borders, the title bar. `name(f)` gives the text of list row f (1-19),
// `selected(f)` whether it carries the bar, `greyed(f)` whether it is dimmed.
template <typename Name, typename Selected, typename Greyed>
void drawList(Pc& pc, int column, Name name, Selected selected, Greyed greyed, bool focused,
              std::string_view title) {
  pc.locate(3, column);
  pc.setColor(kGrey, kBlue);
  pc.printText(border(kUpperLeft, kUpperRight), true);
  for (int row = 4; row < 4 + kListRows; ++row) {
    const int f = row - 3;
    pc.locate(row, column);
    pc.printText(std::string(1, kVertical), false);
    pc.setColor(kGrey, selected(f) ? kRed : kBlue);
    if (greyed(f)) pc.setColor(kDarkGrey);
    printBytes(pc, rowText(name(f)), false);
    pc.setColor(kGrey, kBlue);
    pc.printText(std::string(1, kVertical), true);
  }
  pc.locate(23, column);
  pc.printText(border(kLowerLeft, kLowerRight), true);
  setTitleBarColour(pc, focused);
  pc.locate(2, column);
  std::string bar(1, kLeftHalf);
  bar += title;
  bar.append(30 - title.size(), ' ');
  bar += kRightHalf;
  pc.printText(bar, true);
}

// 40 - L/2 to the nearest column, a half going to the even one (L = 39
// gives 20.5, column 20).
int titleColumn(int length) {
  const int twice = 2 * 40 - length;
  int column = twice >= 0 ? twice / 2 : -((1 - twice) / 2);  // floor of twice / 2
  if (twice % 2 != 0 && column % 2 != 0) ++column;
  return column;
}

}  // namespace

void drawBackground(Program& program) {
  Pc& pc = program.pc;
  const EditorState& s = program.state;
  pc.setTextMode();
  pc.setColor(kWhite, kBlue);
  pc.clearScreen();
  // Row 1 blank, rows 2-24 light shade. The last character of row 24 leaves
  // a pending wrap, which the next locate drops, so nothing scrolls.
  pc.printText(std::string(kColumns, ' '), false);
  const std::string shade(kColumns, kLightShade);
  for (int row = 2; row <= kScrollRows; ++row) pc.printText(shade, false);

  const std::string title = s.appTitle + " " + s.appVersion;
  pc.locate(1, titleColumn(static_cast<int>(title.size())));
  pc.printText(title, true);

  const std::string legend[] = {
      std::string(12, kUpperHalf),
      "Keys:       ",
      "            ",
      "\x18\x19:Scroll   ",
      "\x11\x10:Ch.Window",
      "ENTER:View  ",
      "E)xport BMP ",
      "I)mport GIF ",
      "R)estore BAK",
      "            ",
      "Ct-E:Exp ALL",
      "Ct-I:Imp ALL",
      "            ",
      "ESC: Exit   ",
      std::string(12, kLowerHalf),
  };
  pc.setColor(kGrey, kBlue);
  int row = 7;
  for (const std::string& line : legend) {
    pc.locate(row++, kLegendColumn);
    pc.printText(line, true);
  }
  pc.setColor(kWhite, kBlue);
}

void drawPedList(Program& program) {
  const EditorState& s = program.state;
  const FrameIndex& index = program.frames;
  const Catalogue& catalogue = program.catalogue;
  const auto entry = [&](int f) { return s.listTop + f; };
  const auto valid = [&](int e) { return e >= 1 && e <= kPeds; };
  drawList(
      program.pc, kPedColumn,
      [&](int f) -> std::string_view {
        const int e = entry(f);
        return valid(e) ? std::string_view(catalogue.entry[e].displayName) : std::string_view();
      },
      [&](int f) { return entry(f) == s.curPed; },
      [&](int f) {
        const int e = entry(f);
        return !valid(e) || index.pedExists[e] == 0;
      },
      s.activeWindow == 1, "Pedestrian Name:");
}

void drawFrameList(Program& program) {
  const EditorState& s = program.state;
  const FrameIndex& index = program.frames;
  const bool validPed = s.curPed >= 1 && s.curPed <= kPeds;
  drawList(
      program.pc, kFrameColumn,
      [&](int f) { return validPed ? upperCase(index.frameName[s.curPed][f]) : std::string(); },
      [&](int f) { return f == s.curFrame; }, [](int) { return false; }, s.activeWindow == 2,
      "Individual Frame Names:");
}

void showStatus(Program& program, std::string_view text) {
  Pc& pc = program.pc;
  pc.locate(kStatusRow, 1);
  pc.setColor(kBlue, kGrey);
  // Row 24 is the last row of the text area: a longer message is cut at
  // column 80 rather than scrolling the screen.
  printBytes(pc, text.substr(0, kColumns), false);
}

void clearStatus(Program& program) {
  Pc& pc = program.pc;
  pc.locate(kStatusRow, 1);
  pc.setColor(kWhite, kBlue);
  pc.printText(std::string(kColumns, kLightShade), false);
  pc.setColor(kBlue, kGrey);
}

}  // namespace amble
