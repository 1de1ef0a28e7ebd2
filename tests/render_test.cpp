// The terminal renderer and code page 437 table: what reaches the terminal.
#include "host/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "machine/cp437.h"
#include "machine/pc.h"

namespace amble {
namespace {

std::string glyphs(int from, int to) {
  std::string out;
  for (int b = from; b <= to; ++b) out += cp437Glyph(static_cast<std::uint8_t>(b));
  return out;
}

bool hasControlBytes(const std::string& out) {
  for (unsigned char c : out) {
    if ((c < 0x20 && c != 0x1b) || c == 0x7f) return true;
  }
  return false;
}

TEST(Cp437, UpperHalfMatchesPythonsCodec) {
  // An independent table: Python's own code page 437 codec.
  FILE* p = ::popen(
      "/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(128,256)).decode('cp437')"
      ".encode('utf-8'))\"",
      "r");
  ASSERT_NE(p, nullptr);
  std::string expected;
  char buffer[1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) expected.append(buffer, n);
  ASSERT_EQ(::pclose(p), 0);
  EXPECT_EQ(glyphs(128, 255), expected);
}

TEST(Cp437, ControlBytesHaveThePcGlyphs) {
  EXPECT_EQ(cp437Glyph(0x00), " ");
  EXPECT_EQ(glyphs(0x01, 0x1F),
            "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(cp437Glyph(0x7F), "⌂");
  EXPECT_EQ(glyphs(0x20, 0x7E).size(), 95u);
  // Every byte but 0 (a blank, as 32) shows its own glyph, none a control.
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const std::string g(cp437Glyph(static_cast<std::uint8_t>(b)));
    EXPECT_FALSE(hasControlBytes(g)) << b;
    EXPECT_TRUE(seen.insert(g).second) << b;
    EXPECT_EQ(cp437FromCodePoint(cp437CodePoint(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(cp437FromCodePoint(U'€'), -1);
  EXPECT_EQ(cp437FromCodePoint(U'\n'), -1);
}

TEST(RenderColours, TablesMatchTheVga) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dosToAnsi(i), ansi[i]) << i;
  const std::uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    const Rgb8 c = vgaTextColours()[static_cast<std::size_t>(i)];
    EXPECT_EQ(static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b), vga[i]) << i;
  }
  EXPECT_EQ(dacTo8(0), 0);
  EXPECT_EQ(dacTo8(63), 255);
  EXPECT_EQ(dacTo8(32), 130);
  EXPECT_EQ(xterm256({0, 0, 0}), 16);
  EXPECT_EQ(xterm256({255, 0, 0}), 196);
  EXPECT_EQ(xterm256({0, 0, 255}), 21);
  EXPECT_EQ(xterm256({255, 255, 255}), 231);
  EXPECT_EQ(xterm256({128, 128, 128}), 244);
  EXPECT_EQ(xterm256({95, 135, 175}), 16 + 36 * 1 + 6 * 2 + 3);
}

RenderSettings inColours(bool truecolor) {
  RenderSettings s;
  s.colours = truecolor ? Colours::truecolor : Colours::xterm256;
  return s;
}

// A screen full of coloured text, like the main screen.
Pc busyScreen() {
  Pc pc;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      pc.cell(row, column) = Cell{static_cast<std::uint8_t>(0xB0 + (row + column) % 3),
                                  static_cast<std::uint8_t>(((row + column / 10) % 8) << 4 | column % 16)};
    }
  }
  return pc;
}

TEST(RenderText, OnlyChangedCellsAreWritten) {
  for (bool truecolor : {false, true}) {
    Pc pc = busyScreen();
    Renderer r(inColours(truecolor));
    r.setSize(80, 25);
    const std::string full = r.update(pc, false);
    EXPECT_GT(full.size(), 8000u);
    EXPECT_FALSE(hasControlBytes(full));
    EXPECT_EQ(r.update(pc, false), "");
    pc.cell(12, 40) = Cell{'X', 0x1E};
    const std::string one = r.update(pc, false);
    EXPECT_LT(one.size(), 50u) << one;
    EXPECT_NE(one.find("\x1b[12;40H"), std::string::npos);
    EXPECT_NE(one.find('X'), std::string::npos);
    // A resize repaints everything.
    r.setSize(100, 30);
    EXPECT_GE(r.update(pc, false).size(), full.size());
  }
}

TEST(RenderText, ColoursInBothForms) {
  Pc pc;
  pc.cell(1, 1) = Cell{'A', 0x1E};  // yellow on blue
  pc.cell(1, 2) = Cell{'B', 0x4C};  // light red on red
  // 16 colours: the ANSI ones. 256 colours: the fixed entries nearest the
  // VGA's (the terminal's theme changes 0-15, never these).
  RenderSettings sixteen;
  sixteen.colours = Colours::ansi16;
  Renderer ansi(sixteen);
  const std::string a = ansi.update(pc, false);
  EXPECT_NE(a.find("\x1b[93;44mA"), std::string::npos) << a;
  EXPECT_NE(a.find("\x1b[91;41mB"), std::string::npos) << a;
  Renderer indexed(inColours(false));
  const std::string i = indexed.update(pc, false);
  EXPECT_NE(i.find("\x1b[38;5;227;48;5;19mA"), std::string::npos) << i;
  EXPECT_NE(i.find("\x1b[38;5;203;48;5;124mB"), std::string::npos) << i;
  Renderer rgb(inColours(true));
  const std::string t = rgb.update(pc, false);
  EXPECT_NE(t.find("\x1b[38;2;255;255;85;48;2;0;0;170mA"), std::string::npos) << t;
  EXPECT_NE(t.find("\x1b[38;2;255;85;85;48;2;170;0;0mB"), std::string::npos) << t;
}

