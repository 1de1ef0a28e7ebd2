/*
 * Copies the fixed rows into the program's catalogue under the same numbers, from 1, and answers
 * questions about names and paths from the program's data.
 */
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

const std::string& frameNameAt(const Program& program, int ped, int frame) {
  // The function returns a reference, so the empty name given for a ped or frame out of range must
  // outlive the call.
  static const std::string none;
  if (ped < 1 || ped > kPeds || frame < 0 || frame > kMaxFrames) return none;
  return program.frames.frameName[ped][frame];
}

const std::string& Program::selectedFrameName() const { return frameNameAt(*this, state.curPed, state.curFrame); }

std::string pixPath(const Program& program, int entry) {
  return program.state.pixDir + program.catalogue.entry[entry].pixFile;
}

}  // namespace amble
