/*
 * Drives the emulated PC's number formatting, text console and VGA state directly and reads the
 * results back from cells, cursor, colours, DAC and framebuffer. Each test builds its own Pc, so
 * nothing carries over between tests. Within a test the order of calls matters: printText
 * continues from the cursor the last call left, including a wrap still pending. DAC writes
 * likewise continue from the current index and component until dacSetIndex or setGraphicsMode
 * starts them afresh.
 */
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace amble {
namespace {

TEST(Pc, NumbersCarryTheirSignAndTrailingBlank) {
  EXPECT_EQ(Pc::formatNumber(20), " 20 ");
  EXPECT_EQ(Pc::formatNumber(-3), "-3 ");
  // A zero before the decimal point is dropped, while the blank in the sign's place stays.
  EXPECT_EQ(Pc::formatNumber(0.5), " .5 ");
  EXPECT_EQ(Pc::formatNumber(20.5), " 20.5 ");
  EXPECT_EQ(Pc::formatNumber(0), " 0 ");
}

using testing::trimmedRow;

TEST(Pc, NumbersWithManyDigits) {
  EXPECT_EQ(Pc::formatNumber(-0.25), "-.25 ");
  // The endless fraction is cut to seven digits.
  EXPECT_EQ(Pc::formatNumber(1.0 / 3), " .3333333 ");
  EXPECT_EQ(Pc::formatNumber(64000), " 64000 ");
}

TEST(Console, LineEndsAndCarriageReturnsGoToTheNextRow) {
  Pc pc;
  pc.printText("AB", true);
  EXPECT_EQ(pc.cursorRow, 2);
  EXPECT_EQ(pc.cursorColumn, 1);
  // The carriage return also moves down a row, so "two" fills columns 1-3 of row 3 and the next
  // call's "!" lands in column 4.
  pc.printText("one\rtwo", false);
  pc.printText("!", false);
  EXPECT_EQ(trimmedRow(pc, 1), "AB");
  EXPECT_EQ(trimmedRow(pc, 2), "one");
  EXPECT_EQ(trimmedRow(pc, 3), "two!");
  EXPECT_EQ(pc.cursorRow, 3);
  EXPECT_EQ(pc.cursorColumn, 5);
  // A text ending in a carriage return, then a line end: two rows down.
  pc.printText("end\r", true);
  // From row 3 the carriage return leads to row 4 and the line end to row 5.
  EXPECT_EQ(pc.cursorRow, 5);
}

TEST(Console, WrapAfterColumnEightyWaitsForTheNextCharacter) {
  Pc pc;
  const std::string full(80, 'x');
  pc.printText(full, false);
  EXPECT_EQ(pc.cursorRow, 1);  // pending, not yet on row 2
  EXPECT_EQ(pc.cursorColumn, 81);
  pc.printText("", true);  // the line end takes the pending wrap's place
  EXPECT_EQ(pc.cursorRow, 2);
  EXPECT_EQ(pc.cursorColumn, 1);
  // The 80 characters leave a wrap pending on row 2 and the line end uses it up, so the cursor
  // reaches row 3, not row 4.
  pc.printText(full, true);  // exactly one row
  EXPECT_EQ(pc.cursorRow, 3);
  pc.printText(std::string(100, 'y'), false);  // from column 1: wraps at 80
  EXPECT_EQ(trimmedRow(pc, 3), std::string(80, 'y'));
  EXPECT_EQ(trimmedRow(pc, 4), std::string(20, 'y'));
}

TEST(Console, TextThatDoesNotFitStartsOnTheNextRow) {
  struct Case {
    int column;
    int length;
    int row;     // where the text starts
    int start;   // and in which column
  };
  const Case cases[] = {
      {75, 10, 2, 1},  // does not fit in columns 75-80
      {71, 10, 1, 71}, // fits exactly
      {80, 1, 1, 80},
      {80, 2, 2, 1},
      {1, 85, 1, 1},   // at column 1 it simply wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Pc pc;
    pc.locate(1, c.column);
    pc.printText(std::string(static_cast<std::size_t>(c.length), 'T'), false);
    EXPECT_EQ(pc.cell(c.row, c.start).ch, 'T');
    // A blank to the left proves the text starts here and not earlier; column 1 has no such
    // neighbour.
    if (c.start > 1) {
      EXPECT_EQ(pc.cell(c.row, c.start - 1).ch, ' ');
    }
    // Row 1 must be empty because the text moves down whole instead of being split.
    if (c.row == 2) {
      EXPECT_EQ(trimmedRow(pc, 1), "");
    }
  }
}

TEST(Console, RowsOneToTwentyFourScrollAndRowTwentyFiveStays) {
  Pc pc;
  pc.locate(25, 1);
  pc.printText("status row", false);
  pc.locate(1, 1);
  // L24 is the first line to end on row 24, so L24 to L30 scroll seven times: L8 comes to the top
  // and row 24 is left blank.
  for (int i = 1; i <= 30; ++i) pc.printText("L" + std::to_string(i), true);
  EXPECT_EQ(trimmedRow(pc, 1), "L8");
  EXPECT_EQ(trimmedRow(pc, 23), "L30");
  EXPECT_EQ(trimmedRow(pc, 24), "");
  EXPECT_EQ(trimmedRow(pc, 25), "status row");
  EXPECT_EQ(pc.cursorRow, 24);
  // The scrolled-in row takes the current colours.
  pc.setColor(15, 1);
  pc.printText("x", true);
  EXPECT_EQ(pc.cell(24, 1).attr, 0x1F);
  EXPECT_EQ(pc.cell(23, 1).attr, 0x1F);  // the "x"
  EXPECT_EQ(pc.cell(22, 1).attr, 0x07);
}

TEST(Console, ClearScreenBlanksTheTextAreaOnly) {
  Pc pc;
  pc.locate(25, 1);
  pc.printText("keep", false);
  pc.locate(3, 3);
  pc.printText("gone", false);
  pc.setColor(14, 4);
  pc.clearScreen();
  EXPECT_EQ(trimmedRow(pc, 3), "");
  // Background 4 in the high half and foreground 14 in the low half give 0x4E.
  EXPECT_EQ(pc.cell(24, 80).attr, 0x4E);
  EXPECT_EQ(trimmedRow(pc, 25), "keep");
  EXPECT_EQ(pc.cell(25, 1).attr, 0x07);
  EXPECT_EQ(pc.cursorRow, 1);
  EXPECT_EQ(pc.cursorColumn, 1);
  // setColor without a background keeps it.
  pc.setColor(2);
  EXPECT_EQ(pc.foreground, 2);
  EXPECT_EQ(pc.background, 4);
}

TEST(Vga, DacEntriesChangeOnTheirThirdWriteAndTheIndexWraps) {
  Pc pc;
  pc.setGraphicsMode();
  const Rgb6 before = pc.dac[5];
  pc.dacSetIndex(5);
  pc.dacWrite(1);
  pc.dacWrite(2);
  EXPECT_EQ(pc.dac[5], before);
  pc.dacWrite(3);
  EXPECT_EQ(pc.dac[5], (Rgb6{1, 2, 3}));
  EXPECT_EQ(pc.dacIndex, 6);
  pc.dacSetIndex(255);
  for (int v : {10, 20, 30, 40, 50, 60}) pc.dacWrite(v);
  EXPECT_EQ(pc.dac[255], (Rgb6{10, 20, 30}));
  EXPECT_EQ(pc.dac[0], (Rgb6{40, 50, 60}));
  EXPECT_EQ(pc.dacIndex, 1);
  // Setting the index starts a new entry: a half-written one is dropped.
  pc.dacWrite(7);
  // The 7 was latched as red for entry 1. If it survived, entry 9 would become 7, 4, 5.
  pc.dacSetIndex(9);
  for (int v : {4, 5, 6}) pc.dacWrite(v);
  EXPECT_EQ(pc.dac[9], (Rgb6{4, 5, 6}));
  EXPECT_EQ(pc.dac[1], defaultVgaPalette()[1]);
}

TEST(Vga, GraphicsModeClearsAndLoadsTheDefaultPalette) {
  Pc pc;
  pc.framebuffer[100] = 9;
  pc.framebuffer[65535] = 9;
  pc.dacSetIndex(0);
  // Three writes complete entry 0 and the fourth leaves index 1, component 1, so the zeros checked
  // below must come from the mode switch.
  for (int v : {63, 63, 63, 1}) pc.dacWrite(v);
  pc.setGraphicsMode();
  EXPECT_EQ(pc.mode, Mode::graphics);
  EXPECT_EQ(pc.framebuffer[100], 0);
  EXPECT_EQ(pc.framebuffer[65535], 0);
  EXPECT_EQ(pc.dacIndex, 0);
  EXPECT_EQ(pc.dacComponent, 0);
  struct Entry {
    int index;
    Rgb6 colour;
  };
  const Entry entries[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},  {7, {42, 42, 42}},
      {8, {21, 21, 21}},  {9, {21, 21, 63}},  {14, {63, 63, 21}}, {15, {63, 63, 63}},
      {16, {0, 0, 0}},    {31, {63, 63, 63}}, {32, {0, 0, 63}},  {36, {63, 0, 63}},
      {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},  {52, {0, 63, 63}},
      {56, {31, 31, 63}}, {104, {0, 0, 28}},  {176, {0, 0, 16}},
      {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  for (const Entry& e : entries) EXPECT_EQ(pc.dac[e.index], e.colour) << "entry " << e.index;
  for (int i = 17; i <= 31; ++i) EXPECT_GT(pc.dac[i].r, pc.dac[i - 1].r) << "grey ramp at " << i;
  for (int i = 0; i < 256; ++i) {
    // The OR exceeds 63 as soon as one component has a bit above the low six, so one comparison
    // covers all three.
    EXPECT_LE(pc.dac[i].r | pc.dac[i].g | pc.dac[i].b, 63) << i;
  }
}

TEST(Vga, FillRectIncludesItsCornersAndStaysOnTheScreen) {
  Pc pc;
  pc.setGraphicsMode();
  auto at = [&pc](int x, int y) { return pc.framebuffer[static_cast<std::size_t>(y * kScreenWidth + x)]; };
  pc.fillRect(10, 20, 12, 22, 9);
  EXPECT_EQ(at(10, 20), 9);
  EXPECT_EQ(at(12, 22), 9);
  EXPECT_EQ(at(12, 20), 9);
  EXPECT_EQ(at(9, 20), 0);
  EXPECT_EQ(at(13, 22), 0);
  EXPECT_EQ(at(10, 23), 0);
  EXPECT_EQ(at(10, 19), 0);
  // Counting the whole buffer catches stray pixels that the spot checks miss: 3 columns by 3 rows
  // make 9.
  int set = 0;
  for (std::uint8_t b : pc.framebuffer) set += b == 9;
  EXPECT_EQ(set, 9);
  pc.fillRect(5, 5, 5, 5, 4);  // a single pixel
  EXPECT_EQ(at(5, 5), 4);
  pc.fillRect(318, 198, 400, 300, 7);  // clipped to the displayed area
  EXPECT_EQ(at(319, 199), 7);
  // Offset 64000 is 200 * 320, the first byte below the last displayed row.
  EXPECT_EQ(pc.framebuffer[64000], 0);
  pc.clearScreen();
  EXPECT_EQ(at(319, 199), 0);
}

}  // namespace
}  // namespace amble
