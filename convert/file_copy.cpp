#include "convert/file_copy.h"

#include <array>
#include <cstdint>

namespace amble {

namespace {

constexpr std::uint32_t kBlock = 10000;

bool endsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

bool isNameChar(char c) { return c != '.' && c != '\\' && c != '/' && c != ':'; }

}  // namespace

std::string copyTempPath(std::string_view destination) {
  const std::size_t n = destination.size();
  const bool hasExtension = n >= 5 && destination[n - 4] == '.' && isNameChar(destination[n - 5]) &&
                            isNameChar(destination[n - 3]) && isNameChar(destination[n - 2]) &&
                            isNameChar(destination[n - 1]);
  if (hasExtension && !endsWithNoCase(destination, ".CPY")) return siblingPath(destination, ".CPY");
  return std::string(destination) + ".CPY";
}

namespace {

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

  // 5. An existing destination that cannot be written (a read-only file) is
  // not replaced: it keeps its bytes. Opening it for writing neither creates
  // nor shortens it.
  if (existed) {
    DosFile probe(files, error);
    if (!probe.openReadWrite(destination)) {
      in.close();
      return CopyOutcome::failed;
    }
    probe.close();
  }

  // 6. The copy is written beside the destination, under a name of its own,
  // started empty (a leftover of an interrupted copy is removed first).
  const std::string temp = copyTempPath(destination);
  files.remove(temp);
  DosFile out(files, error);
  if (!out.openReadWrite(temp)) {
    in.close();
    return CopyOutcome::failed;
  }
  if (out.length() != 0) out.truncate(0);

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

  // 8. Both files closed; the complete copy made durable and moved over the
  // destination in one step, anything less removed again.
  const bool failedBefore = error != 0;
  error = 0;
  if (!out.flush()) complete = false;
  out.close();
  in.close();
  if (error != 0) complete = false;
  if (failedBefore) error = -1;
  // A destination kept by overwrite 0 (the backup) must never be replaced:
  // its existence is tested again before the move, so that one failed test
  // cannot pass an existing file off as missing.
  int testError = 0;
  if (complete && overwrite == 0 && fileExists(files, testError, destination)) complete = false;
  if (complete && !files.replace(temp, destination)) complete = false;
  if (!complete) {
    files.remove(temp);
    return CopyOutcome::failed;
  }
  return CopyOutcome::copied;
}

}  // namespace

CopyOutcome copyFile(Program& program, std::string_view source, std::string_view destination, int overwrite) {
  // The copy's own failures are gathered in `error`; ioError is set once, at
  // the end, from them and from whether the destination was there.
  int error = 0;
  bool existed = false;
  const CopyOutcome outcome = copyFileSteps(program.files, error, existed, source, destination, overwrite);
  program.state.ioError = existed && error == 0 && outcome != CopyOutcome::failed ? 0 : -1;
  return outcome;
}

RestoreOutcome restoreBackup(Program& program) {
  EditorState& s = program.state;
  const std::string pix = pixPath(program, s.curPed);
  const std::string backup = siblingPath(pix, ".BAK");
  s.ioError = 0;
  if (!program.exists(backup)) return RestoreOutcome::noBackup;
  // The FrameIndex is not scanned again.
  return copyFile(program, backup, pix, 1) == CopyOutcome::copied ? RestoreOutcome::restored : RestoreOutcome::failed;
}

bool backupBeforeImport(Program& program, int entry) {
  const std::string pix = pixPath(program, entry);
  const std::string backup = siblingPath(pix, ".BAK");
  const std::string work = siblingPath(pix, ".TMP");
  copyFile(program, pix, backup, 0);
  const bool haveBackup = fileExists(program.files, program.state.ioError, backup);
  const bool working = copyFile(program, pix, work, 1) == CopyOutcome::copied;
  return haveBackup && working;
}

}  // namespace amble
