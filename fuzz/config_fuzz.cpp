// Start-up with arbitrary bytes as PED_INFO.CFG, under each command tail the
// program knows (none, -DIR, -CD, both), with a keyboard that types the game
// and CD directories. Besides what the sanitizers catch: start-up ends in
// the main screen's state or the exit screen, leaves no file open and no
// test file behind, keeps the FrameIndex within its tables, and a
// configuration it writes reads back as the directory it took.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/rig.h"
#include "app/shell.h"
#include "dos/files.h"
#include "peds/program.h"
#include "machine/pc.h"
#include "tools/fixtures/pix_builder.h"

namespace {

using namespace amble;

const std::vector<std::uint8_t>& pedFile() {
  static const std::vector<std::uint8_t> pix = fixtures::pixFile(fixtures::walkingFigure("ZIM", 2, 8, 10, 0));
  return pix;
}

void startOnce(const std::uint8_t* data, std::size_t size, const std::string& tail) {
  testing::MemoryRig rig;
  MemoryFileSystem& disk = rig.disk;
  Program& program = rig.program;
  disk.setFile("PED_INFO.CFG", std::vector<std::uint8_t>(data, data + size));
  disk.setFile("C:\\CARMA\\DATA\\PIXELMAP\\ZIM.PIX", pedFile());
  disk.setFile("D:\\DATA\\PIXELMAP\\ZIM.PIX", pedFile());
  rig.frontend.type("C:\\CARMA\r D:\\\r");
  program.commandTail = tail;
  bool ended = false;
  try {
    startUp(program);
  } catch (const ProgramEnd&) {
    ended = true;
  } catch (const KeysExhausted&) {
    std::abort();  // start-up never asks for more than the two directories
  }
  const EditorState& s = program.state;
  if (disk.openCount() != 0) std::abort();
  if (disk.has("C:\\CARMA\\DATA\\PIXELMAP\\AMBLKIT.TMP")) std::abort();
  for (int e = 1; e <= kPeds; ++e) {
    const int n = program.frames.nFrames[static_cast<std::size_t>(e)];
    if (n < 0 || n > kMaxFrames) std::abort();
    if (program.frames.pedExists[static_cast<std::size_t>(e)] > 1) std::abort();
  }
  if (s.pixDir.size() > 200 || s.cdFlag.size() > 126) std::abort();
  if (!ended && s.needSetup == 1) {
    // The set-up wrote the configuration: it must give the same directory.
    DosFile config = program.file();
    config.openRead(kConfigFile);
    std::string dir;
    readRecord(program, config, 1, dir);
    config.close();
    if (dir != s.pixDir) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* tail : {"", "-dir", "-cd", "-DIR -CD"}) startOnce(data, size, tail);
  return 0;
}
