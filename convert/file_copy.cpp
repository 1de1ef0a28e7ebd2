#include "convert/file_copy.h"

#include <array>
#include <cstdint>

#include "peds/catalogue_rows.h"

namespace amble {

namespace {

constexpr std::uint32_t kBlock = 10000;

// The steps of copyFile, each failure recorded in `error` (the destination's
// existence test too, when it finds none).
CopyOutcome copyFileSteps(FileSystem& files, int& error, bool& existed, std::string_view source,
                          std::string_view destination, int overwrite) {

  // 1. The source, read only (it may lie on a CD); its length is taken once.
  DosFile in(files, error);
  if (!in.openRead(source)) {
    // Nothing to copy from: the destination stays exactly as it was.
    return CopyOutcome::noSource;
  }
  const std::int64_t measured = in.length();
  if (error != 0 || measured < 0 || measured > 0xFFFFFFFFll) {
    in.close();
    return CopyOutcome::failed;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(measured);

  // 2-3. The existence test of the destination.
  existed = fileExists(files, error, destination);

  // 4. An existing destination is kept when overwrite is 0.
  if (existed && overwrite == 0) {
    in.close();
    return CopyOutcome::kept;
  }

  // 5-6. The copy is written beside the destination and takes its place
  // only once complete. A destination that may not be replaced (a read-only
  // file, or something that is not a file) keeps what it is.
  DosFile out(files, error);
  if (!out.openNew(destination, Links::follow)) {
    in.close();
    return CopyOutcome::failed;
  }

  // 7. L div 10000 full blocks, then one last block of L mod 10000 bytes
  // (empty when L is a multiple of 10000). A short read means the source
  // could not be read whole: the copy is abandoned.
  std::array<std::uint8_t, kBlock> buffer{};
  bool complete = true;
  for (std::uint32_t k = 1;; ++k) {
    const bool last = static_cast<std::uint64_t>(k) * kBlock > length;
    const std::uint32_t count = last ? length - (k - 1) * kBlock : kBlock;
    const std::size_t got = in.read(buffer.data(), count);
    if (got != count) {
      complete = false;
      break;
    }
    out.write(buffer.data(), count);
    if (last) break;
  }
  in.close();

  // 8. The complete copy made durable and moved into place in one step;
  // anything less is dropped. With overwrite 0 the move never replaces a
  // file: a backup made meanwhile is kept.
  if (!complete) {
    out.close();
    return CopyOutcome::failed;
  }
  switch (out.commit(overwrite == 1)) {
    case Commit::done:
      return CopyOutcome::copied;
    case Commit::targetExists:
      existed = true;
      return CopyOutcome::kept;
    case Commit::unsynced:
      return CopyOutcome::unsynced;
    case Commit::failed:
      break;
  }
  return CopyOutcome::failed;
}

}  // namespace

CopyOutcome copyFile(FileSystem& files, int& ioError, std::string_view source, std::string_view destination,
                     int overwrite) {
  // The copy's own failures are gathered in `error`; ioError is set once, at
  // the end, from them and from whether the destination was there.
  int error = 0;
  bool existed = false;
  const CopyOutcome outcome = copyFileSteps(files, error, existed, source, destination, overwrite);
  ioError = existed && error == 0 && outcome != CopyOutcome::failed ? 0 : -1;
  return outcome;
}

RestoreOutcome restoreFile(FileSystem& files, int& ioError, const std::string& pix, LockProblem* lockProblem) {
  const std::string backup = siblingPath(pix, ".BAK");
  ioError = 0;
  if (files.inspect(backup).kind == FileKind::other) return RestoreOutcome::backupNotRegular;
  if (!fileExists(files, ioError, backup)) return RestoreOutcome::noBackup;
  const FileInfo target = files.inspect(pix);
  if (target.kind == FileKind::other) return RestoreOutcome::pixNotRegular;
  if (target.kind == FileKind::regular && !target.writable) return RestoreOutcome::readOnly;
  // Another copy of the program may be rewriting the file: not meanwhile.
  const LockAttempt hold = files.lock(pix);
  if (hold.outcome == LockOutcome::busy) return RestoreOutcome::busy;
  if (hold.outcome != LockOutcome::held) {
    if (lockProblem) *lockProblem = hold.problem;
    return RestoreOutcome::lockUnusable;
  }
  switch (copyFile(files, ioError, backup, pix, 1)) {
    case CopyOutcome::copied:
      return RestoreOutcome::restored;
    case CopyOutcome::unsynced:
      return RestoreOutcome::unsynced;
    case CopyOutcome::kept:
    case CopyOutcome::noSource:
    case CopyOutcome::failed:
      break;
  }
  return RestoreOutcome::failed;
}

}  // namespace amble
