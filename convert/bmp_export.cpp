#include "convert/bmp_export.h"

namespace amble {

ExportOutcome exportFrame(Program&) { return ExportOutcome::failed; }

}  // namespace amble
