#include <algorithm>

#include "app/configuration.h"
#include "app/shell.h"
#include "convert/file_copy.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "ui/panels.h"

namespace amble {

namespace {

bool tailHas(const Program& program, std::string_view word) {
  return upperCase(program.commandTail).find(word) != std::string::npos;
}

// The scan, with the line that asks the user to wait while it runs.
void scanWithNotice(Program& program) {
  program.pc.printText("Initializing, Please Wait...", true);
  program.pc.present();
  scanPixFiles(program);
}

// The PIX files copied from the CD into the game folder, and scanned again.
void copyFromCd(Program& program) {
  EditorState& s = program.state;
  program.pc.printText("Copying files from CD (First time load only)...", true);
  program.pc.present();
  s.ioError = 0;
  const std::string from = s.cdDir + std::string(kPixSubdir);
  for (int i = 1; i <= kPeds; ++i) {
    // Not over a file that another copy of the program is rewriting.
    const LockAttempt hold = program.files.lock(pixPath(program, i));
    if (hold.outcome == LockOutcome::busy) continue;
    copyFile(program.files, s.ioError, from + program.catalogue.entry[i].pixFile, pixPath(program, i), 1);
  }
  scanWithNotice(program);
}

}  // namespace

void setUpDialogue(Program& program) {
  Pc& pc = program.pc;
  EditorState& s = program.state;
  pc.printText("Enter the path where Carmageddon can be found (eg: C:\\GAMES\\CARMA\\)", true);
  // A path that does not fit record 1 could not be remembered: it is
  // refused and asked for again.
  for (;;) {
    s.pixDir = pc.inputLine(">");
    s.gameDir = s.pixDir;
    if (s.pixDir.empty() || s.pixDir.back() != '\\') s.pixDir += "\\";
    s.pixDir += kPixSubdir;
    if (s.pixDir.size() <= kMaxGameFolder + 1 + kPixSubdir.size()) break;
    pc.printText("That path is too long (" + std::to_string(kMaxGameFolder) +
                     " characters at most). Please enter a shorter one.",
                 true);
  }
  s.ioError = 0;
  if (tailHas(program, "-CD")) {
    pc.printText("CD Version...", true);
    s.cdFlag = "CD";
    pc.printText("Insert the Carmageddon CD and enter the path of your CD-ROM Drive (eg: D:\\)", true);
    s.cdDir = pc.inputLine(">");
  } else {
    s.cdFlag.clear();
    const std::string probe = s.pixDir + "AMBLKIT.TMP";
    DosFile test = program.file();
    test.openReadWrite(probe);
    test.close();
    program.remove(probe);
  }
  if (s.ioError != 0) {
    pc.printText("Carmageddon Not Found At " + s.gameDir +
                      "\rIf you are certain that this is your Carmageddon Directory then please read the"
                      "\rAMBLKIT.TXT file for more information.",
                  true);
    s.fatalMessage = "Carmageddon Not Found at directory";
    exitScreen(program, 1);
  }
  if (!writeConfiguration(program, Configuration{s.pixDir, tailHas(program, "-CD") ? "CD" : ""})) {
    // The run goes on with the typed path; the exit screen says why the
    // next start will ask again.
    s.fatalMessage = kConfigNotWritten;
  }
}

void startUp(Program& program) {
  EditorState& s = program.state;

  // 1-2. The failure convention is the ioError flag throughout; starting values.
  s.appTitle = "Amblecraft, by Norvell";
  s.appVersion = "v0.03";
  s.fatalMessage = "None";
  s.listTop = 0;
  s.curPed = 1;
  s.curFrame = 1;
  s.activeWindow = 1;

  // 3. The configuration: record 1 the PIX directory, record 2 the CD marker.
  if (const std::optional<Configuration> config = readConfiguration(program.files, ConfigAccess::createWhenMissing)) {
    s.pixDir = config->pixDir;
    s.cdFlag = config->cdFlag;
  }
  if (s.pixDir.empty()) s.needSetup = 1;

  // 4-6.
  if (tailHas(program, "-DIR")) s.needSetup = 1;
  loadCatalogue(program);
  if (s.needSetup == 0) scanWithNotice(program);

  // 7. The set-up dialogue.
  if (s.needSetup == 1) {
    setUpDialogue(program);
    scanWithNotice(program);
  }

  // 8. The game directory is the PIX directory without "DATA\PIXELMAP\".
  if (s.pixDir.size() >= kPixSubdir.size()) {
    s.gameDir = s.pixDir.substr(0, s.pixDir.size() - kPixSubdir.size());
  } else {
    s.ioError = -1;
  }

  // 9. First start of a CD installation: copy the PIX files from the CD.
  if (s.cdFlag == "CD" && s.needSetup == 1) copyFromCd(program);
}

std::string startUpTrouble(Program& program, bool paletteRead) {
  // A palette that is no file leaves the colours black: said first.
  if (!paletteRead && program.files.inspect(palettePath(program)).kind == FileKind::other) {
    return "Error: drrender.pal is not a regular file.";
  }
  // PIX files that are there but could not be scanned show as missing.
  std::string first;
  int more = 0;
  for (int e = 1; e <= kPeds; ++e) {
    if (program.frames.pedExists[e] == 1) continue;
    const FileKind kind = program.files.inspect(pixPath(program, e)).kind;
    if (kind == FileKind::missing) continue;
    if (!first.empty()) {
      ++more;
      continue;
    }
    first = program.catalogue.entry[e].pixFile +
            (kind == FileKind::other ? " is not a regular file" : " could not be read");
  }
  if (first.empty()) return "";
  if (more > 0) first += " (and " + std::to_string(more) + " more PIX file" + (more > 1 ? "s" : "") + ")";
  return "Error: " + first + ".";
}

void showMainScreen(Program& program) {
  // 10-12. The main screen, the colour table, the lists.
  drawBackground(program);
  const bool paletteRead = buildBmpPalette(program);
  drawPedList(program);
  drawFrameList(program);
  if (const std::string trouble = startUpTrouble(program, paletteRead); !trouble.empty()) {
    showStatus(program, trouble);
  }
}

void runProgram(Program& program) {
  startUp(program);
  showMainScreen(program);
  // 13. The key loop.
  mainLoop(program);
}

}  // namespace amble
