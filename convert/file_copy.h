#pragma once

#include <string>
#include <string_view>

#include "peds/program.h"

namespace amble {

// Copies source to destination in 10,000-byte blocks. With overwrite 0 an
// existing destination is left alone. The copy is written beside the
// destination (copyTempPath) and moved over it only once it is complete, so
// the destination is always either its old bytes or the whole copy; a source
// that cannot be opened and a destination that cannot be written leave it as
// it was. ioError: 0 on return when the destination existed and every later
// step worked, -1 when it did not exist before the call or a step failed.
enum class CopyOutcome {
  copied,    // this call put a complete copy in place
  kept,      // the destination exists and overwrite is 0: left as it was
  noSource,  // the source could not be opened: nothing was touched
  failed,    // a step failed: the destination is as it was
};
CopyOutcome copyFile(Program& program, std::string_view source, std::string_view destination, int overwrite);

// The name the copy is written under before it replaces `destination`: the
// same directory, extension ".CPY" (or ".CPY" appended when the name has no
// three-letter extension, or already ends in ".CPY").
std::string copyTempPath(std::string_view destination);

enum class RestoreOutcome { restored, noBackup, failed };

// Copies the selected entry's backup file over its PIX file. Without a backup
// file the PIX file is not touched (noBackup). The FrameIndex is not scanned
// again.
RestoreOutcome restoreBackup(Program& program);

// Keeps the PIX file as it was before the first import in the backup file
// (made only when none exists) and makes a fresh working copy for the import
// to read. The PIX file itself stays in place: the import writes the new file
// beside it and moves it over the old one when complete. True when the backup
// file exists and the working copy is a complete fresh copy; the import must
// not go on otherwise.
bool backupBeforeImport(Program& program, int entry);

}  // namespace amble
