#include "app/configuration.h"

#include <algorithm>
#include <vector>

#include "peds/program.h"

namespace amble {

namespace {

constexpr std::uint32_t kRecordSize = 128;
constexpr std::size_t kMaxRecordText = 126;

// Record `record` into `text`, unchanged on failure; a length above 126
// sets `ioError`.
void readRecordInto(DosFile& file, int record, std::string& text, int& ioError) {
  const std::uint32_t start = static_cast<std::uint32_t>(record - 1) * kRecordSize;
  // A record wholly beyond the end of the file reads as the empty text.
  if (file.isOpen() && static_cast<std::int64_t>(start) >= file.length()) {
    text.clear();
    return;
  }
  std::uint8_t word[2];
  file.read(word, 2, start + 1);
  if (!file.isOpen()) return;
  const std::size_t length = word[0] | (word[1] << 8);
  if (length > kMaxRecordText) {
    ioError = -1;
    return;
  }
  std::string value(length, '\0');
  // Characters beyond the end of the file read as NUL bytes.
  file.read(reinterpret_cast<std::uint8_t*>(value.data()), length);
  text = value;
}

}  // namespace

void readRecord(Program& program, DosFile& file, int record, std::string& text) {
  readRecordInto(file, record, text, program.state.ioError);
}

void writeRecord(Program& program, DosFile& file, int record, const std::string& text) {
  if (text.size() > kMaxRecordText) {
    program.state.ioError = -1;
    return;
  }
  const std::uint32_t start = static_cast<std::uint32_t>(record - 1) * kRecordSize;
  std::string bytes;
  bytes += static_cast<char>(text.size() & 0xFF);
  bytes += static_cast<char>(text.size() >> 8);
  bytes += text;
  file.write(bytes, start + 1);
}

std::optional<Configuration> readConfiguration(FileSystem& files, ConfigAccess access) {
  // The failures of the reading are its own: a record that cannot be read
  // stays empty.
  int ioError = 0;
  DosFile config(files, ioError);
  // A read-only file (or one in a folder that cannot be written) is read
  // all the same.
  const bool opened = (access == ConfigAccess::createWhenMissing && config.openReadWrite(kConfigFile)) ||
                      config.openRead(kConfigFile);
  if (!opened) return std::nullopt;
  Configuration out;
  readRecordInto(config, 1, out.pixDir, ioError);
  readRecordInto(config, 2, out.cdFlag, ioError);
  config.close();
  return out;
}

std::optional<GamePaths> gamePathsOf(const Configuration& config) {
  if (config.pixDir.empty()) return std::nullopt;
  GamePaths paths;
  paths.pixDir = config.pixDir;
  paths.cdFlag = config.cdFlag;
  // The game folder is the PIX directory without "DATA\PIXELMAP\".
  if (config.pixDir.size() >= kPixSubdir.size()) {
    paths.gameDir = config.pixDir.substr(0, config.pixDir.size() - kPixSubdir.size());
  }
  return paths;
}

GamePaths gamePathsIn(std::string_view folder) {
  GamePaths paths;
  paths.gameDir = folder;
  if (!paths.gameDir.empty() && paths.gameDir.back() != '/' && paths.gameDir.back() != '\\') paths.gameDir += '/';
  paths.pixDir = paths.gameDir + std::string(kPixSubdir);
  return paths;
}

void usePaths(EditorState& state, const GamePaths& paths) {
  state.pixDir = paths.pixDir;
  state.gameDir = paths.gameDir;
  state.cdFlag = paths.cdFlag;
}

bool writeConfiguration(Program& program, const Configuration& config) {
  EditorState& s = program.state;
  s.ioError = 0;
  // Written beside and moved into place, so the file is never left half
  // written; the bytes of an existing file after the records stay.
  DosFile out = program.file();
  out.openNew(kConfigFile, Links::follow);
  {
    int absent = 0;
    DosFile old(program.files, absent);
    if (old.openRead(kConfigFile)) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(old.length(), 0)));
      if (old.read(bytes.data(), bytes.size(), 1) != bytes.size()) s.ioError = -1;
      out.write(bytes.data(), bytes.size(), 1);
    }
  }
  writeRecord(program, out, 1, config.pixDir);
  writeRecord(program, out, 2, config.cdFlag);
  if (s.ioError == 0) {
    out.commit();
  } else {
    out.close();
  }
  return s.ioError == 0;
}

}  // namespace amble
