// The command line's own verbs: list, frames, export, import, restore,
// palette, origin and help, one file each.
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
VerbRule originVerb();

}  // namespace cli
}  // namespace amble
