// The key loop's commands that do not move the selection (the moves and the
// quit question are checked screen by screen in panels_test.cpp).
#include <gtest/gtest.h>

#include "app/shell.h"
#include "ui/panels.h"
#include "tests/support/sample_screen.h"
#include "tests/support/test_support.h"

namespace amble {
namespace {

using testing::differsFromStored;
using testing::differsFromView;

using LoopRig = testing::SampleScreenRig;

// Ctrl-I (and Tab, the same code) in a CD installation only beeps.
TEST(MainLoop, ImportAllRefusedOnCd) {
  LoopRig rig;
  rig.program.state.cdFlag = "CD";
  rig.program.state.curFrame = 3;
  rig.runMainLoop({std::string(1, key::ctrlI), "\t"});
  EXPECT_EQ(rig.frontend.bells, 2);
  EXPECT_EQ(rig.pc.mode, Mode::text);
  EXPECT_EQ(rig.view(), (testing::ListView{0, 1, 3, 1}));
  // Nothing redrawn: the screen still shows the selection it was drawn with.
  EXPECT_EQ(differsFromView(rig.pc, {}), "");
  EXPECT_TRUE(rig.disk.names().empty());
}

// R reports on the status row and redraws nothing else.
TEST(MainLoop, RestoreRedrawsNothing) {
  LoopRig rig;
  rig.pc.cell(5, 40) = Cell{'#', 0x07};
  rig.runMainLoop({"R"});
  EXPECT_EQ(differsFromStored(rig.pc, "sample_restore_without_backup",
                              "The start screen of the sample frames with a '#' put at row 5, column\n"
                              "40 before R, which finds no backup of entry 1."),
            "");
  EXPECT_EQ(rig.pc.mode, Mode::text);
}

// After E's message, R's and the quit question stand alone on the status
// row, as they do on a fresh screen: nothing of the longer message before
// them is left beside them.
TEST(MainLoop, TheStatusRowShowsOneMessageAtATime) {
  auto statusRow = [](const std::vector<std::string>& keys) {
    LoopRig rig;
    rig.runMainLoop(keys);
    std::vector<Cell> row;
    for (int c = 1; c <= kColumns; ++c) row.push_back(rig.pc.cell(24, c));
    return row;
  };
  const std::string esc(1, key::escape);
  for (const std::string& later : {std::string("R"), esc}) {
    const std::vector<Cell> alone = statusRow({later});
    EXPECT_EQ(statusRow({"E", later}), alone) << later;
    EXPECT_EQ(statusRow({"E", "R", later}), alone) << later;
  }
}

// Ctrl-E on an entry without a file exports nothing, selects frame 1 and
// says why.
TEST(MainLoop, ExportAllOfAnEntryWithoutFrames) {
  LoopRig rig;
  rig.program.state.curPed = 8;
  rig.program.state.curFrame = 0;
  rig.runMainLoop({std::string(1, key::ctrlE)});
  EXPECT_EQ(differsFromStored(rig.pc, "sample_export_all_entry8",
                              "The main screen of the sample frames, entry 8 (no file) and frame 1\n"
                              "selected, after Ctrl-E: the file is not found, nothing exported."),
            "");
  EXPECT_EQ(rig.pc.mode, Mode::text);
}

// Enter on an entry without a file: a blank graphics screen until a key,
// then the lists again.
TEST(MainLoop, ViewOfAMissingFile) {
  LoopRig rig;
  rig.program.state.curPed = 4;
  rig.program.state.curFrame = 0;
  rig.pc.framebuffer[500] = 7;
  rig.frontend.press(std::string(1, key::enter));
  EXPECT_THROW(mainLoop(rig.program), KeysExhausted);
  // The keys ran out inside the view: the screen is the cleared graphics one.
  EXPECT_EQ(rig.pc.mode, Mode::graphics);
  EXPECT_EQ(rig.pc.framebuffer[500], 0);

  LoopRig after;
  after.program.state.curPed = 4;
  after.program.state.curFrame = 0;
  after.runMainLoop({std::string(1, key::enter), "x"});
  EXPECT_EQ(after.pc.mode, Mode::text);
  EXPECT_EQ(differsFromView(after.pc, {0, 4, 0, 1}), "");
}

// A missing GIF: only the not-found message, naming the frame's base name
// (for import-all, the count and the first frame's).
TEST(MainLoop, ImportWithoutGifNamesTheFrame) {
  struct Case {
    std::string key;
    int curFrame;
    std::string message;
    std::string golden;  // the stored screen afterwards
    int bells;           // the import beeps once for each missing GIF; no size beep
  };
  for (const Case& c : {Case{"I", 2, "Error: P02F02.GIF not Found for Import.", "sample_import_frame2_without_gif", 1},
                        Case{"i", 3, "Error: p02f03.GIF not Found for Import.", "sample_import_frame3_without_gif", 1},
                        Case{std::string(1, key::ctrlI), 3,
                             "Error: 5 of 5 frames not imported (first: p02f01.GIF not found)",
                             "sample_import_all_without_gif", 5}}) {
    LoopRig rig;
    rig.program.state.curPed = 2;
    rig.program.state.curFrame = c.curFrame;
    rig.disk.setFile("C:\\GAME\\DATA\\PIXELMAP\\MOO.PIX", std::string(200, 'x'));
    rig.runMainLoop({c.key});
    EXPECT_EQ(differsFromStored(rig.pc, c.golden,
                                "The main screen of the sample frames, entry 2 selected, after the\n"
                                "import command with no GIF file: " + c.message),
              "")
        << c.message;
    EXPECT_EQ(rig.frontend.bells, c.bells) << c.message;
  }
}

}  // namespace
}  // namespace amble
