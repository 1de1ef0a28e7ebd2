// The palette file on arbitrary bytes: loadDacPalette fills the DAC with
// 6-bit values and buildBmpPalette builds a colour table of at most 256
// entries (1,024 bytes), whole entries only, whatever the file's length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testkit/rig.h"
#include "dos/files.h"
#include "peds/palettes.h"
#include "ui/viewer.h"
#include "peds/program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  testing::MemoryRig rig;
  MemoryFileSystem& disk = rig.disk;
  Pc& pc = rig.pc;
  Program& program = rig.program;
  program.state.gameDir = "C:\\CARMA\\";
  disk.setFile(palettePath(program), std::vector<std::uint8_t>(data, data + size));
  loadDacPalette(program);
  for (const Rgb6& c : pc.dac) {
    if (c.r > 63 || c.g > 63 || c.b > 63) std::abort();
  }
  buildBmpPalette(program);
  const std::vector<std::uint8_t>& table = program.state.bmpPalette;
  if (table.size() > 1024 || table.size() % 4 != 0) std::abort();
  for (std::size_t i = 3; i < table.size(); i += 4) {
    if (table[i] != 0) std::abort();
  }
  if (disk.openCount() != 0) std::abort();
  return 0;
}
