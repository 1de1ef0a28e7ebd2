#pragma once

#include <string_view>

#include "peds/program.h"

namespace amble {

// Copies source to destination in 10,000-byte blocks. With overwrite 0 an
// existing destination is left alone. True when the destination now holds
// the complete copy (callers may ignore it; ioError follows its own rule).
bool copyFile(Program& program, std::string_view source, std::string_view destination, int overwrite);

enum class RestoreOutcome { restored, noBackup, failed };

// Copies the selected entry's backup file over its PIX file.
RestoreOutcome restoreBackup(Program& program);

// Keeps the PIX file as it was before the first import in the backup file
// and makes a fresh working copy for the import to read.
void backupBeforeImport(Program& program, int entry);

}  // namespace amble
