/*
 * Prepares a program showing the sample frames in a chosen view, and checks its screen against
 * stored ones. SampleScreenRig sets the frames and the view and then draws; a test may act on the
 * program and read the view back with view(). Both checking functions pass the PC's text cells to
 * goldenDifferences(), which compares them or, when updating, writes the file.
 */
#include "tests/support/sample_screen.h"

#include <cstdio>
#include <memory>

#include "tests/support/golden.h"

namespace amble::testing {

FrameIndex sampleFrames() {
  // Built on the heap: clang 14 overflows its stack evaluating the
  // initialiser of a local FrameIndex.
  const auto held = std::make_unique<FrameIndex>();
  FrameIndex& index = *held;
  for (int e = 1; e <= kPeds; ++e) {
    if (e == 4 || e == 8 || e == 30) continue;
    index.pedExists[e] = 1;
    // Entry 1 has more frames than the 19 rows of a list; entry 13 gets 13 % 7 + 1 = 7.
    index.nFrames[e] = e == 1 ? 22 : e == 2 ? 5 : e == 3 ? 8 : e % 7 + 1;
    for (int f = 1; f <= index.nFrames[e]; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, f % 2 == 0 ? "P%02dF%02d.PIX" : "p%02df%02d.pix", e, f);
      index.frameName[e][f] = name;
    }
  }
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
  // Drawn last, so that the screen shows the frames and view set above.
  drawMainScreen();
}

ListView SampleScreenRig::view() const {
  const EditorState& s = program.state;
  return ListView{s.listTop, s.curPed, s.curFrame, s.activeWindow};
}

std::string differsFromView(const Pc& pc, const ListView& view) {
  // All four view fields go into the name, so each view has its own file. The default view gives
  // sample_top0_entry1_frame1_focus1.
  const std::string name = "sample_top" + std::to_string(view.listTop) + "_entry" + std::to_string(view.curPed) +
                           "_frame" + std::to_string(view.curFrame) + "_focus" + std::to_string(view.activeWindow);
  const std::string comment =
      "The main screen over the sample frames: list top " + std::to_string(view.listTop) + " (entries " +
      std::to_string(view.listTop + 1) + " to " + std::to_string(view.listTop + 19) + " shown), entry " +
      std::to_string(view.curPed) + " and frame " + std::to_string(view.curFrame) + " selected, the focus on the " +
      (view.activeWindow == 1 ? "entry list." : "frame list.");
  return goldenDifferences(name, pc.text, comment);
}

std::string differsFromStored(const Pc& pc, const std::string& name, const std::string& comment) {
  return goldenDifferences(name, pc.text, comment);
}

}  // namespace amble::testing
