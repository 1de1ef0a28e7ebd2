#include "peds/catalogue_rows.h"
#include "peds/program.h"

namespace amble {

void loadCatalogue(Program& program) {
  for (int k = 1; k <= kPeds; ++k) {
    const CatalogueRow row = catalogueRow(k);
    program.catalogue.entry[k] = CatalogueEntry{row.displayName, row.pixFile};
  }
}

const std::string& Program::selectedFrameName() const {
  static const std::string none;
  const int ped = state.curPed;
  const int frame = state.curFrame;
  if (ped < 1 || ped > kPeds || frame < 0 || frame > kMaxFrames) return none;
  return frames.frameName[ped][frame];
}

std::string pixPath(const Program& program, int entry) {
  return program.state.pixDir + program.catalogue.entry[entry].pixFile;
}

std::optional<std::string> frameBaseName(Program& program, std::string_view name) {
  if (name.size() < 4) {
    program.state.ioError = -1;
    return std::nullopt;
  }
  return std::string(name.substr(0, name.size() - 4));
}

}  // namespace amble