TEST(RenderText, EveryByteDrawsAsAGlyph) {
  Pc pc;
  for (int b = 0; b < 256; ++b) pc.text[static_cast<std::size_t>(b)] = Cell{static_cast<std::uint8_t>(b), 0x07};
  Renderer r(inColours(false));
  const std::string out = r.update(pc, false);
  EXPECT_FALSE(hasControlBytes(out));
  EXPECT_NE(out.find("☺☻♥"), std::string::npos);
  EXPECT_NE(out.find("~⌂Çü"), std::string::npos);
}

TEST(RenderText, CursorShowsOnlyWhileALineIsEdited) {
  Pc pc;
  Renderer r(inColours(false));
  EXPECT_NE(r.update(pc, false).find("\x1b[?25l"), std::string::npos);
  pc.locate(3, 2);
  const std::string editing = r.update(pc, true);
  EXPECT_NE(editing.find("\x1b[3;2H\x1b[?25h"), std::string::npos) << editing;
  EXPECT_NE(r.update(pc, false).find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(r.update(pc, false), "");
}

TEST(RenderGraphics, HalfBlocksInTheDacColours) {
  Pc pc;
  Renderer r(inColours(true));
  r.setSize(80, 25);
  r.update(pc, false);
  pc.setGraphicsMode();
  pc.dacSetIndex(5);
  for (int v : {63, 0, 0, 0, 0, 63, 1, 2, 3}) pc.dacWrite(v);  // 5 red, 6 blue, 7 unique
  pc.framebuffer[0] = 5;    // pixel (0, 0): upper half of cell (1, 1)
  pc.framebuffer[320] = 6;  // pixel (0, 1): its lower half
  const std::string out = r.update(pc, false);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);  // the mode switch repaints
  EXPECT_NE(out.find("\x1b[38;2;255;0;0;48;2;0;0;255m▀"), std::string::npos);

  // The last pixel an 80 x 25 terminal shows above its line of information.
  pc.framebuffer[47 * 320 + 79] = 7;
  const std::string more = r.update(pc, false);
  // Pixel (79, 47) is the lower half of the cell in row 24, column 80.
  EXPECT_EQ(more.rfind("\x1b[24;80H", 0), 0u) << more;
  std::size_t count = 0;
  for (std::size_t at = more.find("4;8;12"); at != std::string::npos; at = more.find("4;8;12", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << more;

  Renderer indexed(inColours(false));
  const std::string i = indexed.update(pc, false);
  EXPECT_NE(i.find("\x1b[38;5;196;48;5;21m▀"), std::string::npos);
  EXPECT_EQ(i.find("38;2;"), std::string::npos);

  // 16 colours: the nearest text colours, red over blue.
  RenderSettings sixteen;
  sixteen.colours = Colours::ansi16;
  Renderer ansi(sixteen);
  const std::string a = ansi.update(pc, false);
  EXPECT_NE(a.find("\x1b[31;44m▀"), std::string::npos) << a.substr(0, 200);
  EXPECT_EQ(a.find("38;5;"), std::string::npos);
}

TEST(RenderGraphics, TextLiesOverThePicture) {
  Pc pc;
  pc.setGraphicsMode();
  pc.fillRect(0, 0, 319, 199, 4);
  pc.locate(2, 3);
  pc.setColor(15);
  pc.printText("Size", false);
  Renderer r(inColours(true));
  r.setSize(80, 25);
  const std::string out = r.update(pc, false);
  EXPECT_NE(out.find("\x1b[38;2;255;255;255;48;2;0;0;0mSize"), std::string::npos) << out.substr(0, 400);
  // Back to text: a full repaint.
  pc.setTextMode();
  EXPECT_EQ(r.update(pc, false).rfind("\x1b[0m\x1b[2J", 0), 0u);
}

TEST(RenderText, WithoutUtf8BoxesComeFromTheLineDrawingSet) {
  Pc pc;
  pc.locate(1, 1);
  pc.printText("\xDA\xC4\xBF\xB0" "A\xDB\x18\x82", false);
  RenderSettings settings;
  settings.utf8 = false;
  Renderer r(settings);
  const std::string out = r.update(pc, false);
  for (unsigned char c : out) EXPECT_LT(c, 0x80) << "no byte of a multi-byte character";
  // Corner, line, corner and shade in the line-drawing set, then back to
  // ASCII for the letter; a full block is a blank in its colour; the arrow
  // and the accented letter have ASCII look-alikes.
  EXPECT_NE(out.find("\x1b(0lqka\x1b(BA"), std::string::npos) << out;
  EXPECT_NE(out.find("^?"), std::string::npos) << out;
  // The terminal is left with its ordinary set.
  EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0")) << out;
  pc.printText("\xC4", false);
  const std::string line = r.update(pc, false);
  EXPECT_EQ(line.substr(line.size() - 3), "\x1b(B") << line;
}

}  // namespace
}  // namespace amble
