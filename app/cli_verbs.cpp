/*
 * Gathers the rules of the standard verbs into one table, with the rule for help written in place.
 */
#include "app/cli_verbs.h"

namespace amble {

std::vector<VerbRule> standardVerbs() {
  return {cli::listVerb(),    cli::framesVerb(),  cli::exportVerb(),
          cli::importVerb(),  cli::restoreVerb(), cli::paletteVerb(), cli::originVerb(),
          {"help", "[VERB]", "the usage of the program or of one verb", {}, 0, 1, nullptr}};
}

}  // namespace amble
