#include "peds/palettes.h"

#include "peds/palette_table.h"
#include "peds/program.h"

#include <cstdint>
#include <span>
#include <vector>

namespace amble {

namespace {

// The first 65 bytes of the file come before the colours.
constexpr std::size_t kSkipped = kPaletteSkipped;
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kColours = 256;

// Hands every byte from position 66 on to `use(index, byte, last)`, index
// counting from 0, followed by the one extra 0 that a byte-at-a-time reader
// gets when it reads past the end (`last` set for that one). The file is
// read in large pieces; the bytes seen are those of single-byte reads.
// False when the file cannot be opened (nothing is handed on).
template <typename Use>
bool readColourBytes(FileSystem& files, int& ioError, std::string_view path, Use use) {
  DosFile file(files, ioError);
  if (!file.openRead(path)) return false;
  std::vector<std::uint8_t> buffer(kChunk);
  file.read(buffer.data(), kSkipped);
  std::size_t index = 0;
  for (;;) {
    const std::size_t got = file.atEnd() ? 0 : file.read(buffer.data(), buffer.size());
    for (std::size_t i = 0; i < got; ++i) use(index++, buffer[i], false);
    if (got < buffer.size()) break;
  }
  use(index, std::uint8_t{0}, true);
  file.close();
  return true;
}

}  // namespace

std::string palettePath(std::string_view gameDir) {
  return std::string(gameDir) + "data\\reg\\palettes\\drrender.pal";
}

std::string palettePath(const Program& program) { return palettePath(program.state.gameDir); }

std::vector<std::uint8_t> dacPaletteValues(FileSystem& files, int& ioError, std::string_view path) {
  std::vector<std::uint8_t> values;
  // Red, green and blue of each group go to the DAC data port in file order;
  // the DAC's index advances by itself. Only the first 256 groups are
  // loaded: the game's file goes on with an end chunk after its colours,
  // whose zeros would otherwise land on entries 0 and 1. The extra 0 of the
  // read past the end is still written when it starts a group; a single
  // component changes no entry.
  readColourBytes(files, ioError, path, [&](std::size_t index, std::uint8_t byte, bool last) {
    const std::size_t k = index % 4 + 1;
    const std::size_t group = index / 4;
    if (k == 4) return;
    if (group < kColours || (last && k == 1)) values.push_back(static_cast<std::uint8_t>(byte / 4));
  });
  return values;
}

std::optional<std::vector<std::uint8_t>> readBmpPalette(FileSystem& files, int& ioError, std::string_view path) {
  std::vector<std::uint8_t> table;
  BmpTableBuilder build(table);
  if (!readColourBytes(files, ioError, path, [&](std::size_t index, std::uint8_t byte, bool last) {
        build(index, byte, last);
      })) {
    return std::nullopt;
  }
  return table;
}

bool buildBmpPalette(Program& program) {
  std::optional<std::vector<std::uint8_t>> table = readBmpPalette(program.files, program.state.ioError, palettePath(program));
  if (!table) return false;
  std::vector<std::uint8_t>& kept = program.state.bmpPalette;
  kept.insert(kept.end(), table->begin(), table->end());
  return true;
}


}  // namespace amble
