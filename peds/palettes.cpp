#include "peds/palettes.h"

namespace amble {

std::string palettePath(const Program& program) {
  return program.state.gameDir + "data\\reg\\palettes\\drrender.pal";
}
void loadDacPalette(Program& program) { program.pc.setGraphicsMode(); }
void buildBmpPalette(Program&) {}

}  // namespace amble
