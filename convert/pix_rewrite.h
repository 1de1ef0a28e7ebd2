// One rewrite of a PIX file on its model: the file looked at and read once
// (a regular file, ours to change, held against other copies of the
// program), its frames as the model holds them, the backup made from the
// bytes read, frames given new pixels, and the new file written beside it
// and moved into place in one step. Works on the files and the path alone;
// the screen's import series and the command line's import both use it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/import_decision.h"
#include "dos/files.h"
#include "peds/pix_model.h"
#include "peds/catalogue_rows.h"

namespace amble {

// Whether the PIX file at `pix` can take an import at all: none, or
// pixNotRegular, pixMissing, pixUnreadable or readOnly (the first problems
// PixRewrite::open finds, in its order). Touches nothing.
ImportProblem pixImportProblem(FileSystem& files, const std::string& pix);

class PixRewrite {
 public:
  PixRewrite(FileSystem& files, std::string pix);

  // Looks at the file, reads it and holds it: none, or pixNotRegular,
  // pixMissing, pixUnreadable, readOnly, busy, lockUnusable (lockProblem()
  // says why), backupIsLink, backupNotRegular or failed (the file not read
  // whole). Only the first call looks; nothing is written.
  ImportProblem open();
  LockProblem lockProblem() const { return hold_.problem; }
  // The file as read (empty until open() gave none).
  const PixModel& model() const { return model_; }

  // The PIX file as it was before the first import, from the bytes read, in
  // the backup file, unless one is there already. Only the first call
  // writes; whether the backup is there (one whose folder could not be
  // synced is not).
  bool backUp();

  // Frame `number` with `indices` as its pixels, in the file written.
  void replace(int number, std::vector<std::uint8_t> indices);
  bool changes() const { return !replacements_.empty(); }

  // The model with every replacement written beside the PIX file, made
  // durable and moved over it only when complete; it keeps the old file's
  // permissions, and a link stays a link to it. A frame the layout cannot
  // take this way is left as it stands. Whether the new file is in place.
  bool write();
  // The same for a model edited otherwise (frames resized, origins moved).
  bool write(const PixModel& edited);
  // The new file is in place, but its folder could not be synced.
  bool unsynced() const { return unsynced_; }

 private:
  FileSystem& files_;
  std::string pix_;
  bool looked_ = false;
  ImportProblem problem_ = ImportProblem::none;
  LockAttempt hold_;
  std::vector<std::uint8_t> original_;
  PixModel model_;
  std::optional<bool> backedUp_;
  bool unsynced_ = false;
  std::map<int, std::vector<std::uint8_t>> replacements_;
};

}  // namespace amble
