// What the command line's verbs share: the game found from --game or
// PED_INFO.CFG, the PIX file a PED argument names, its frames and the frames
// that FRAME arguments choose, the game palette, and the words and counter
// of standard error.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/cli_frames.h"
#include "dos/files.h"
#include "machine/colour.h"
#include "machine/text.h"
#include "peds/catalogue_rows.h"

namespace amble {

// The PIX file a PED argument names: a catalogue number (1-31), a catalogue
// file name with or without .PIX in any case, or the path of any PIX file
// (holding a '/' or ending in .pix). A catalogue entry needs the game
// (--game or PED_INFO.CFG); a path does not.
struct PedFile {
  int entry = 0;      // the catalogue entry, or 0 for a file given by its path
  std::string path;   // as the file services take it
  std::string label;  // for messages
};

// For verbs a front-end adds (CommandLine::addVerb): what the standard verbs
// find from their arguments, with the same rules and messages. Both throw
// CliStop.
PedFile findPedFile(Invocation& call, const std::string& arg);

// The game palette, 8 bits a component, in index order.
std::array<Rgb8, 256> findGamePalette(Invocation& call);

namespace cli {

// What a verb works on: the files, and the game's folders once findGame
// has found them.
struct Session {
  explicit Session(FileSystem& filesRef) : files(filesRef) {}
  FileSystem& files;
  std::string gameDir;  // ending in its separator; "" for the current folder
  std::string pixDir;   // where the catalogue's PIX files are

  // Whether `path` can be opened for reading.
  bool exists(std::string_view path);
};

// A path as the user writes it on Linux: the program's own separators are
// backslashes.
std::string shown(std::string_view dosPath);

// An option's value in a message: an empty one shows as "".
std::string shownValue(std::string_view value);

// 1 to 9 decimal digits.
bool allDigits(std::string_view text);

bool endsWithNoCase(std::string_view text, std::string_view tail);

// A folder's name as the start of a path in it ("" stays "").
std::string withSeparator(std::string dir);

// The game folder: --game, else PED_INFO.CFG in the current folder, read as
// start-up reads it (but never created or written). A folder that holds
// neither a catalogue PIX file nor the palette is no game.
void findGame(Invocation& call, Session& session);

// A number 1-31, a catalogue file name with or without .PIX, or the path of
// any PIX file (holding a '/' or ending in .pix). A catalogue entry needs the
// game; a path does not, unless the verb needs it anyway.
PedFile resolvePed(Invocation& call, Session& session, const std::string& arg, bool gameNeeded);

// Every frame of the file; stops the verb when it cannot be opened.
PixFrames framesOf(Session& session, const PedFile& t);

// The same from one read of the file, its model kept in `model` for the
// frames' pixels; a file that cannot be read so (or of more than 64 MiB,
// which leaves `model` empty) is looked at as framesOf does.
PixFrames framesRead(Session& session, const PedFile& t, std::optional<PixModel>& model);

// A frame's pixels: from `model`, the file as framesRead read it, or without
// one read from the file (nothing when that read fails).
std::optional<std::vector<std::uint8_t>> framePixels(FileSystem& files, const PedFile& t, const FrameInfo& f,
                                                     const std::optional<PixModel>& model);

// Why a file that could not be opened for reading was not: "no such file",
// "not a regular file", "a loop of symbolic links" and the like.
std::string whyUnopened(const FileInfo& info);

// The frames that FRAME arguments name (all frames when there are none), in
// the order given, each once. A number is a frame number as `frames` lists
// it; a name, with or without its extension and in any case, is the first
// frame that carries it.
std::vector<FrameInfo> selectFrames(const PixFrames& all, const PedFile& t, const std::vector<std::string>& args);

// The name the frame's files take: its name without the last four
// characters, when that can stand as a plain file name.
std::optional<std::string> fileBase(const FrameInfo& f);

// "ZIM.PIX frame 4 (ZIMWLK04.PIX)".
std::string frameLabel(const PedFile& t, const FrameInfo& f);

// "frame" or "frames".
std::string framesWord(std::size_t n);

// The backup and working copy are named by the last four characters of the
// PIX file's name, so a file given by its path needs an extension such as
// .PIX.
void needExtension(const PedFile& t);

// Writes `bytes` to `path` in full, replacing what it held; false on failure.
// Written beside and moved into place, so a failure leaves the old file.
bool writeWhole(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes);

// The game palette as the BMP colour table holds it (blue, green, red, 0 a
// colour); none when the palette file cannot be opened.
std::optional<std::vector<std::uint8_t>> readGameColourTable(Session& session);

// The game palette that pictures going into `t` are matched to, as
// readGameColourTable gives it (empty without one). A catalogue entry's
// game has been found; for a PIX file given by its path the game is looked
// for (--game, PED_INFO.CFG) and may be missing.
std::vector<std::uint8_t> colourTableFor(Invocation& call, Session& session, const PedFile& t);

// The same as readGameColourTable; stops the verb when the game has no
// palette.
std::vector<std::uint8_t> gameColourTable(Session& session);

// The game palette as 8-bit red, green, blue in index order, from the BMP
// colour table (a short palette file leaves the rest black); stops the verb
// when the game has no palette.
std::array<Rgb8, 256> gamePalette(Session& session);

// A one-line counter on a terminal's standard error while many frames are
// worked on, erased again at the end. Messages printed meanwhile erase it
// first.
class Progress {
 public:
  Progress(Invocation& call, std::string what, std::size_t total);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step(std::size_t done);
  void message(const std::string& line);
  void clear();

 private:
  static constexpr std::size_t kFew = 3;
  std::ostream& err_;
  std::string what_;
  std::size_t total_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace cli
}  // namespace amble
