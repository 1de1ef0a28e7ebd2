#include <algorithm>

#include "app/shell.h"
#include "convert/file_copy.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "ui/panels.h"

namespace amble {

namespace {

constexpr std::uint32_t kRecordSize = 128;
constexpr std::size_t kMaxRecordText = 126;
const std::string kPixSubdir = "DATA\\PIXELMAP\\";

bool tailHas(const Program& program, std::string_view word) {
  return upperCase(program.commandTail).find(word) != std::string::npos;
}

// The scan, with the line that asks the user to wait while it runs.
void scanWithNotice(Program& program) {
  program.pc.printText("Initializing, Please Wait...", true);
  program.pc.present();
  scanPixFiles(program);
}

}  // namespace

void readRecord(Program& program, DosFile& file, int record, std::string& text) {
  const std::uint32_t start = static_cast<std::uint32_t>(record - 1) * kRecordSize;
  // A record wholly beyond the end of the file reads as the empty text.
  if (file.isOpen() && static_cast<std::int64_t>(start) >= file.length()) {
    text.clear();
    return;
  }
  std::uint8_t word[2];
  file.read(word, 2, start + 1);
  if (!file.isOpen()) return;
  const std::size_t length = word[0] | (word[1] << 8);
  if (length > kMaxRecordText) {
    program.state.ioError = -1;
    return;
  }
  std::string value(length, '\0');
  // Characters beyond the end of the file read as NUL bytes.
  file.read(reinterpret_cast<std::uint8_t*>(value.data()), length);
  text = value;
}

void writeRecord(Program& program, DosFile& file, int record, const std::string& text) {
  if (text.size() > kMaxRecordText) {
    program.state.ioError = -1;
    return;
  }
  const std::uint32_t start = static_cast<std::uint32_t>(record - 1) * kRecordSize;
  std::string bytes;
  bytes += static_cast<char>(text.size() & 0xFF);
  bytes += static_cast<char>(text.size() >> 8);
  bytes += text;
  file.write(bytes, start + 1);
}

void startUp(Program& program) {
  Pc& pc = program.pc;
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
  {
    DosFile config = program.file();
    config.openReadWrite(kConfigFile);
    readRecord(program, config, 1, s.pixDir);
    if (s.pixDir.empty()) s.needSetup = 1;
    readRecord(program, config, 2, s.cdFlag);
    config.close();
  }

  // 4-6.
  if (tailHas(program, "-DIR")) s.needSetup = 1;
  loadCatalogue(program);
  if (s.needSetup == 0) scanWithNotice(program);

  // 7. The set-up dialogue.
  if (s.needSetup == 1) {
    pc.printText("Enter the path where Carmageddon can be found (eg: C:\\GAMES\\CARMA\\)", true);
    s.pixDir = pc.inputLine(">");
    s.gameDir = s.pixDir;
    if (s.pixDir.empty() || s.pixDir.back() != '\\') s.pixDir += "\\";
    s.pixDir += kPixSubdir;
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
      exitScreen(program);
    }
    {
      DosFile config = program.file();
      config.openReadWrite(kConfigFile);
      writeRecord(program, config, 1, s.pixDir);
      writeRecord(program, config, 2, tailHas(program, "-CD") ? "CD" : "");
      config.close();
    }
    scanWithNotice(program);
  }

  // 8. The game directory is the PIX directory without "DATA\PIXELMAP\".
  if (s.pixDir.size() >= kPixSubdir.size()) {
    s.gameDir = s.pixDir.substr(0, s.pixDir.size() - kPixSubdir.size());
  } else {
    s.ioError = -1;
  }

  // 9. First start of a CD installation: copy the PIX files from the CD.
  if (s.cdFlag == "CD" && s.needSetup == 1) {
    pc.printText("Copying files from CD (First time load only)...", true);
    pc.present();
    s.ioError = 0;
    for (int i = 1; i <= kPeds; ++i) {
      copyFile(program, s.cdDir + kPixSubdir + program.catalogue.entry[i].pixFile, pixPath(program, i), 1);
    }
    scanWithNotice(program);
  }
}

void runProgram(Program& program) {
  startUp(program);
  // 10-13. The main screen, the colour table, the lists, the key loop.
  drawBackground(program);
  buildBmpPalette(program);
  drawPedList(program);
  drawFrameList(program);
  mainLoop(program);
}

}  // namespace amble
