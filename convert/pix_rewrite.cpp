#include "convert/pix_rewrite.h"

#include <utility>

namespace amble {

namespace {

// The largest PIX file an import reads; a larger one is left as it is.
constexpr std::int64_t kMaxPixBytes = 64 * 1024 * 1024;

// pixImportProblem, with `in` left open on the file when it opened.
ImportProblem unfitness(FileSystem& files, const std::string& pix, DosFile& in) {
  const FileInfo info = files.inspect(pix);
  if (info.kind == FileKind::other) return ImportProblem::pixNotRegular;
  // The existence test of the program: the file opens for reading.
  if (!in.openRead(pix)) {
    return info.kind == FileKind::regular ? ImportProblem::pixUnreadable : ImportProblem::pixMissing;
  }
  if (!info.writable) return ImportProblem::readOnly;
  return ImportProblem::none;
}

}  // namespace

ImportProblem pixImportProblem(FileSystem& files, const std::string& pix) {
  int error = 0;
  DosFile in(files, error);
  return unfitness(files, pix, in);
}

PixRewrite::PixRewrite(FileSystem& files, std::string pix) : files_(files), pix_(std::move(pix)) {}

ImportProblem PixRewrite::open() {
  if (looked_) return problem_;
  looked_ = true;
  int error = 0;
  DosFile in(files_, error);
  if (const ImportProblem unfit = unfitness(files_, pix_, in); unfit != ImportProblem::none) return problem_ = unfit;
  hold_ = files_.lock(pix_);
  if (hold_.outcome == LockOutcome::busy) return problem_ = ImportProblem::busy;
  if (hold_.outcome == LockOutcome::failed) return problem_ = ImportProblem::lockUnusable;
  // The backup is made at its own name, in the game's folder: a link there
  // could lead anywhere, and is not written through.
  const FileInfo backup = files_.inspect(siblingPath(pix_, ".BAK"));
  if (backup.link) return problem_ = ImportProblem::backupIsLink;
  if (backup.kind == FileKind::other) return problem_ = ImportProblem::backupNotRegular;
  // Read under the hold: the bytes are those the new file replaces.
  const std::int64_t length = in.length();
  if (error != 0 || length < 0 || length > kMaxPixBytes) return problem_ = ImportProblem::failed;
  original_ = in.readRest(static_cast<std::size_t>(length));
  in.close();
  if (error != 0 || original_.size() != static_cast<std::size_t>(length)) return problem_ = ImportProblem::failed;
  model_ = readPixModel(original_);
  return problem_ = ImportProblem::none;
}

bool PixRewrite::backUp() {
  if (backedUp_) return *backedUp_;
  const std::string backup = siblingPath(pix_, ".BAK");
  int error = 0;
  if (fileExists(files_, error, backup)) return *(backedUp_ = true);
  // A backup made meanwhile is kept. One whose folder could not be synced
  // counts as not made: the file it is the only copy of is not rewritten.
  switch (writeNewFile(files_, backup, original_, Links::follow, false)) {
    case Commit::done:
    case Commit::targetExists:
      return *(backedUp_ = true);
    case Commit::unsynced:
    case Commit::failed:
      break;
  }
  return *(backedUp_ = false);
}

void PixRewrite::replace(int number, std::vector<std::uint8_t> indices) { replacements_[number] = std::move(indices); }

bool PixRewrite::write() {
  PixModel model = model_;
  for (const auto& [number, indices] : replacements_) {
    // Each edit on a copy: a refused one leaves the model as it was.
    PixEdit edit = replacePixels(model, number, indices);
    if (edit.model) model = std::move(*edit.model);
  }
  return write(model);
}

bool PixRewrite::write(const PixModel& edited) {
  switch (writeNewFile(files_, pix_, writePixModel(edited), Links::follow)) {
    case Commit::done:
      return true;
    case Commit::unsynced:
      unsynced_ = true;
      return true;
    case Commit::targetExists:
    case Commit::failed:
      break;
  }
  return false;
}

}  // namespace amble
