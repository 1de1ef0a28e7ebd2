/*
 * Finds the game and the PIX file a verb works on, and supplies the frames, pixels and colours
 * read from them. A Session carries the two game folders: findGame fills them, and whatever builds
 * a catalogue or palette path from them relies on that having happened. resolvePed turns the
 * user's argument into a PedFile, calling findGame itself when the argument names a catalogue
 * entry; the frame readers and selectFrames then work from that PedFile. Refusals are thrown as
 * CliStop, with the exit status and the words to show.
 */
#include "app/cli_session.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "app/cli_text.h"
#include "app/configuration.h"
#include "peds/palettes.h"

namespace amble {
namespace cli {

// For messages only: DATA\PIXELMAP is shown as DATA/PIXELMAP. Open files by the path itself, not
// by this text.
std::string shown(std::string_view dosPath) {
  std::string out(dosPath);
  std::replace(out.begin(), out.end(), '\\', '/');
  return displayText(out);
}

// An empty value is shown as a pair of quotes, so that a message about it doesn't seem to have a
// word missing.
std::string shownValue(std::string_view value) { return value.empty() ? "\"\"" : shown(value); }

// The limit of nine digits keeps the std::stoi calls that follow it within an int.
bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The length is compared first; for a shorter text the subtraction would wrap and substr would
// throw.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && upperCase(text.substr(text.size() - tail.size())) == upperCase(tail);
}

// An empty folder stays empty: it stands for the current one, and a slash would turn it into the
// root.
std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

bool Session::exists(std::string_view path) {
  int ioError = 0;
  return fileExists(files, ioError, path);
}

// --game wins, and the configuration is then not read at all. The session's folders are set before
// the check that a game is there, so they stay set even when this throws.
void findGame(Invocation& call, Session& session) {
  std::string source;
  GamePaths paths;
  if (call.has("--game")) {
    const std::string dir = call.value("--game");
    if (dir.empty() || !call.host.isDirectory(dir)) throw CliStop{kExitUsage, "--game " + shownValue(dir) + ": no such folder"};
    paths = gamePathsIn(dir);
    source = "--game " + shown(dir);
  } else {
    const std::optional<Configuration> config = readConfiguration(session.files, ConfigAccess::readOnly);
    if (!config) throw CliStop{kExitUsage, "no game: no PED_INFO.CFG in the current folder and no --game DIR"};
    const std::optional<GamePaths> named = gamePathsOf(*config);
    if (!named) {
      throw CliStop{kExitUsage, "PED_INFO.CFG: names no game folder (set one up with amblecraft -dir, or give --game DIR)"};
    }
    paths = *named;
    source = "PED_INFO.CFG";
  }
  session.gameDir = paths.gameDir;
  session.pixDir = paths.pixDir;
  // The palette or a single catalogue file is enough, and the search stops at the first hit. A
  // game can thus be found without its palette, which gameColourTable reports when the colours are
  // needed.
  bool found = session.exists(palettePath(session.gameDir));
  for (int e = 1; e <= kCatalogueEntries && !found; ++e) found = session.exists(pixPathIn(session.pixDir, e));
  if (!found) {
    throw CliStop{kExitUsage, "no game found in " + shown(session.gameDir.empty() ? "." : session.gameDir) +
                               " (from " + source +
                               "): no DATA/PIXELMAP/*.PIX and no DATA/REG/PALETTES/DRRENDER.PAL"};
  }
}

// The argument is tried as a number, then as a catalogue name, then as a path, so "12" is entry 12
// and a file called 12 must be given as "./12". An entry of 0 in the result marks a file given by
// path; other functions here depend on that.
PedFile resolvePed(Invocation& call, Session& session, const std::string& arg, bool gameNeeded) {
  PedFile t;
  if (allDigits(arg)) {
    const int entry = std::stoi(arg);
    if (entry < 1 || entry > kCatalogueEntries) {
      throw CliStop{kExitUsage, "no catalogue entry " + arg + " (entries are 1 to 31)"};
    }
    t.entry = entry;
  } else if (const auto entry = catalogueEntryNamed(arg)) {
    t.entry = *entry;
  } else if (arg.find('/') != std::string::npos || endsWithNoCase(arg, ".pix")) {
    t.path = arg;
    t.label = displayText(arg);
  } else {
    throw CliStop{kExitUsage, "no catalogue entry " + displayText(arg) +
                               " (a number 1-31, a name such as ZIM, or the path of a PIX file)"};
  }
  // An entry's path lies in the game's folder, so the game must be found before the path is built.
  // A file given by path needs it only when the caller says so.
  if (t.entry != 0 || gameNeeded) findGame(call, session);
  if (t.entry != 0) {
    t.path = pixPathIn(session.pixDir, t.entry);
    t.label = catalogueRow(t.entry).pixFile;
  }
  return t;
}

// The loop is tested before the kind, because a looping link can be reported as missing.
std::string whyUnopened(const FileInfo& info) {
  if (info.linkLoop) return "a loop of symbolic links";
  if (info.kind == FileKind::missing) return "no such file";
  if (info.kind != FileKind::regular) return "not a regular file";
  return info.readable ? "cannot be opened for reading" : "may not be read";
}

PixFrames framesOf(Session& session, const PedFile& t) {
  PixFrames frames = readPixFrames(session.files, t.path);
  if (!frames.opened) {
    throw CliStop{kExitPartial, shown(t.path) + ": " + whyUnopened(session.files.inspect(t.path))};
  }
  if (const char* problem = frames.problem()) throw CliStop{kExitPartial, shown(t.path) + ": " + problem};
  return frames;
}

// One read gives both the frame list and the model, sparing a second read for the pixels. If the
// file can't be opened, is too large or is no PIX file, `model` stays empty and framesOf lists the
// file or throws the reason.
PixFrames framesRead(Session& session, const PedFile& t, std::optional<PixModel>& model) {
  constexpr std::size_t kMaxModelBytes = 64 * 1024 * 1024;
  model.reset();
  int ioError = 0;
  DosFile file(session.files, ioError);
  if (file.openRead(t.path)) {
    // One byte beyond the limit is asked for, so that a file of exactly 64 MiB is accepted and a
    // longer one is noticed instead of being cut short.
    const std::vector<std::uint8_t> bytes = file.readRest(kMaxModelBytes + 1);
    file.close();
    if (ioError == 0 && bytes.size() <= kMaxModelBytes) {
      PixModel read = readPixModel(bytes);
      // The list is made before the model is moved away on success.
      PixFrames frames = pixFramesOf(read);
      if (frames.pixFile) {
        model = std::move(read);
        return frames;
      }
    }
  }
  return framesOf(session, t);
}

// The frame must come from the same reading as the model, as its number less one is used as the
// index unchecked. Without a model the pixels are read from the file.
std::optional<std::vector<std::uint8_t>> framePixels(FileSystem& files, const PedFile& t, const FrameInfo& f,
                                                     const std::optional<PixModel>& model) {
  if (model) return model->frames[static_cast<std::size_t>(f.number - 1)].image.indices;
  return readFramePixels(files, t.path, f);
}

// No arguments mean all frames. Otherwise the frames come in the order asked for, each once: "3 1
// 3" gives frames 3 and 1. Digits are always taken as a number, never as a name.
std::vector<FrameInfo> selectFrames(const PixFrames& all, const PedFile& t, const std::vector<std::string>& args) {
  if (args.empty()) return all.frames;
  std::vector<FrameInfo> out;
  std::set<int> taken;
  for (const std::string& arg : args) {
    const FrameInfo* found = nullptr;
    if (allDigits(arg)) {
      const int n = std::stoi(arg);
      if (n < 1 || n > static_cast<int>(all.frames.size())) {
        throw CliStop{kExitUsage, t.label + ": no frame " + arg + " (the file holds " +
                                   std::to_string(all.frames.size()) + " frames)"};
      }
      found = &all.frames[static_cast<std::size_t>(n - 1)];
    } else {
      const std::string upper = upperCase(arg);
      for (const FrameInfo& f : all.frames) {
        const std::string name = upperCase(f.name);
        // The name matches in full or without its last four characters: "zimwlk04" finds
        // ZIMWLK04.PIX. The first match wins, so a later frame of the same name can be reached
        // only by its number.
        if (name == upper || (name.size() >= 4 && name.substr(0, name.size() - 4) == upper)) {
          found = &f;
          break;
        }
      }
      if (!found) throw CliStop{kExitUsage, t.label + ": no frame named " + displayText(arg)};
    }
    // Keyed by frame number, so a frame given once by number and once by name is still taken once.
    if (taken.insert(found->number).second) out.push_back(*found);
  }
  return out;
}

std::optional<std::string> fileBase(const FrameInfo& f) { return plainFileBase(f.name); }

std::string frameLabel(const PedFile& t, const FrameInfo& f) {
  return t.label + " frame " + std::to_string(f.number) + " (" + displayText(f.name) + ")";
}

std::string framesWord(std::size_t n) { return n == 1 ? "frame" : "frames"; }

// Any outcome other than Commit::done counts as a failure.
bool writeWhole(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return writeNewFile(files, path, bytes, Links::replace) == Commit::done;
}

std::optional<std::vector<std::uint8_t>> readGameColourTable(Session& session) {
  int ioError = 0;
  return readBmpPalette(session.files, ioError, palettePath(session.gameDir));
}

// Here the palette is optional: an empty table means that no game or no palette was found. For a
// catalogue entry resolvePed has already filled the session, so only a file given by path has to
// look for the game, and its failure is swallowed.
std::vector<std::uint8_t> colourTableFor(Invocation& call, Session& session, const PedFile& t) {
  if (t.entry == 0) {
    try {
      findGame(call, session);
    } catch (const CliStop&) {
      return {};
    }
  }
  return readGameColourTable(session).value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> gameColourTable(Session& session) {
  std::optional<std::vector<std::uint8_t>> table = readGameColourTable(session);
  if (!table) throw CliStop{kExitUsage, "no game palette: " + shown(palettePath(session.gameDir)) + " not found"};
  return std::move(*table);
}

// The table has four bytes an entry, blue first: entry 1 takes red from byte 6, green from 5 and
// blue from 4. A table that is too short leaves the remaining colours at their initial value.
std::array<Rgb8, 256> gamePalette(Session& session) {
  const std::vector<std::uint8_t> table = gameColourTable(session);
  std::array<Rgb8, 256> colours{};
  for (std::size_t i = 0; i < 256 && 4 * i + 2 < table.size(); ++i) {
    colours[i] = Rgb8{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
  }
  return colours;
}

// Asks for at least one character, a dot and three more: "A.PIX" passes, ".PIX" doesn't. Only the
// part after the last separator counts, so a dot in a folder's name is no help.
void needExtension(const PedFile& t) {
  const std::size_t slash = t.path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
  if (name.size() < 5 || name[name.size() - 4] != '.') {
    throw CliStop{kExitUsage, t.label + ": needs a name ending in an extension such as .PIX (its backup is named after it)"};
  }
}

// Whether to draw is settled once, here: standard error must be a terminal, the call not quiet and
// the total above kFew.
Progress::Progress(Invocation& call, std::string what, std::size_t total)
    : err_(call.host.err()),
      what_(std::move(what)),
      total_(total),
      shown_(call.host.errIsTerminal() && !call.quiet() && total > kFew) {}

// The carriage return draws each count over the one before. No newline follows, so other output
// must clear the line first.
void Progress::step(std::size_t done) {
  if (!shown_) return;
  err_ << "\ramblecraft: " << what_ << " " << done << "/" << total_ << std::flush;
  drawn_ = true;
}

// Printed even when progress isn't drawn or the call is quiet.
void Progress::message(const std::string& line) {
  clear();
  err_ << "amblecraft: " << line << "\n" << std::flush;
}

// The escape sequence erases the line and is sent only if something was drawn, which keeps it out
// of redirected output.
void Progress::clear() {
  if (drawn_) err_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace cli

using namespace cli;

// The session ends with this call; only the path and label live on in the result.
PedFile findPedFile(Invocation& call, const std::string& arg) {
  Session session(call.host.files());
  return resolvePed(call, session, arg, false);
}

// Looks for the game afresh, so it needs no earlier findPedFile, and it throws when the game or
// its palette is missing.
std::array<Rgb8, 256> findGamePalette(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  return gamePalette(session);
}

}  // namespace amble
