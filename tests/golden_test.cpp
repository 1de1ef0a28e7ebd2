// The stored-screen files: what is written reads back cell for cell, a
// damaged file is refused with a reason, and a screen that differs from its
// stored file by one cell is reported.
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include "tests/support/sample_screen.h"

namespace amble::testing {
namespace {

// Every byte, blanks and byte 0 among them, in more attributes than letters
// of the alphabet.
TextCells everyByte() {
  TextCells cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>((i / 37) % 60 * 4)};
  }
  return cells;
}

TEST(GoldenScreens, WhatIsWrittenReadsBack) {
  const TextCells cells = everyByte();
  std::string error;
  const auto read = parseGolden(formatGolden(cells, "every byte\n\na second paragraph"), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_TRUE(read->cells == cells);
  EXPECT_EQ(read->glyphs[0], U'\u2400');   // byte 0
  EXPECT_EQ(read->glyphs[1], U'\u2022');   // byte 7
}

TEST(GoldenScreens, DamagedFilesAreRefused) {
  const std::string good = formatGolden(everyByte(), "x");
  const std::size_t text = good.find("text\n");
  const std::size_t row3 = good.find("\n 3 |") + 1;
  const std::size_t attr3 = good.find("\n 3 |", good.find("attributes")) + 1;
  struct Case {
    const char* what;
    std::string file;
  };
  std::string shortRow = good;
  shortRow.erase(row3 + 4, 1);
  std::string wrongNumber = good;
  wrongNumber[row3 + 1] = '4';
  std::string badGlyph = good;
  badGlyph.replace(row3 + 4, 1, "\xE2\x82\xAC");  // the euro sign: no byte shows it
  std::string noKey = good;
  noKey[attr3 + 4] = '9';  // the screen's 60 attributes stop at '7'
  const Case cases[] = {
      {"no text section", good.substr(text + 5)},
      {"a row of 79 characters", shortRow},
      {"a row with the wrong number", wrongNumber},
      {"a character outside the code page", badGlyph},
      {"an attribute letter without a key", noKey},
      {"cut off in the attributes", good.substr(0, attr3)},
  };
  ASSERT_TRUE(parseGolden(good));
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseGolden(c.file, &error)) << c.what;
    EXPECT_NE(error, "") << c.what;
  }
}

TEST(GoldenScreens, OneDifferingCellIsReported) {
  if (updatingGolden()) GTEST_SKIP() << "would store the altered screen";
  SampleScreenRig rig;
  ASSERT_EQ(differsFromView(rig.pc, {}), "");
  rig.pc.cell(4, 5) = Cell{'o', 0x47};
  const std::string report = differsFromView(rig.pc, {});
  EXPECT_NE(report.find("row 4"), std::string::npos) << report;
  EXPECT_NE(report.find("column 5: stored 4F O in 7 on 4, actual 6F o in 7 on 4"), std::string::npos) << report;
  EXPECT_EQ(report.find("row 5"), std::string::npos) << report;
}

}  // namespace
}  // namespace amble::testing
