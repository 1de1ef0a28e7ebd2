// The command line's own verbs: list, frames, export, import, restore,
// palette and help, one file each.
#pragma once

#include <vector>

#include "app/cli.h"
#include "app/cli_session.h"

namespace amble {

std::vector<VerbRule> standardVerbs();

namespace cli {

VerbRule listVerb();
VerbRule framesVerb();
VerbRule exportVerb();
VerbRule importVerb();
VerbRule restoreVerb();
VerbRule paletteVerb();

}  // namespace cli
}  // namespace amble
