#include "convert/file_copy.h"

namespace amble {

bool copyFile(Program&, std::string_view, std::string_view, int) { return false; }
RestoreOutcome restoreBackup(Program&) { return RestoreOutcome::noBackup; }
void backupBeforeImport(Program&, int) {}

}  // namespace amble
