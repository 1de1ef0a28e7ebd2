#include "peds/catalogue_rows.h"
#include "peds/program.h"

namespace amble {

Catalogue gameCatalogue() {
  Catalogue catalogue;
  for (int k = 1; k <= kPeds; ++k) {
    const CatalogueRow row = catalogueRow(k);
    catalogue.entry[static_cast<std::size_t>(k)] = CatalogueEntry{row.displayName, row.pixFile};
  }
  return catalogue;
}

void loadCatalogue(Program& program) { program.catalogue = gameCatalogue(); }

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
  std::optional<std::string> base = frameBaseName(name);
  if (!base) program.state.ioError = -1;
  return base;
}

}  // namespace amble
