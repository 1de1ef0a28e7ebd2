/*
 * Turns keys into changes of the EditorState and into redraws. Each round of the main loop waits
 * for one key and sends it to the cursor handler or the command handler. Cursor keys write the
 * selection and focus straight into the state, while the export, import and restore commands
 * return a report whose changes go through apply. The export and import keys then repaint the
 * screen before they show their message, so the lists are drawn from the new state and the message
 * lands on a fresh status row. The viewer and the quit question read keys in loops of their own,
 * so keys pressed there do not reach the main loop.
 */
#include "app/main_loop.h"

#include "app/commands.h"
#include "app/shell.h"
#include "ui/import_screen.h"
#include "ui/panels.h"
#include "ui/viewer.h"

namespace amble {

// Only the changes that are set are written, so a command that leaves ioError unset keeps the
// value of an earlier one. When a viewed and an imported frame are both set, the import's frame
// size wins because it is written second, while drawnFrame still comes from the view.
void apply(EditorState& state, const StateChanges& changes) {
  if (const auto& viewed = changes.viewed) {
    state.frameWidth = viewed->width;
    state.frameHeight = viewed->height;
    state.drawnFrame = viewed->pixels;
  }
  if (const auto& imported = changes.imported) {
    state.frameWidth = imported->frameWidth;
    state.frameHeight = imported->frameHeight;
    state.gifWidth = imported->gifWidth;
    state.gifHeight = imported->gifHeight;
    state.importedFrom = imported->importedFrom;
    state.gifFound = imported->gifFound ? 1 : 0;
    state.sizeDiffers = imported->sizeDiffered ? 1 : 0;
  }
  if (changes.exportName) state.exportName = *changes.exportName;
  if (changes.curFrame) state.curFrame = *changes.curFrame;
  if (changes.ioError) state.ioError = *changes.ioError;
}

void showFrame(Program& program) {
  StateChanges changes;
  if (std::optional<ViewedFrame> viewed = viewFrame(program, program.state.curPed, program.state.curFrame)) {
    // The error value is kept even when walked is false. The size and pixels are taken only when
    // it is true, so otherwise drawnFrame still holds the picture before, which is what
    // exportFrame would write. This line must stay ahead of the move.
    changes.ioError = viewed->ioError;
    if (viewed->walked) changes.viewed = std::move(*viewed);
  }
  apply(program.state, changes);
}

ExportOutcome exportFrame(Program& program) {
  const FrameExport done = exportNamedFrame(program, program.selectedFrameName(), program.state.drawnFrame);
  StateChanges changes;
  changes.exportName = done.name;
  if (done.stepFailed) changes.ioError = -1;
  apply(program.state, changes);
  return done.outcome;
}

ImportOutcome importFrame(Program& program, ImportDisplay& display) {
  const FrameImportReport report = importOneFrame(program, display);
  apply(program.state, report.changes);
  return report.outcome;
}

namespace {

// Ordinary keys are compared upper-cased; extended keys stay as they are.
std::string upperKey(const std::string& k) { return k.size() == 1 ? upperCase(k) : k; }

void redrawAll(Program& program) {
  drawBackground(program);
  drawPedList(program);
  drawFrameList(program);
}

void moveInPedList(Program& program, int step) {
  EditorState& s = program.state;
  s.curPed += step;
  // The selection is kept between listTop + 1 and listTop + 19. Going down from entry 19 with
  // listTop 0 gives 20 > 19, so listTop becomes 1; going up from 2 to 1 then gives 1 < 2, and it
  // is 0 again. One scroll step is enough because callers pass only +1 or -1, after checking that
  // curPed stays within 1 to kPeds.
  if (step > 0 && s.curPed > s.listTop + 19) ++s.listTop;
  if (step < 0 && s.curPed < s.listTop + 1) --s.listTop;
  // The frame number carries over to the new entry, cut to its count: frame 9 becomes 6 in an
  // entry of 6 frames, and 0 in one with none. Moving back does not bring the 9 back.
  if (s.curFrame > program.frames.nFrames[s.curPed]) s.curFrame = program.frames.nFrames[s.curPed];
  drawPedList(program);
  drawFrameList(program);
}

void viewLoop(Program& program) {
  EditorState& s = program.state;
  for (;;) {
    const std::string k = program.pc.waitKey();
    if (k == key::extended(key::down)) {
      // At the last frame the key does nothing and the view stays open; there is no wrap to the
      // first.
      if (program.frames.nFrames[s.curPed] > s.curFrame) {
        ++s.curFrame;
        showFrame(program);
      }
    } else if (k == key::extended(key::up)) {
      if (s.curFrame > 1) {
        --s.curFrame;
        showFrame(program);
      }
    } else {
      return;  // any other key ends the view and is consumed
    }
  }
}

void view(Program& program) {
  // A palette that fails to load does not stop the view.
  if (!loadDacPalette(program)) program.state.ioError = -1;
  showFrame(program);
  viewLoop(program);
  // The viewer may have changed curFrame, so the lists are drawn again from the state and not put
  // back as they were.
  redrawAll(program);
}

// The status row holds one message at a time: the repaint before it leaves
// nothing of an earlier command's longer message beside it.
void showAlone(Program& program, const std::string& text) {
  clearStatus(program);
  showStatus(program, text);
}

void quitQuestion(Program& program) {
  showAlone(program, "Do You really want to Quit?");
  for (;;) {
    const std::string k = upperKey(program.pc.waitKey());
    // Enter counts as yes. No break is needed, since exitScreen leaves by throwing ProgramEnd.
    // Keys other than Y, Enter and N, Escape among them, just wait for the next one.
    if (k == "Y" || k == std::string(1, key::enter)) exitScreen(program);
    if (k == "N") break;
  }
  clearStatus(program);
}

// A command's message on the status row (when it has one) and its beeps.
void report(Program& program, const std::string& text, int beeps = 0) {
  if (!text.empty()) showStatus(program, text);
  for (int i = 0; i < beeps; ++i) program.pc.beep();
}

void exportSelected(Program& program) {
  const FrameExportReport outcome = exportSelectedFrame(program);
  apply(program.state, outcome.changes);
  redrawAll(program);
  report(program, statusText(outcome));
}

void exportAll(Program& program) {
  const EntryExportReport outcome = exportEntryFrames(program);
  apply(program.state, outcome.changes);
  redrawAll(program);
  report(program, statusText(outcome));
}

void importSelected(Program& program) {
  ScreenImportDisplay display;
  const FrameImportReport done = importSelectedFrame(program, display);
  apply(program.state, done.changes);
  redrawAll(program);
  report(program, statusText(done.outcome), beeps(done.outcome));
}

void importAll(Program& program) {
  ScreenImportDisplay display;
  // These beeps sound during the series, frame by frame; those of the whole outcome follow after
  // the repaint and the closing message.
  const EntryImportReport outcome = importEntryFrames(program, display, [&](const ImportOutcome& frame) {
    // A missing GIF is heard as each frame is tried.
    for (int i = beepsWhileImporting(frame); i > 0; --i) program.pc.beep();
  });
  apply(program.state, outcome.changes);
  redrawAll(program);
  report(program, statusText(outcome), beeps(outcome));
}

void restore(Program& program) {
  const RestoreReport outcome = restoreSelected(program);
  apply(program.state, outcome.changes);
  // Nothing is redrawn, so the row may still hold the message of the
  // command before.
  const std::string text = statusText(outcome);
  if (!text.empty()) showAlone(program, text);
}

// The cursor keys: the selection and the focus move, the lists follow.
void onCursorKey(Program& program, char scan) {
  EditorState& s = program.state;
  const FrameIndex& f = program.frames;
  switch (scan) {
    case key::left:
      if (s.activeWindow == 2) {
        s.activeWindow = 1;
        drawFrameList(program);
        drawPedList(program);
      }
      break;
    case key::right:
      // The focus enters the frame list only for an entry marked as existing.
      if (s.activeWindow == 1 && f.pedExists[s.curPed] == 1) {
        s.activeWindow = 2;
        drawFrameList(program);
        drawPedList(program);
      }
      break;
    case key::home:
      if (s.activeWindow == 1) {
        s.curPed = 1;
        s.listTop = 0;
        drawPedList(program);
        drawFrameList(program);
      } else if (s.activeWindow == 2) {
        s.curFrame = 1;
        drawFrameList(program);
      }
      break;
    case key::end:
      if (s.activeWindow == 1) {
        s.curPed = kPeds;
        // This goes with the 19 entries that moveInPedList keeps in view: a listTop of 12 covers
        // entries 13 to 31. A change of kPeds needs a new value here.
        s.listTop = 12;
        drawPedList(program);
        drawFrameList(program);
      } else if (s.activeWindow == 2) {
        s.curFrame = f.nFrames[s.curPed];
        drawFrameList(program);
      }
      break;
    case key::down:
      if (s.activeWindow == 1 && s.curPed < kPeds) {
        moveInPedList(program, +1);
      } else if (s.activeWindow == 2 && s.curFrame < f.nFrames[s.curPed]) {
        ++s.curFrame;
        drawFrameList(program);
      }
      break;
    case key::up:
      if (s.activeWindow == 1 && s.curPed > 1) {
        moveInPedList(program, -1);
      } else if (s.activeWindow == 2 && s.curFrame > 1) {
        --s.curFrame;
        drawFrameList(program);
      }
      break;
    default:
      break;
  }
}

// The command keys (upper-cased), whichever list has the focus.
void onCommandKey(Program& program, char k) {
  switch (k) {
    case key::enter:
      view(program);
      break;
    case key::escape:
      quitQuestion(program);
      break;
    case 'E':
      exportSelected(program);
      break;
    case 'I':
      importSelected(program);
      break;
    case key::ctrlE:
      exportAll(program);
      break;
    case key::ctrlI:
      if (program.state.cdFlag.empty()) {
        importAll(program);
      } else {
        program.pc.beep();
      }
      break;
    case 'R':
      restore(program);
      break;
    default:
      break;
  }
}

}  // namespace

void mainLoop(Program& program) {
  for (;;) {
    const std::string k = upperKey(program.pc.waitKey());
    // An extended key is a zero character followed by its scan code. The size is tested first so
    // that k[1] exists; strings of other shapes, an empty one included, are ignored.
    if (k.size() == 2 && k[0] == '\0') {
      onCursorKey(program, k[1]);
    } else if (k.size() == 1) {
      onCommandKey(program, k[0]);
    }
  }
}

}  // namespace amble
