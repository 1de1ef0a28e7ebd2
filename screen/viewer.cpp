#include "screen/viewer.h"

namespace amble {

void showFrame(Program&) {}

}  // namespace amble
