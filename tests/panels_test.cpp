#include "ui/panels.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/shell.h"
#include "tests/support/sample_screen.h"
#include "tests/support/test_support.h"

namespace amble {
namespace {

using testing::differsFromStored;
using testing::differsFromView;
using testing::ListView;

using ScreenRig = testing::SampleScreenRig;

const std::string kDown = key::extended(key::down);
const std::string kUp = key::extended(key::up);
const std::string kLeft = key::extended(key::left);
const std::string kRight = key::extended(key::right);
const std::string kHome = key::extended(key::home);
const std::string kEnd = key::extended(key::end);
const std::string kEnter(1, key::enter);
const std::string kEsc(1, key::escape);

std::vector<std::string> repeat(const std::string& k, int n) { return std::vector<std::string>(n, k); }

TEST(Panels, StartScreen) {
  ScreenRig rig;
  EXPECT_EQ(differsFromView(rig.pc, {}), "");
  // The title of 28 characters stands at column 26.
  EXPECT_EQ(rig.pc.rowText(1).substr(25, 28), "Amblecraft, by Norvell v0.03");
  EXPECT_EQ(rig.pc.cell(1, 25).ch, ' ');
  // The colour last set: the frame list's title bar (1 on 7 without focus).
  EXPECT_EQ(rig.pc.foreground, 1);
  EXPECT_EQ(rig.pc.background, 7);
}

TEST(Panels, GreyedEntriesAreDarkGrey) {
  ScreenRig rig;
  // Entry 8 has no file: 8 on 1 over the 30 name columns, borders unchanged.
  for (int c = 4; c <= 33; ++c) ASSERT_EQ(rig.pc.cell(11, c).attr, 0x18) << c;
  EXPECT_EQ(rig.pc.cell(11, 3).attr, 0x17);
  EXPECT_EQ(rig.pc.cell(11, 34).attr, 0x17);
  // Selected, it is 8 on 4.
  ScreenRig selected(ListView{0, 8, 0, 1});
  for (int c = 4; c <= 33; ++c) ASSERT_EQ(selected.pc.cell(11, c).attr, 0x48) << c;
  EXPECT_EQ(differsFromView(selected.pc, {0, 8, 0, 1}), "");
}

TEST(Panels, LongestNameLeavesTwoBlanks) {
  ScreenRig rig(ListView{12, 31, 1, 1});
  // Entry 27 on row 4 + 27 - 13.
  EXPECT_EQ(rig.pc.rowText(18).substr(2, 32), "\xB3 Duplicate of Some Girl/Guy?  \xB3");
}

// Frame names: a-z upper-cased, other bytes as they are, a carriage return
// kept in its cell without breaking the row.
TEST(Panels, FrameNamesShownUpperCase) {
  ScreenRig rig;
  EXPECT_EQ(rig.pc.rowText(4).substr(46, 32), "\xB3 P01F01.PIX                   \xB3");
  EXPECT_EQ(rig.pc.rowText(6).substr(46, 32), "\xB3 \x81~\rA3.PIX                    \xB3");
  EXPECT_EQ(rig.pc.rowText(5).substr(46, 32), "\xB3 P01F02.PIX                   \xB3");
}

TEST(Panels, TitleCentredHalvesToEven) {
  struct Case {
    std::size_t length;
    int column;
  };
  for (const Case c : {Case{28, 26}, Case{39, 20}, Case{37, 22}, Case{27, 26}, Case{29, 26}, Case{2, 39}, Case{3, 38},
                       Case{80, 1}}) {
    testing::MemoryRig rig;
    loadCatalogue(rig.program);
    rig.program.state.appTitle = std::string(c.length - 1, 'T');
    rig.program.state.appVersion = "";
    drawBackground(rig.program);
    const std::string row = rig.pc.rowText(1);
    EXPECT_EQ(static_cast<int>(row.find('T')) + 1, c.column) << "length " << c.length;
    EXPECT_EQ(rig.pc.cursorRow, 22) << "length " << c.length;  // after the legend
  }
}

TEST(Panels, BackgroundLeavesGraphicsModeAndRepaintsEverything) {
  ScreenRig rig;
  rig.pc.setGraphicsMode();
  rig.pc.setColor(3, 5);
  drawBackground(rig.program);
  EXPECT_EQ(rig.pc.mode, Mode::text);
  EXPECT_EQ(rig.pc.foreground, 15);
  EXPECT_EQ(rig.pc.background, 1);
  drawPedList(rig.program);
  drawFrameList(rig.program);
  EXPECT_EQ(differsFromView(rig.pc, {}), "");
}

TEST(Panels, StatusRow) {
  ScreenRig rig;
  showStatus(rig.program, "Exported To: P01F01.BMP");
  showStatus(rig.program, "Short");
  // The shorter message covers only its own length.
  EXPECT_EQ(differsFromStored(rig.pc, "sample_status_short_over_long",
                              "The start screen of the sample frames with the status message\n"
                              "\"Exported To: P01F01.BMP\" and \"Short\" written over it."),
            "");
  EXPECT_EQ(rig.pc.foreground, 1);
  EXPECT_EQ(rig.pc.background, 7);

  clearStatus(rig.program);
  EXPECT_EQ(differsFromView(rig.pc, {}), "");
  EXPECT_EQ(rig.pc.foreground, 1);
  EXPECT_EQ(rig.pc.background, 7);
}

TEST(Panels, LongStatusIsCutAtTheRowEnd) {
  ScreenRig rig;
  std::string text;
  for (int i = 0; i < 10; ++i) text += "0123456789";
  text[20] = '\r';
  showStatus(rig.program, text);
  // 80 characters, the carriage return as a byte.
  EXPECT_EQ(differsFromStored(rig.pc, "sample_status_long",
                              "The start screen of the sample frames with a status message of 100\n"
                              "characters (ten times 0123456789, a carriage return for the 21st)."),
            "");
  EXPECT_EQ(rig.pc.cell(24, 21).ch, 13);
  EXPECT_EQ(rig.pc.cell(24, 80).ch, '9');
}

// ---------------------------------------------------------------------------
// The screen after key sequences in the main loop.

struct KeyCase {
  const char* name;
  ListView start;
  std::vector<std::string> keys;
  ListView end;
};

class PanelKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PanelKeys, ScreenFollowsTheSelection) {
  const KeyCase& c = GetParam();
  ScreenRig rig(c.start);
  rig.runMainLoop(c.keys);
  EXPECT_EQ(rig.view(), c.end);
  EXPECT_EQ(differsFromView(rig.pc, c.end), "");
  EXPECT_EQ(rig.frontend.bells, 0);
  EXPECT_TRUE(rig.frontend.keys.empty());
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeys,
    ::testing::Values(
        // Entries 2-20 shown; the frame count of entry 4 (no file) made curFrame 0.
        KeyCase{"DownNineteen", {}, repeat(kDown, 19), {1, 20, 0, 1}},
        KeyCase{"DownPastTheBottom", {}, repeat(kDown, 40), {12, 31, 0, 1}},
        // End and Home keep curFrame, even above the entry's frame count.
        KeyCase{"End", {0, 1, 6, 1}, {kEnd}, {12, 31, 6, 1}},
        KeyCase{"EndHome", {0, 1, 6, 1}, {kEnd, kHome}, {0, 1, 6, 1}},
        KeyCase{"UpFromTheTopRow", {12, 13, 1, 1}, {kUp}, {11, 12, 1, 1}},
        KeyCase{"UpAtTheFirstEntry", {}, repeat(kUp, 3), {}},
        KeyCase{"RightOnGreyedEntry", {}, {kDown, kDown, kDown, kRight}, {0, 4, 0, 1}},
        KeyCase{"FrameListFocus", {}, {kRight, kDown, kDown, kDown}, {0, 1, 4, 2}},
        KeyCase{"FrameListDownStops", {0, 2, 1, 1}, concat({kRight}, repeat(kDown, 9)), {0, 2, 5, 2}},
        KeyCase{"FrameListUpStops", {0, 2, 3, 2}, repeat(kUp, 5), {0, 2, 1, 2}},
        // Frame 22 has no row: no bar in the frame list.
        KeyCase{"FrameListEnd", {}, {kRight, kEnd}, {0, 1, 22, 2}},
        KeyCase{"FrameListHome", {0, 1, 9, 2}, {kHome}, {0, 1, 1, 2}},
        KeyCase{"LeftBack", {}, {kRight, kDown, kLeft}, {0, 1, 2, 1}},
        KeyCase{"LeftInPedList", {}, {kLeft}, {}},
        // Entry 2 has five frames: frame 7 becomes 5.
        KeyCase{"UpClampsTheFrame", {0, 3, 7, 1}, {kUp}, {0, 2, 5, 1}},
        KeyCase{"QuitAnsweredNo", {}, {kEsc, "N"}, {}},
        KeyCase{"QuitEscEscNo", {0, 5, 2, 1}, {kEsc, kEsc, "x", kDown, "n"}, {0, 5, 2, 1}},
        // The view ends with any key but Up and Down; the frame last viewed
        // stays selected.
        KeyCase{"ViewSteps", {}, {kEnter, kDown, kDown, kDown, kUp, kEsc}, {0, 1, 3, 1}},
        KeyCase{"ViewStopsAtTheLastFrame", {0, 2, 4, 1}, {kEnter, kDown, kDown, kDown, "q"}, {0, 2, 5, 1}},
        KeyCase{"UnknownKeys", {}, {"x", "\x01", key::extended(59), "9"}, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(PanelKeys, QuitQuestionWaits) {
  ScreenRig rig;
  rig.runMainLoop({kEsc, kEsc, "x"});
  EXPECT_EQ(differsFromStored(rig.pc, "sample_quit_question",
                              "The start screen of the sample frames with the quit question."),
            "");
}

TEST(PanelKeys, QuitConfirmedEndsWithTheExitScreen) {
  for (const std::string& answer : {kEnter, std::string("Y"), std::string("y")}) {
    ScreenRig rig;
    rig.frontend.press({kEsc, kEsc, answer, kDown});
    try {
      mainLoop(rig.program);
      FAIL() << "the main loop returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
    } catch (const KeysExhausted&) {
      FAIL() << "the answer did not end the program";
    }
    EXPECT_EQ(rig.frontend.keys.size(), 1u);  // the Down after the answer is never read
    EXPECT_EQ(rig.pc.rowText(1).substr(0, 28), "Amblecraft, by Norvell v0.03");
    EXPECT_EQ(rig.pc.cell(1, 1).attr, 0x07);
    EXPECT_EQ(testing::trimmedRow(rig.pc, 5), "");  // the main screen is gone
  }
}

// Lower-case command letters act as the capitals: the same files, the same
// screen, the same state.
TEST(PanelKeys, LowerCaseCommandLetters) {
  for (const char* letter : {"E", "I", "R"}) {
    ScreenRig upper, lower;
    upper.runMainLoop({letter});
    lower.runMainLoop({std::string(1, static_cast<char>(letter[0] + 32))});
    const bool same = upper.pc.text == lower.pc.text;
    EXPECT_TRUE(same) << letter;
    EXPECT_EQ(upper.view(), lower.view()) << letter;
    EXPECT_EQ(upper.disk.names(), lower.disk.names()) << letter;
    EXPECT_EQ(upper.frontend.bells, lower.frontend.bells) << letter;
    // Export and restore always report on the status row.
    if (letter[0] != 'I') {
      EXPECT_NE(lower.pc.rowText(24), std::string(80, '\xB0')) << letter;
    }
  }
}

}  // namespace
}  // namespace amble
