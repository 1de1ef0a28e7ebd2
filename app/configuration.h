// Where the game is: PED_INFO.CFG in the current directory, or a game folder
// named directly. Reading it asks nothing, so a command line can use it; the
// set-up dialogue that writes it is start-up's (setUpDialogue, app/shell.h).
//
// PED_INFO.CFG holds 128-byte records, each a 16-bit little-endian length
// (0 to 126) and that many bytes of text: record 1 the PIX directory (the
// game folder followed by "DATA\PIXELMAP\"; empty before set-up), record 2
// "CD" for a game that runs from its CD, else empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/files.h"

namespace amble {

struct EditorState;
struct Program;

constexpr const char* kConfigFile = "PED_INFO.CFG";
// The PIX directory below the game folder.
constexpr std::string_view kPixSubdir = "DATA\\PIXELMAP\\";

// The game's folders as the program uses them.
struct GamePaths {
  std::string pixDir;   // where the PIX files are
  std::string gameDir;  // the game folder, ending in a separator; empty when pixDir is too short to name one
  std::string cdFlag;   // "CD" for a game that runs from its CD, else empty
};

// What PED_INFO.CFG holds.
struct Configuration {
  std::string pixDir;  // empty: not set up
  std::string cdFlag;
};

enum class ConfigAccess {
  readOnly,           // a command line: the file is only read
  createWhenMissing,  // start-up: opened for reading and writing, an empty file made when there is none
                      // (a file that cannot be written is read all the same)
};

// Reads both records of PED_INFO.CFG from `files`' current directory.
// Nothing when the file cannot be opened. A record beyond the end of the file
// reads as empty; one whose length is above 126 reads as empty too; a text
// cut short by the end of the file ends in NUL bytes.
std::optional<Configuration> readConfiguration(FileSystem& files, ConfigAccess access);

// The game paths a configuration names; nothing when it names none (record 1
// empty).
std::optional<GamePaths> gamePathsOf(const Configuration& config);

// The game paths of a game folder given as it stands (`--game DIR`): a
// separator added when it ends in none; not a CD game.
GamePaths gamePathsIn(std::string_view folder);

// pixDir, gameDir and cdFlag of the EditorState set to `paths`.
void usePaths(EditorState& state, const GamePaths& paths);

// Writes record 1 and record 2 into PED_INFO.CFG, creating it when missing
// and never shortening it; a text longer than 126 characters is not written
// (its record keeps its old bytes). The new file is written beside the old
// one and replaces it whole, or not at all. ioError, and the result, say
// whether every step worked.
bool writeConfiguration(Program& program, const Configuration& config);

// The longest game folder a record holds with "\DATA\PIXELMAP\" (and the
// separator before it) behind it.
constexpr std::size_t kMaxGameFolder = 126 - 14 - 1;

// The exit screen's reason when PED_INFO.CFG could not be written.
constexpr const char* kConfigNotWritten = "PED_INFO.CFG could not be written";

// Reads record `record` (from 1) into `text`; leaves it unchanged on failure.
void readRecord(Program& program, DosFile& file, int record, std::string& text);
void writeRecord(Program& program, DosFile& file, int record, const std::string& text);

}  // namespace amble
