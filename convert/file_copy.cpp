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

bool copyFile(Program& program, std::string_view source, std::string_view destination, int overwrite) {
  EditorState& s = program.state;

  // 1. The source, read only (it may lie on a CD); its length is taken once.
  DosFile in = program.file();
  if (!in.openRead(source)) {
    // Nothing to copy from: the destination stays exactly as it was.
    return false;
  }
  s.ioError = 0;
  const std::int64_t measured = in.length();
  if (s.ioError != 0 || measured < 0 || measured > 0xFFFFFFFFll) {
    s.ioError = -1;
    in.close();
    return false;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(measured);

  // 2-3. ioError from here on tells the caller what happened; the existence
  // test of the destination leaves -1 when there was none.
  s.ioError = 0;
  const bool existed = program.exists(destination);

  // 4. An existing destination is kept when overwrite is 0.
  if (existed && overwrite == 0) {
    in.close();
    return false;
  }

  // 5. An existing destination that cannot be written (a read-only file) is
  // not replaced: it keeps its bytes. Opening it for writing neither creates
  // nor shortens it.
  if (existed) {
    DosFile probe = program.file();
    if (!probe.openReadWrite(destination)) {
      in.close();
      return false;
    }
    probe.close();
  }

  // 6. The copy is written beside the destination, under a name of its own,
  // started empty (a leftover of an interrupted copy is removed first).
  const std::string temp = copyTempPath(destination);
  program.files.remove(temp);
  DosFile out = program.file();
  if (!out.openReadWrite(temp)) {
    in.close();
    return false;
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
  const int beforeClose = s.ioError;
  s.ioError = 0;
  if (!out.flush()) complete = false;
  out.close();
  in.close();
  if (s.ioError != 0) complete = false;
  s.ioError = beforeClose;
  // A destination kept by overwrite 0 (the backup) must never be replaced:
  // its existence is tested again before the move, so that one failed test
  // cannot pass an existing file off as missing.
  if (complete && overwrite == 0 && fileExists(program.files, s.ioError, destination)) complete = false;
  if (complete && !program.files.replace(temp, destination)) complete = false;
  if (!complete) {
    program.files.remove(temp);
    s.ioError = -1;
    return false;
  }
  return true;
}

RestoreOutcome restoreBackup(Program& program) {
  EditorState& s = program.state;
  const std::string pix = pixPath(program, s.curPed);
  const std::string backup = siblingPath(pix, ".BAK");
  s.ioError = 0;
  if (!program.exists(backup)) return RestoreOutcome::noBackup;
  // The FrameIndex is not scanned again.
  return copyFile(program, backup, pix, 1) ? RestoreOutcome::restored : RestoreOutcome::failed;
}

bool backupBeforeImport(Program& program, int entry) {
  const std::string pix = pixPath(program, entry);
  const std::string backup = siblingPath(pix, ".BAK");
  const std::string work = siblingPath(pix, ".TMP");
  copyFile(program, pix, backup, 0);
  const bool haveBackup = fileExists(program.files, program.state.ioError, backup);
  const bool working = copyFile(program, pix, work, 1);
  return haveBackup && working;
}

}  // namespace amble
