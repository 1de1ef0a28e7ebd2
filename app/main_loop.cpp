#include "app/shell.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"
#include "peds/palettes.h"
#include "ui/panels.h"
#include "ui/viewer.h"

namespace amble {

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
  if (step > 0 && s.curPed > s.listTop + 19) ++s.listTop;
  if (step < 0 && s.curPed < s.listTop + 1) --s.listTop;
  if (s.curFrame > program.frames.nFrames[s.curPed]) s.curFrame = program.frames.nFrames[s.curPed];
  drawPedList(program);
  drawFrameList(program);
}

void viewLoop(Program& program) {
  EditorState& s = program.state;
  for (;;) {
    const std::string k = program.pc.waitKey();
    if (k == key::extended(key::down)) {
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
  loadDacPalette(program);
  showFrame(program);
  viewLoop(program);
  redrawAll(program);
}

void quitQuestion(Program& program) {
  showStatus(program, "Do You really want to Quit?");
  for (;;) {
    const std::string k = upperKey(program.pc.waitKey());
    if (k == "Y" || k == std::string(1, key::enter)) exitScreen(program);
    if (k == "N") break;
  }
  clearStatus(program);
}

// "Error: <base>..." needs the frame's base name; a name that cannot be
// shortened leaves the message out.
void showNotFound(Program& program, const std::string& frameName) {
  if (auto base = frameBaseName(program, frameName)) {
    showStatus(program, "Error: " + *base + ".GIF not Found for Import.");
  }
}

void showImportProblem(Program& program, ImportProblem problem) {
  const std::string& gif = program.state.importedFrom;
  switch (problem) {
    case ImportProblem::none:
      return;
    case ImportProblem::notGif:
      showStatus(program, "Error: " + gif + " is Not a GIF file. Frame left unchanged.");
      break;
    case ImportProblem::unknownBlock:
      showStatus(program, "Error: " + gif + " has an Unknown GIF extension type. Frame left unchanged.");
      break;
    case ImportProblem::invalidData:
      showStatus(program, "Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.");
      break;
    case ImportProblem::tooLarge:
      showStatus(program, "Error: Frame is larger than 320 x 200 and cannot be imported.");
      break;
    case ImportProblem::unsafeName:
      showStatus(program, "Error: Frame name cannot be used as a file name. Nothing imported.");
      break;
    case ImportProblem::failed:
      showStatus(program, "Error: " + program.catalogue.entry[program.state.curPed].pixFile +
                              " could not be rewritten. File left unchanged.");
      break;
  }
  program.pc.beep();
}

// The viewer leaves ioError set when the PIX file could not be opened or
// read: the screen does not hold the frame, so nothing is exported from it
// (an earlier export of the frame is not overwritten with a blank).
bool pixFileWasRead(const Program& program) { return program.state.ioError == 0; }

void exportSelected(Program& program) {
  loadDacPalette(program);
  showFrame(program);
  if (!pixFileWasRead(program)) {
    redrawAll(program);
    showStatus(program, "Error: " + program.catalogue.entry[program.state.curPed].pixFile +
                            " could not be read. Nothing exported.");
    return;
  }
  const ExportOutcome outcome = exportFrame(program);
  redrawAll(program);
  const std::string file = program.state.exportName + ".BMP";
  switch (outcome) {
    case ExportOutcome::written:
      showStatus(program, "Exported To: " + file);
      break;
    case ExportOutcome::unsafeName:
      showStatus(program, "Error: Frame name cannot be used as a file name. Nothing exported.");
      break;
    case ExportOutcome::failed:
      showStatus(program, "Error: Export to " + file + " failed.");
      break;
  }
}

void exportAll(Program& program) {
  EditorState& s = program.state;
  loadDacPalette(program);
  const int n = program.frames.nFrames[s.curPed];
  int failures = 0;
  for (s.curFrame = 1; s.curFrame <= n; ++s.curFrame) {
    showFrame(program);
    program.pc.present();
    if (!pixFileWasRead(program) || exportFrame(program) != ExportOutcome::written) ++failures;
  }
  s.curFrame = 1;
  redrawAll(program);
  const std::string& name = program.catalogue.entry[s.curPed].displayName;
  if (failures == 0) {
    showStatus(program, "All " + name + " files exported.");
  } else {
    showStatus(program, "Error: " + std::to_string(failures) + " of the " + name + " files could not be exported.");
  }
}

void importSelected(Program& program) {
  EditorState& s = program.state;
  loadDacPalette(program);
  const ImportProblem problem = importFrame(program);
  redrawAll(program);
  if (s.gifFound == 0) showNotFound(program, program.selectedFrameName());
  if (s.ioError == 0 && problem == ImportProblem::none) showStatus(program, "Imported From " + s.importedFrom);
  if (s.sizeDiffers == 1) {
    if (auto base = frameBaseName(program, program.selectedFrameName())) {
      showStatus(program, "Error: " + *base + " Differed in size from the original PIX file");
    }
    program.pc.beep();
  }
  showImportProblem(program, problem);
}

void importAll(Program& program) {
  EditorState& s = program.state;
  const int n = program.frames.nFrames[s.curPed];
  const std::string& name = program.catalogue.entry[s.curPed].displayName;
  if (n == 0) {
    // No frames, so nothing to import and no frame to name.
    showStatus(program, "Error: No frames of " + name + " to import.");
    program.pc.beep();
    return;
  }
  loadDacPalette(program);
  ImportProblem last = ImportProblem::none;
  int problems = 0;
  for (s.curFrame = 1; s.curFrame <= n; ++s.curFrame) {
    program.pc.present();
    const ImportProblem problem = importFrame(program);
    if (problem != ImportProblem::none) {
      last = problem;
      ++problems;
    } else if (s.gifFound == 1 && s.ioError != 0) {
      // The GIF was there but the import did not complete (the PIX file
      // could not be found or a file step failed), as I reports it.
      ++problems;
    }
  }
  s.curFrame = 1;
  redrawAll(program);
  if (s.gifFound == 0) {
    showNotFound(program, program.frames.frameName[s.curPed][n]);
  } else if (problems == 0) {
    showStatus(program, "Imported From all " + name + " Files.");
  } else if (last != ImportProblem::none) {
    showImportProblem(program, last);
  } else {
    showStatus(program, "Error: " + std::to_string(problems) + " of the " + name + " frames could not be imported.");
    program.pc.beep();
  }
}

void restore(Program& program) {
  const std::string& file = program.catalogue.entry[program.state.curPed].pixFile;
  switch (restoreBackup(program)) {
    case RestoreOutcome::restored:
      showStatus(program, file + " Restored from backup.");
      break;
    case RestoreOutcome::noBackup:
      showStatus(program, "Error: No backup of " + file + " found. Nothing restored.");
      break;
    case RestoreOutcome::failed:
      showStatus(program, "Error: " + file + " could not be restored from backup.");
      break;
  }
}

}  // namespace

void mainLoop(Program& program) {
  EditorState& s = program.state;
  const FrameIndex& f = program.frames;
  for (;;) {
    const std::string k = upperKey(program.pc.waitKey());
    if (k.size() == 2 && k[0] == '\0') {
      switch (k[1]) {
        case key::left:
          if (s.activeWindow == 2) {
            s.activeWindow = 1;
            drawFrameList(program);
            drawPedList(program);
          }
          break;
        case key::right:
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
      continue;
    }
    if (k.size() != 1) continue;
    switch (k[0]) {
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
        if (s.cdFlag.empty()) {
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
}

}  // namespace amble
