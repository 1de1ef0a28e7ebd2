#pragma once

#include <string>
#include <string_view>

#include "dos/files.h"

namespace amble {

// Copies source to destination in 10,000-byte blocks. With overwrite 0 an
// existing destination is left alone. The copy is written beside the
// destination and moved over it only once it is complete, so the destination
// is always either its old bytes or the whole copy; a source that cannot be
// opened and a destination that cannot be written (a read-only file, or no
// file at all but a folder, pipe or device) leave it as it was. A replaced
// destination keeps its permissions; a link is followed and the file it
// leads to replaced. `ioError`: 0 on return when the destination existed
// and every later step worked, -1 when it did not exist before the call or
// a step failed. Takes no hold on the destination: callers that need one
// take it.
enum class CopyOutcome {
  copied,    // this call put a complete copy in place
  kept,      // the destination exists and overwrite is 0: left as it was
  noSource,  // the source could not be opened: nothing was touched
  failed,    // a step failed: the destination is as it was
  unsynced,  // the copy is in place, but its folder could not be synced
};
CopyOutcome copyFile(FileSystem& files, int& ioError, std::string_view source, std::string_view destination,
                     int overwrite);

enum class RestoreOutcome {
  restored,
  noBackup,          // no backup file: the PIX file is not touched
  backupNotRegular,  // the backup's name holds a folder, pipe or device
  pixNotRegular,     // so does the PIX file's
  readOnly,          // the PIX file is read-only and stays as it is
  busy,              // another copy of the program holds the PIX file
  lockUnusable,      // the PIX file's lock file cannot serve (a link, a folder...)
  failed,            // the copy could not be made; the PIX file is as it was
  unsynced,          // the PIX file is restored, but its folder could not be synced
};


// Copies the backup file of the PIX file at `pix` over it, holding the PIX
// file against other copies of the program meanwhile; `ioError` as copyFile
// leaves it (0 before the copy). For lockUnusable, `lockProblem` (when
// given) says why.
RestoreOutcome restoreFile(FileSystem& files, int& ioError, const std::string& pix,
                           LockProblem* lockProblem = nullptr);

}  // namespace amble
