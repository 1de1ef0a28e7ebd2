// The command line's own verbs: list, frames, export, import, restore,
// palette and help.
#pragma once

#include <vector>

#include "app/cli.h"

namespace amble {

std::vector<VerbSpec> standardVerbs();

}  // namespace amble
