#include "convert/gif_import.h"

namespace amble {

ImportProblem importFrame(Program& program) {
  program.state.gifFound = 0;
  return ImportProblem::none;
}

}  // namespace amble
