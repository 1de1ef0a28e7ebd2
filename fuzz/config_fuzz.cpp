// Start-up with arbitrary bytes as PED_INFO.CFG, under each command tail the
// program knows (none, -DIR, -CD, both), with a keyboard that types the game
// and CD directories. Besides what the sanitizers catch: start-up ends in
// the main screen's state or the exit screen, leaves no file open and no
// test file behind, keeps the FrameIndex within its tables, and a
// configuration it writes reads back as the directory it took.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "testkit/test_files.h"
#include "app/shell.h"
#include "dos/files.h"
#include "peds/program.h"
#include "machine/pc.h"
#include "tools/fixtures/pix_builder.h"

namespace {

using namespace amble;

class TypedKeys : public Frontend {
 public:
  explicit TypedKeys(const std::string& text) {
    for (char c : text) keys_.push_back(std::string(1, c));
  }
  std::string nextKey(const Pc&, bool wait) override {
    if (keys_.empty()) {
      if (wait) throw KeysExhausted{};
      return "";
    }
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void present(const Pc&) override {}
  void bell() override {}

 private:
  std::deque<std::string> keys_;
};

const std::vector<std::uint8_t>& pedFile() {
  static const std::vector<std::uint8_t> pix = fixtures::pixFile(fixtures::walkingFigure("ZIM", 2, 8, 10, 0));
  return pix;
}

void startOnce(const std::uint8_t* data, std::size_t size, const std::string& tail) {
  MemoryFileSystem disk;
  disk.setFile("PED_INFO.CFG", std::vector<std::uint8_t>(data, data + size));
  disk.setFile("C:\\CARMA\\DATA\\PIXELMAP\\ZIM.PIX", pedFile());
  disk.setFile("D:\\DATA\\PIXELMAP\\ZIM.PIX", pedFile());
  TypedKeys keys("C:\\CARMA\r D:\\\r");
  Pc pc(&keys);
  Program program(pc, disk);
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
