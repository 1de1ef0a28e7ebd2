/*
 * Builds the main screen a test expects as 80 x 25 cells of character and attribute, and reports
 * where a drawn screen departs from it. mainScreen() paints in layers, background, title, key
 * legend and then the two panels, with each put() replacing what lies beneath. The names come from
 * the frame data and view passed in, while positions and colours are fixed here. differences()
 * compares the result with a PC's text cells.
 */
#include "tests/support/main_screen.h"

#include <cstdio>
#include <memory>

namespace amble::testing {

namespace {

// Attributes, background << 4 | foreground.
constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kGreyOnBlue = 0x17;
constexpr std::uint8_t kGreyOnRed = 0x47;
constexpr std::uint8_t kWhiteOnRed = 0x4F;
constexpr std::uint8_t kBlueOnGrey = 0x71;
constexpr std::uint8_t kDimOnBlue = 0x18;
constexpr std::uint8_t kDimOnRed = 0x48;

// Each string is 12 cells wide, so the legend fills columns 35 to 46, exactly the gap between the
// panels (3 to 34 and 47 to 78). The bytes are code page 437: DF and DC are half blocks, 18 and 19
// vertical arrows, 11 and 10 horizontal pointers.
const char* const kLegend[15] = {
    "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF",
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
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC",
};

std::string padded(std::string name) {
  std::string out = " " + name;
  while (out.size() < 30) out += ' ';
  return out;
}

// Changes a to z alone, so the byte 81 hex and the carriage return in frame 3 of entry 1 pass
// through unaltered.
std::string upper(std::string s) {
  for (char& c : s) {
    if ('a' <= c && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// One list panel at `left` (3 or 47): borders, 19 rows, title bar.
template <typename Row>
void panel(ExpectedScreen& screen, int left, std::string_view titleText, bool focused, Row row) {
  const std::string horizontal(30, '\xC4');
  // The title must be at most 30 characters, since the unsigned subtraction would wrap.
  // "Individual Frame Names:" has 23 and gets 7 blanks.
  screen.put(2, left, "\xDD" + std::string(titleText) + std::string(30 - titleText.size(), ' ') + "\xDE",
             focused ? kWhiteOnRed : kBlueOnGrey);
  screen.put(3, left, "\xDA" + horizontal + "\xBF", kGreyOnBlue);
  for (int r = 4; r <= 22; ++r) {
    std::uint8_t attr = kGreyOnBlue;
    // row() takes the list row, 1 to 19, and may replace attr through the reference, so it has to
    // run before the text is put.
    const std::string text = row(r - 3, attr);
    screen.put(r, left, "\xB3", kGreyOnBlue);
    screen.put(r, left + 1, text, attr);
    screen.put(r, left + 31, "\xB3", kGreyOnBlue);
  }
  screen.put(23, left, "\xC0" + horizontal + "\xD9", kGreyOnBlue);
}

std::string describe(const Cell& c) {
  char out[32];
  std::snprintf(out, sizeof out, "(%02X '%c' %02X)", c.ch, c.ch >= 32 && c.ch < 127 ? c.ch : '.', c.attr);
  return out;
}

std::string printable(const std::array<Cell, kRows * kColumns>& cells, int row) {
  std::string out;
  for (int c = 0; c < 80; ++c) {
    const std::uint8_t ch = cells[static_cast<std::size_t>((row - 1) * 80 + c)].ch;
    out += ch >= 32 && ch < 127 ? static_cast<char>(ch) : ch == 0xB0 ? ':' : '#';
  }
  return out;
}

}  // namespace

const std::array<std::string, 31> kCatalogueNames = {
    "Old Granny",    "Cow",           "Gridiron Player #1",
    "Gridiron Player #2",             "Flag Waver",    "Bikini Girl",
    "Nice Girl!",    "Policeman",     "Old Grandpa",   "Nice Girl!",
    "Workman #1",    "Workman #2",    "Workman #3",    "Fat Guy",
    "Some Girl",     "Younger Granny", "Priest",       "Vreld-Type guy",
    "Different Cop", "Snow Girl",     "Another Girl",  "Some Guy",
    "Another Girl",  "Some Bloke",    "Muscular Guy!", "Some Girl/Guy",
    "Duplicate of Some Girl/Guy?",    "Another Bloke", "Another Girl",
    "Guy in snow clothes!",           "Another Girl!",
};

FrameIndex sampleFrames() {
  // Built on the heap: clang 14 overflows its stack evaluating the
  // initialiser of a local FrameIndex.
  const auto held = std::make_unique<FrameIndex>();
  FrameIndex& index = *held;
  for (int e = 1; e <= kPeds; ++e) {
    if (e == 4 || e == 8 || e == 30) continue;
    index.pedExists[e] = 1;
    index.nFrames[e] = e == 1 ? 22 : e == 2 ? 5 : e == 3 ? 8 : e % 7 + 1;
    for (int f = 1; f <= index.nFrames[e]; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, f % 2 == 0 ? "P%02dF%02d.PIX" : "p%02df%02d.pix", e, f);
      index.frameName[e][f] = name;
    }
  }
  // Set after the loop, which has already stored p01f03.pix in this slot and would otherwise
  // overwrite the odd name.
  index.frameName[1][3] = "\x81~\ra3.pix";
  return index;
}

std::ostream& operator<<(std::ostream& out, const ListView& v) {
  return out << "{listTop " << v.listTop << ", curPed " << v.curPed << ", curFrame " << v.curFrame
             << ", activeWindow " << v.activeWindow << "}";
}

SampleScreenRig::SampleScreenRig(const ListView& view) {
  installGame("C:\\GAME\\");
  program.frames = sampleFrames();
  EditorState& s = program.state;
  s.listTop = view.listTop;
  s.curPed = view.curPed;
  s.curFrame = view.curFrame;
  s.activeWindow = view.activeWindow;
  drawMainScreen();
}

ListView SampleScreenRig::view() const {
  const EditorState& s = program.state;
  return ListView{s.listTop, s.curPed, s.curFrame, s.activeWindow};
}

ExpectedScreen::ExpectedScreen() { cells_.fill(Cell{' ', 0x07}); }

void ExpectedScreen::put(int row, int column, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    // Without this stop, column 81 would land in column 1 of the next row, because the cells lie
    // in one flat array. The row itself is not checked.
    if (column > 80) break;
    at(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

ExpectedScreen ExpectedScreen::mainScreen(const FrameIndex& frames, const ListView& view, std::string_view title) {
  ExpectedScreen s;
  s.put(1, 1, std::string(80, ' '), kWhiteOnBlue);
  for (int r = 2; r <= 24; ++r) s.put(r, 1, std::string(80, '\xB0'), kWhiteOnBlue);
  // Centred: column 40 - L/2, a half going to the even column.
  const int twice = 80 - static_cast<int>(title.size());
  int column = twice / 2;
  // The default title has 28 characters: twice is 52 and the column 26. With 25 characters twice
  // is 55, and 27.5 becomes 28; with 27 it is 53, and 26.5 becomes 26.
  if (twice % 2 != 0 && column % 2 != 0) ++column;
  s.put(1, column, title, kWhiteOnBlue);
  for (int i = 0; i < 15; ++i) s.put(7 + i, 35, kLegend[i], kGreyOnBlue);

  panel(s, 3, "Pedestrian Name:", view.activeWindow == 1, [&](int r, std::uint8_t& attr) {
    // listTop counts the entries scrolled off above, so row 1 shows entry listTop + 1. With 31
    // names and 19 rows it must stay within 0 to 12.
    const int e = view.listTop + r;
    const bool selected = e == view.curPed;
    if (frames.pedExists[e] == 0) {
      attr = selected ? kDimOnRed : kDimOnBlue;
    } else {
      attr = selected ? kGreyOnRed : kGreyOnBlue;
    }
    return padded(kCatalogueNames[static_cast<std::size_t>(e - 1)]);
  });
  panel(s, 47, "Individual Frame Names:", view.activeWindow == 2, [&](int f, std::uint8_t& attr) {
    // This list does not scroll: it shows frames 1 to 19, so a curFrame of 20 or more highlights
    // no row. Slots without a name come out as blank rows.
    attr = f == view.curFrame ? kGreyOnRed : kGreyOnBlue;
    return padded(upper(frames.frameName[view.curPed][f]));
  });
  return s;
}

std::string ExpectedScreen::differences(const std::array<Cell, kRows * kColumns>& actual, int rows) const {
  std::string out;
  int shown = 0;
  for (int r = 1; r <= rows; ++r) {
    bool rowDiffers = false;
    for (int c = 1; c <= 80; ++c) {
      const Cell& a = actual[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
      if (a == at(r, c)) continue;
      if (!rowDiffers) {
        out += "row " + std::to_string(r) + "\n  expected |" + printable(cells_, r) + "|\n  actual   |" +
               printable(actual, r) + "|\n";
        rowDiffers = true;
      }
      // The limit of 12 cell details covers the whole screen, not one row; later differing rows
      // still get their expected and actual lines.
      if (shown++ < 12) {
        out += "  column " + std::to_string(c) + ": expected " + describe(at(r, c)) + " got " + describe(a) + "\n";
      }
    }
  }
  return out;
}

}  // namespace amble::testing
