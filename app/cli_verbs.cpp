#include "app/cli_verbs.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <map>
#include <set>

#include "app/cli_frames.h"
#include "app/cli_text.h"
#include "app/shell.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_decoder.h"
#include "convert/gif_encode.h"
#include "convert/gif_import.h"
#include "convert/palette_files.h"
#include "convert/picture_read.h"
#include "convert/png_codec.h"
#include "machine/colour.h"
#include "peds/palettes.h"
#include "ui/viewer.h"

namespace amble {

namespace {

// ---------------------------------------------------------------------------
// What every verb shares.

// The PC of a command-line run is never seen: nothing waits for a key (a
// question is answered at once) and nothing is shown.
class UnseenFrontend : public Frontend {
 public:
  std::string nextKey(const Pc&, bool) override { return std::string(1, key::enter); }
  void present(const Pc&) override {}
  void bell() override {}
};

struct Session {
  explicit Session(FileSystem& files) : pc(&frontend), program(pc, files) { loadCatalogue(program); }
  UnseenFrontend frontend;
  Pc pc;
  Program program;
};

// A path as the user writes it on Linux: the program's own separators are
// backslashes.
std::string shown(std::string_view dosPath) {
  std::string out(dosPath);
  std::replace(out.begin(), out.end(), '\\', '/');
  return displayText(out);
}

// An option's value in a message: an empty one shows as "".
std::string shownValue(std::string_view value) { return value.empty() ? "\"\"" : shown(value); }

bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && upperCase(text.substr(text.size() - tail.size())) == upperCase(tail);
}

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// The game folder: --game, else PED_INFO.CFG in the current folder, read as
// start-up reads it (but never created or written). A folder that holds
// neither a catalogue PIX file nor the palette is no game.
void findGame(Invocation& call, Session& session) {
  Program& program = session.program;
  EditorState& s = program.state;
  std::string source;
  if (call.has("--game")) {
    const std::string dir = call.value("--game");
    if (dir.empty() || !call.host.isDirectory(dir)) throw CliStop{kExitUsage, "--game " + shownValue(dir) + ": no such folder"};
    usePaths(s, gamePathsIn(dir));
    source = "--game " + shown(dir);
  } else {
    const std::optional<Configuration> config = readConfiguration(program.files, ConfigAccess::readOnly);
    if (!config) throw CliStop{kExitUsage, "no game: no PED_INFO.CFG in the current folder and no --game DIR"};
    const std::optional<GamePaths> paths = gamePathsOf(*config);
    if (!paths) {
      throw CliStop{kExitUsage, "PED_INFO.CFG: names no game folder (set one up with amblecraft -dir, or give --game DIR)"};
    }
    usePaths(s, *paths);
    source = "PED_INFO.CFG";
  }
  bool found = program.exists(palettePath(program));
  for (int e = 1; e <= kPeds && !found; ++e) found = program.exists(pixPath(program, e));
  s.ioError = 0;
  if (!found) {
    throw CliStop{kExitUsage, "no game found in " + shown(s.gameDir.empty() ? "." : s.gameDir) + " (from " + source +
                               "): no DATA/PIXELMAP/*.PIX and no DATA/REG/PALETTES/DRRENDER.PAL"};
  }
}

std::optional<int> catalogueEntry(const Program& program, std::string_view arg) {
  if (arg.find('/') != std::string_view::npos) return std::nullopt;
  const std::string upper = upperCase(arg);
  for (int e = 1; e <= kPeds; ++e) {
    const std::string& file = program.catalogue.entry[e].pixFile;
    if (upper == file || upper + ".PIX" == file) return e;
  }
  return std::nullopt;
}

// A number 1-31, a catalogue file name with or without .PIX, or the path of
// any PIX file (holding a '/' or ending in .pix). A catalogue entry needs the
// game; a path does not, unless the verb needs it anyway.
PedFile resolvePed(Invocation& call, Session& session, const std::string& arg, bool gameNeeded) {
  Program& program = session.program;
  PedFile t;
  if (allDigits(arg)) {
    const int entry = std::stoi(arg);
    if (entry < 1 || entry > kPeds) throw CliStop{kExitUsage, "no catalogue entry " + arg + " (entries are 1 to 31)"};
    t.entry = entry;
  } else if (const auto entry = catalogueEntry(program, arg)) {
    t.entry = *entry;
  } else if (arg.find('/') != std::string::npos || endsWithNoCase(arg, ".pix")) {
    t.path = arg;
    t.label = displayText(arg);
  } else {
    throw CliStop{kExitUsage, "no catalogue entry " + displayText(arg) +
                               " (a number 1-31, a name such as ZIM, or the path of a PIX file)"};
  }
  if (t.entry != 0 || gameNeeded) findGame(call, session);
  if (t.entry != 0) {
    t.path = pixPath(program, t.entry);
    t.label = program.catalogue.entry[t.entry].pixFile;
  }
  return t;
}

// Points the session's commands, which work on the selected entry, at the
// target: a catalogue entry is selected; a file given by its path takes the
// place of entry 1 with an empty PIX directory, so that its path is the
// entry's path.
void aimAt(Session& session, const PedFile& t) {
  Program& program = session.program;
  if (t.entry != 0) {
    program.state.curPed = t.entry;
  } else {
    program.state.pixDir.clear();
    program.catalogue.entry[1].pixFile = t.path;
    program.state.curPed = 1;
  }
}

PixFrames framesOf(Session& session, const PedFile& t) {
  PixFrames frames = readPixFrames(session.program.files, t.path);
  if (!frames.opened) {
    const FileKind kind = session.program.files.inspect(t.path).kind;
    throw CliStop{kExitPartial, shown(t.path) + (kind == FileKind::missing   ? ": no such file"
                                                 : kind != FileKind::regular ? ": not a regular file"
                                                                             : ": cannot be opened for reading")};
  }
  return frames;
}

// The frames that FRAME arguments name (all frames when there are none), in
// the order given, each once. A number is a frame number as `frames` lists
// it; a name, with or without its extension and in any case, is the first
// frame that carries it.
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
        if (name == upper || (name.size() >= 4 && name.substr(0, name.size() - 4) == upper)) {
          found = &f;
          break;
        }
      }
      if (!found) throw CliStop{kExitUsage, t.label + ": no frame named " + displayText(arg)};
    }
    if (taken.insert(found->number).second) out.push_back(*found);
  }
  return out;
}

// The name the frame's files take: its name without the last four
// characters, when that can stand as a plain file name.
std::optional<std::string> fileBase(const FrameInfo& f) {
  if (f.name.size() <= 4) return std::nullopt;
  std::string base = f.name.substr(0, f.name.size() - 4);
  if (!isPlainFileBase(base)) return std::nullopt;
  return base;
}

std::string frameLabel(const PedFile& t, const FrameInfo& f) {
  return t.label + " frame " + std::to_string(f.number) + " (" + displayText(f.name) + ")";
}

// A one-line counter on a terminal's standard error while many frames are
// worked on, erased again at the end. Messages printed meanwhile erase it
// first.
class Progress {
 public:
  Progress(Invocation& call, std::string what, std::size_t total)
      : err_(call.host.err()),
        what_(std::move(what)),
        total_(total),
        shown_(call.host.errIsTerminal() && !call.quiet() && total > kFew) {}
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step(std::size_t done) {
    if (!shown_) return;
    err_ << "\ramblecraft: " << what_ << " " << done << "/" << total_ << std::flush;
    drawn_ = true;
  }
  void message(const std::string& line) {
    clear();
    err_ << "amblecraft: " << line << "\n" << std::flush;
  }
  void clear() {
    if (drawn_) err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

 private:
  static constexpr std::size_t kFew = 3;
  std::ostream& err_;
  std::string what_;
  std::size_t total_;
  bool shown_;
  bool drawn_ = false;
};

std::string framesWord(std::size_t n) { return n == 1 ? "frame" : "frames"; }

// Writes `bytes` to `path` in full, replacing what it held; false on failure.
// Written beside and moved into place, so a failure leaves the old file.
bool writeWhole(Program& program, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  int error = 0;
  DosFile file(program.files, error);
  if (!file.openNew(path, Links::replace)) return false;
  file.write(bytes.data(), bytes.size(), 1);
  return file.commit() == Commit::done;
}

// The game palette as 8-bit red, green, blue in index order, from the BMP
// colour table (a short palette file leaves the rest black).
std::array<Rgb8, 256> gamePalette(Program& program) {
  if (!program.exists(palettePath(program))) {
    throw CliStop{kExitUsage, "no game palette: " + shown(palettePath(program)) + " not found"};
  }
  program.state.bmpPalette.clear();
  buildBmpPalette(program);
  const std::vector<std::uint8_t>& table = program.state.bmpPalette;
  std::array<Rgb8, 256> colours{};
  for (std::size_t i = 0; i < 256 && 4 * i + 2 < table.size(); ++i) {
    colours[i] = Rgb8{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
  }
  return colours;
}

// ---------------------------------------------------------------------------
// list

int listVerb(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  Program& program = session.program;
  std::ostream& out = call.host.out();
  const bool json = call.has("--json");
  if (json) out << "[\n";
  for (int e = 1; e <= kPeds; ++e) {
    const CatalogueEntry& entry = program.catalogue.entry[e];
    const PixFrames frames = readPixFrames(program.files, pixPath(program, e));
    const std::size_t count = frames.frames.size();
    if (json) {
      out << "  {\"entry\": " << e << ", \"name\": " << jsonString(entry.displayName)
          << ", \"file\": " << jsonString(entry.pixFile) << ", \"exists\": " << (frames.opened ? "true" : "false")
          << ", \"frames\": " << count << "}" << (e < kPeds ? "," : "") << "\n";
    } else {
      std::string line = (e < 10 ? " " : "") + std::to_string(e) + "  " + entry.displayName;
      line.resize(std::max<std::size_t>(line.size() + 2, 33), ' ');
      line += entry.pixFile;
      line.resize(std::max<std::size_t>(line.size() + 2, 45), ' ');
      line += frames.opened ? std::to_string(count) + " " + framesWord(count) : "missing";
      out << line << "\n";
    }
  }
  if (json) out << "]\n";
  return kExitDone;
}

// ---------------------------------------------------------------------------
// frames

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Characters (not bytes) of UTF-8 text.
std::size_t characters(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

int framesVerb(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  const PixFrames all = framesOf(session, t);
  std::ostream& out = call.host.out();
  if (call.has("--json")) {
    out << "{\"file\": " << jsonString(t.entry != 0 ? t.label : t.path) << ", \"frames\": [";
    for (std::size_t i = 0; i < all.frames.size(); ++i) {
      const FrameInfo& f = all.frames[i];
      out << (i == 0 ? "\n" : ",\n") << "  {\"number\": " << f.number << ", \"name\": " << jsonString(f.name)
          << ", \"width\": " << f.width << ", \"height\": " << f.height << ", \"x\": " << f.originX
          << ", \"y\": " << f.originY << "}";
    }
    out << (all.frames.empty() ? "" : "\n") << "]}\n";
    return kExitDone;
  }
  out << "   #  NAME          WIDTH  HEIGHT      X      Y\n";
  for (const FrameInfo& f : all.frames) {
    std::string name = displayText(f.name);
    const std::size_t shownWidth = characters(name);
    if (shownWidth < 12) name += std::string(12 - shownWidth, ' ');
    out << padLeft(std::to_string(f.number), 4) << "  " << name << padLeft(std::to_string(f.width), 7)
        << padLeft(std::to_string(f.height), 8) << padLeft(std::to_string(f.originX), 7)
        << padLeft(std::to_string(f.originY), 7) << "\n";
  }
  return kExitDone;
}

// ---------------------------------------------------------------------------
// export

// The frame as an indexed GIF or PNG: its own indices as the file holds
// them, with the game palette, so that an import of the file gives the same
// bytes back. Empty when the frame has no pixels.
std::vector<std::uint8_t> encodeFrameFile(Program& program, const PedFile& t, const FrameInfo& f,
                                          const std::string& format, const std::array<Rgb8, 256>& palette,
                                          bool opaque) {
  Image image;
  image.width = f.width;
  image.height = f.height;
  image.indices = readFramePixels(program.files, t.path, f);
  image.palette = palette;
  if (format == "gif") {
    EncodedGif gif = encodeGif(image);
    if (gif.result == GifEncodeResult::written) return std::move(gif.bytes);
  } else {
    EncodedPng png = encodeIndexedPng(image, opaque);
    if (png.result == PngEncodeResult::written) return std::move(png.bytes);
  }
  return {};
}

// What one export needs to know besides the frame.
struct ExportJob {
  std::string format;  // bmp, gif or png
  std::string prefix;  // the folder written to, with its separator
  std::array<Rgb8, 256> palette{};
  bool opaque = false;
};

// Writes one frame's file; its name, or nothing when the export failed (and
// the reason was said).
std::optional<std::string> exportOneFrame(Program& program, const PedFile& t, const FrameInfo& f,
                                          const ExportJob& job, Progress& progress) {
  const std::optional<std::string> base = fileBase(f);
  if (!base) {
    progress.message(frameLabel(t, f) + ": the name cannot be used as a file name; not exported");
    return std::nullopt;
  }
  const std::string file =
      job.prefix + *base + (job.format == "gif" ? ".GIF" : job.format == "png" ? ".PNG" : ".BMP");
  bool done = false;
  if (job.format == "gif" || job.format == "png") {
    const std::vector<std::uint8_t> bytes = encodeFrameFile(program, t, f, job.format, job.palette, job.opaque);
    if (bytes.empty()) {
      progress.message(frameLabel(t, f) + ": has no pixels; not exported");
      return std::nullopt;
    }
    done = writeWhole(program, file, bytes);
  } else {
    // As the screen's E: the frame drawn on the graphics screen, then
    // written from there.
    loadDacPalette(program);
    showFrameNumber(program, t.path, f.number);
    if (program.state.ioError != 0) {
      progress.message(shown(t.path) + ": cannot be read; " + displayText(f.name) + " not exported");
      return std::nullopt;
    }
    done = exportFrameAs(program, f.name, job.prefix) == ExportOutcome::written;
  }
  if (!done) {
    progress.message(shown(file) + ": cannot be written; " + frameLabel(t, f) + " not exported");
    return std::nullopt;
  }
  return file;
}

int exportVerb(Invocation& call) {
  Session session(call.host.files());
  Program& program = session.program;
  const PedFile t = resolvePed(call, session, call.operands[0], true);
  const PixFrames all = framesOf(session, t);
  const std::vector<FrameInfo> chosen =
      selectFrames(all, t, std::vector<std::string>(call.operands.begin() + 1, call.operands.end()));
  ExportJob job;
  job.format = call.value("--format", "bmp");
  const std::string outDir = call.value("--out", "");
  if (call.has("--out") && (outDir.empty() || !call.host.isDirectory(outDir))) {
    throw CliStop{kExitUsage, "--out " + shownValue(outDir) + ": no such folder"};
  }
  job.prefix = withSeparator(outDir);
  if (call.has("--opaque") && job.format != "png") throw CliStop{kExitUsage, "--opaque is for --format png"};
  job.opaque = call.has("--opaque");
  job.palette = gamePalette(program);
  aimAt(session, t);

  Progress progress(call, "exporting", chosen.size());
  std::map<std::string, int> written;  // file name (upper case) -> frame
  std::size_t failures = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    progress.step(i + 1);
    const FrameInfo& f = chosen[i];
    const std::optional<std::string> file = exportOneFrame(program, t, f, job, progress);
    if (!file) {
      ++failures;
      continue;
    }
    const auto [earlier, isNew] = written.emplace(upperCase(*file), f.number);
    if (!isNew && !call.quiet()) {
      progress.message(shown(*file) + ": written again by frame " + std::to_string(f.number) + ", replacing frame " +
                       std::to_string(earlier->second) + " (they share a name)");
      earlier->second = f.number;
    }
    if (!call.quiet()) {
      progress.clear();
      call.host.out() << shown(*file) << "\n";
    }
  }
  progress.clear();
  if (failures != 0) {
    if (chosen.size() > 1) {
      call.host.err() << "amblecraft: " << failures << " of " << chosen.size() << " " << framesWord(chosen.size())
                      << " not exported\n";
    }
    return kExitPartial;
  }
  return kExitDone;
}

// ---------------------------------------------------------------------------
// restore

// The backup and working copy are named by the last four characters of the
// PIX file's name, so a file given by its path needs an extension such as
// .PIX.
void needExtension(const PedFile& t) {
  const std::size_t slash = t.path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
  if (name.size() < 5 || name[name.size() - 4] != '.') {
    throw CliStop{kExitUsage, t.label + ": needs a name ending in an extension such as .PIX (its backup is named after it)"};
  }
}

int restoreVerb(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  needExtension(t);
  aimAt(session, t);
  const std::string backup = siblingPath(t.path, ".BAK");
  switch (restoreBackup(session.program)) {
    case RestoreOutcome::restored:
      if (!call.quiet()) call.host.out() << shown(t.path) << " restored from " << shown(backup) << "\n";
      return kExitDone;
    case RestoreOutcome::noBackup:
      throw CliStop{kExitPartial, shown(backup) + ": no backup to restore " + t.label + " from; nothing changed"};
    case RestoreOutcome::backupNotRegular:
      throw CliStop{kExitPartial, shown(backup) + ": not a regular file; nothing changed"};
    case RestoreOutcome::pixNotRegular:
      throw CliStop{kExitPartial, shown(t.path) + ": not a regular file; nothing changed"};
    case RestoreOutcome::readOnly:
      throw CliStop{kExitPartial, shown(t.path) + ": read-only; nothing changed"};
    case RestoreOutcome::busy:
      throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing changed"};
    case RestoreOutcome::failed:
      break;
  }
  throw CliStop{kExitPartial, shown(t.path) + ": could not be restored from " + shown(backup) + "; left as it was"};
}

// ---------------------------------------------------------------------------
// import

// One import: a GIF into the frames named `name` (every one of them, as the
// screen's I key does, or only frame `number`).
struct ImportJob {
  std::string gif;
  std::string name;
  int number = 0;
  const FrameInfo* first = nullptr;  // the first frame it goes into
  std::size_t frames = 0;            // how many frames it goes into
};

std::string baseOfFile(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::size_t framesNamed(const PixFrames& all, const std::string& name) {
  return static_cast<std::size_t>(
      std::count_if(all.frames.begin(), all.frames.end(), [&](const FrameInfo& f) { return f.name == name; }));
}

std::vector<ImportJob> jobsForFiles(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                                    const std::vector<std::string>& files) {
  if (call.has("--from")) throw CliStop{kExitUsage, "--from DIR imports every frame; give it without FILE arguments"};
  if (call.has("--frame") && files.size() != 1) throw CliStop{kExitUsage, "--frame N takes exactly one FILE"};
  std::vector<ImportJob> jobs;
  for (const std::string& file : files) {
    if (!session.program.exists(file)) throw CliStop{kExitUsage, shown(file) + ": no such file"};
    if (call.has("--frame")) {
      const std::string arg = call.value("--frame");
      const int n = allDigits(arg) ? std::stoi(arg) : 0;
      if (n < 1 || n > static_cast<int>(all.frames.size())) {
        throw CliStop{kExitUsage, t.label + ": no frame " + displayText(arg) + " (the file holds " +
                                   std::to_string(all.frames.size()) + " frames)"};
      }
      const FrameInfo& f = all.frames[static_cast<std::size_t>(n - 1)];
      jobs.push_back({file, f.name, n, &f, 1});
      continue;
    }
    // The file's name without its extension is the frame's.
    const std::string base = upperCase(baseOfFile(file));
    std::set<std::string> names;
    for (const FrameInfo& f : all.frames) {
      const std::string name = upperCase(f.name);
      if (name.size() > 4 && name.substr(0, name.size() - 4) == base && names.insert(f.name).second) {
        jobs.push_back({file, f.name, 0, &f, framesNamed(all, f.name)});
      }
    }
    if (names.empty()) {
      throw CliStop{kExitUsage, shown(file) + ": " + t.label + " has no frame named " + displayText(baseOfFile(file)) +
                                 " (or give --frame N)"};
    }
  }
  return jobs;
}

std::vector<ImportJob> jobsForFolder(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                                     std::size_t& withoutGif) {
  if (call.has("--frame")) throw CliStop{kExitUsage, "--frame N takes exactly one FILE"};
  const std::string dir = call.value("--from", "");
  if (call.has("--from") && (dir.empty() || !call.host.isDirectory(dir))) {
    throw CliStop{kExitUsage, "--from " + shownValue(dir) + ": no such folder"};
  }
  const std::string prefix = withSeparator(dir);
  std::vector<ImportJob> jobs;
  std::set<std::string> names;
  withoutGif = 0;
  for (const FrameInfo& f : all.frames) {
    if (!names.insert(f.name).second) continue;
    // The frame's GIF, or else its PNG, as the screen's I key takes them.
    const std::optional<std::string> base = fileBase(f);
    std::string file = base ? prefix + *base + ".GIF" : "";
    if (base && !session.program.exists(file)) file = prefix + *base + ".PNG";
    if (base && session.program.exists(file)) {
      jobs.push_back({file, f.name, 0, &f, framesNamed(all, f.name)});
    } else {
      withoutGif += framesNamed(all, f.name);
    }
  }
  session.program.state.ioError = 0;
  if (jobs.empty()) {
    throw CliStop{kExitPartial, "no GIF or PNG file for any frame of " + t.label + " in " +
                                 shown(dir.empty() ? "." : dir) + "; nothing imported"};
  }
  return jobs;
}

// Why the picture cannot go into the job's frames, or "" when it can: it
// must decode (a GIF holding an image), have each frame's size and, in true
// colour, a game palette to find its colours in; the frames must fit the
// screen. Checked before the import, so that a refused file touches no file
// (the import itself would already have made the backup).
std::string pictureRefusal(Program& program, const ImportJob& job, const PixFrames& all, const PedFile& t) {
  std::vector<std::uint8_t> bytes;
  {
    DosFile gif = program.file();
    if (!gif.openRead(job.gif)) return shown(job.gif) + ": cannot be opened for reading";
    bytes = gif.readRest(kMaxPictureBytes);
  }
  program.state.ioError = 0;
  std::vector<std::uint8_t> screen(kGifScreenBytes);
  const PictureRead d = readPicture(bytes, pictureFormatFor(job.gif, bytes), GifScreen(screen.data(), kGifScreenBytes));
  const std::string gif = shown(job.gif);
  const std::string frame = frameLabel(t, *job.first);
  switch (d.result) {
    case PictureResult::notGif:
      return gif + ": not a GIF file; " + frame + " left unchanged";
    case PictureResult::notPng:
      return gif + ": not a PNG file; " + frame + " left unchanged";
    case PictureResult::notBmp:
      return gif + ": not a BMP file; " + frame + " left unchanged";
    case PictureResult::unknownBlock:
      return gif + ": holds a block of unknown type; " + frame + " left unchanged";
    case PictureResult::invalidGif:
      return gif + ": holds invalid or truncated image data; " + frame + " left unchanged";
    case PictureResult::noImage:
      return gif + ": holds no image; " + frame + " left unchanged";
    case PictureResult::damaged:
      return gif + ": damaged (" + d.detail + "); " + frame + " left unchanged";
    case PictureResult::unsupported:
      return gif + ": " + d.detail + " is not supported; " + frame + " left unchanged";
    case PictureResult::decoded:
    case PictureResult::oversized:
      break;
  }
  for (const FrameInfo& f : all.frames) {
    if (f.name != job.name || (job.number != 0 && f.number != job.number)) continue;
    if (f.width > kScreenWidth || f.height > kScreenHeight) {
      return frameLabel(t, f) + ": larger than 320 x 200, cannot be imported";
    }
    if (d.result == PictureResult::oversized || f.width != d.width || f.height != d.height) {
      return gif + ": " + std::to_string(d.width) + " x " + std::to_string(d.height) + ", but " + frameLabel(t, f) +
             " is " + std::to_string(f.width) + " x " + std::to_string(f.height) + "; left unchanged";
    }
  }
  if (d.image.kind == DecodedImage::Kind::trueColour && program.state.bmpPalette.empty()) {
    return gif + ": true colour, and no game palette to match its colours with; " + frame + " left unchanged";
  }
  return "";
}

// What the import did with the colours, when there is something to say.
std::string colourNote(const ImportOutcome& outcome, const ImportJob& job) {
  const std::string gif = shown(job.gif);
  if (outcome.noGamePalette) return gif + ": no game palette found; its indices were taken as they are";
  if (outcome.colours != MatchOutcome::matched) return "";
  if (outcome.approximated == 0) return gif + ": colours matched to the game palette";
  return gif + ": " + std::to_string(outcome.approximated) + (outcome.approximated == 1 ? " colour" : " colours") +
         " not in the game palette, the nearest used";
}

// The game palette the colours are matched to. A catalogue entry's game has
// been found; for a PIX file given by its path the game is looked for
// (--game, PED_INFO.CFG) and may be missing.
void loadGamePalette(Invocation& call, Session& session, const PedFile& t) {
  Program& program = session.program;
  if (t.entry == 0) {
    try {
      findGame(call, session);
    } catch (const CliStop&) {
      program.state.ioError = 0;
      return;
    }
  }
  program.state.bmpPalette.clear();
  if (program.exists(palettePath(program))) buildBmpPalette(program);
  program.state.ioError = 0;
}

// Why an import whose file passed pictureRefusal still left the frames as they
// were, or "" when it went in: a file step failed, or the GIF was changed or
// removed in the meantime.
std::string importFailure(const ImportOutcome& outcome, const ImportJob& job, const PedFile& t) {
  if (outcome.imported() && !outcome.sizeDiffered) return "";
  const std::string frame = frameLabel(t, *job.first);
  if (!outcome.gifFound) return shown(job.gif) + ": cannot be opened; " + frame + " left unchanged";
  switch (outcome.problem) {
    case ImportProblem::gifNotRegular:
      return shown(job.gif) + ": not a regular file; " + frame + " left unchanged";
    case ImportProblem::pixNotRegular:
      return shown(t.path) + ": not a regular file; left as it is";
    case ImportProblem::backupNotRegular:
      return shown(siblingPath(t.path, ".BAK")) + ": not a regular file; " + shown(t.path) + " left as it was";
    case ImportProblem::pixMissing:
      return shown(t.path) + ": not found";
    case ImportProblem::pixUnreadable:
      return shown(t.path) + ": cannot be read; left as it is";
    case ImportProblem::readOnly:
      return shown(t.path) + ": read-only; left as it is";
    case ImportProblem::busy:
      return shown(t.path) + ": busy in another copy of the program; left as it was";
    default:
      break;
  }
  if (outcome.problem == ImportProblem::failed || !outcome.clean) {
    return shown(t.path) + ": could not be rewritten; left as it was";
  }
  return shown(job.gif) + ": changed while it was imported; " + frame + " left unchanged";
}

int importVerb(Invocation& call) {
  Session session(call.host.files());
  Program& program = session.program;
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  needExtension(t);
  const PixFrames all = framesOf(session, t);
  const std::vector<std::string> files(call.operands.begin() + 1, call.operands.end());
  std::size_t withoutGif = 0;
  const std::vector<ImportJob> jobs =
      files.empty() ? jobsForFolder(call, session, t, all, withoutGif) : jobsForFiles(call, session, t, all, files);
  loadGamePalette(call, session, t);
  aimAt(session, t);
  program.preferences = call.host.preferences();
  if (call.has("--keep-indices")) program.preferences.keepIndices = true;
  // The file is held for the whole series against other copies of the
  // program (each import holds it too).
  const LockAttempt hold = program.files.lock(t.path);
  if (hold.outcome == LockOutcome::busy) {
    throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing imported"};
  }
  // As the screen's I: the graphics mode, on which the GIF is decoded.
  loadDacPalette(program);

  // Every picture that passes the check joins one rewrite of the PIX file,
  // made after the last; nothing is shown and nothing waits, so a size that
  // differs is reported.
  ImportDisplay unseen;
  ImportSeries series(program, unseen);
  std::vector<const ImportJob*> taken;
  Progress progress(call, "importing", jobs.size());
  std::size_t frames = 0;
  std::size_t failures = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    progress.step(i + 1);
    const ImportJob& job = jobs[i];
    frames += job.frames;
    const std::string refusal = pictureRefusal(program, job, all, t);
    if (!refusal.empty()) {
      progress.message(refusal);
      failures += job.frames;
      continue;
    }
    series.add(job.name, job.gif, job.number);
    taken.push_back(&job);
  }
  const std::vector<ImportOutcome>& outcomes = series.finish();
  std::string said;  // a failure of the one rewrite is told once
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const ImportJob& job = *taken[i];
    const std::string failure = importFailure(outcomes[i], job, t);
    if (!failure.empty()) {
      if (failure != said) progress.message(failure);
      said = failure;
      failures += job.frames;
      continue;
    }
    if (!call.quiet()) {
      if (const std::string note = colourNote(outcomes[i], job); !note.empty()) progress.message(note);
      progress.clear();
      call.host.out() << shown(job.gif) << "\n";
    }
  }
  progress.clear();
  if (withoutGif != 0 && !call.quiet()) {
    call.host.err() << "amblecraft: " << withoutGif << " of " << all.frames.size() << " "
                    << framesWord(all.frames.size()) << " of " << t.label << " had no GIF or PNG file; left as they are\n";
  }
  if (failures != 0) {
    // One failure has said it all; a count tells how much of more went in.
    if (frames > 1) {
      call.host.err() << "amblecraft: " << failures << " of " << frames << " " << framesWord(frames)
                      << " not imported\n";
    }
    return kExitPartial;
  }
  return kExitDone;
}

// ---------------------------------------------------------------------------
// palette

int paletteVerb(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  const std::string format = call.value("--format", "gpl");
  const bool toFile = call.has("--out");
  if ((format == "act" || format == "png") && !toFile && call.host.outIsTerminal()) {
    throw CliStop{kExitUsage, "an " + format + " palette is binary; give --out FILE or redirect the output"};
  }
  const std::array<Rgb8, 256> colours = gamePalette(session.program);
  const std::vector<std::uint8_t> bytes = paletteFile(*paletteFormatNamed(format), colours, "drrender");
  if (bytes.empty()) throw CliStop{kExitPartial, "the palette could not be encoded"};
  if (!toFile) {
    call.host.out().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return kExitDone;
  }
  const std::string file = call.value("--out");
  if (file.empty() || call.host.isDirectory(file)) throw CliStop{kExitUsage, "--out " + shownValue(file) + ": not a file name"};
  if (const std::size_t slash = file.find_last_of('/'); slash != std::string::npos && slash > 0) {
    const std::string folder = file.substr(0, slash);
    if (!call.host.isDirectory(folder)) {
      throw CliStop{kExitUsage, "--out " + shown(file) + ": no such folder " + shown(folder)};
    }
  }
  if (!writeWhole(session.program, file, bytes)) throw CliStop{kExitPartial, shown(file) + ": cannot be written"};
  if (!call.quiet()) call.host.out() << shown(file) << "\n";
  return kExitDone;
}

}  // namespace

PedFile findPedFile(Invocation& call, const std::string& arg) {
  Session session(call.host.files());
  return resolvePed(call, session, arg, false);
}

std::array<Rgb8, 256> findGamePalette(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  return gamePalette(session.program);
}

std::vector<VerbRule> standardVerbs() {
  const OptionRule json{"--json", "", {}, "one JSON document in place of the table"};
  std::vector<VerbRule> verbs;
  verbs.push_back({"list", "", "the 31 catalogue entries, their files and frame counts", {json}, 0, 0,
                   listVerb});
  verbs.push_back({"frames", "PED", "every frame of a PIX file: number, name, size, origin",
                   {json}, 1, 1, framesVerb});
  verbs.push_back({"export", "PED [FRAME...]", "frames (default: all) to BMP, GIF or PNG files",
                   {{"--format", "FORMAT", {"bmp", "gif", "png"}, "bmp (as the screen's E key writes them), gif or png"},
                    {"--opaque", "", {}, "png: no transparency (index 0 is shown in its colour)"},
                    {"--out", "DIR", {}, "the folder to write to; default: the current one"}},
                   1, -1, exportVerb,
                   "A BMP is the file the screen writes for the frame; a GIF or PNG holds the\n"
                   "frame's indices unchanged with the whole game palette, ready to edit and\n"
                   "import again. A PNG makes index 0, the background, transparent, so that\n"
                   "editors show the figure on their checkerboard.\n"});
  verbs.push_back({"import", "PED [FILE...]", "edited GIF, PNG or BMP files back into the PIX file",
                   {{"--from", "DIR", {}, "without FILE: each frame from DIR/<frame>.GIF or .PNG"},
                    {"--frame", "N", {}, "the one FILE goes into frame number N"},
                    {"--keep-indices", "", {}, "take the file's indices as they are, not its colours"}},
                   1, -1, importVerb,
                   "Each FILE goes into the frames whose name without extension is the\n"
                   "file's (ZIMWLK02.GIF into ZIMWLK02.PIX), as the screen's I key takes it;\n"
                   "without FILE every frame whose GIF (or else PNG) is in the folder. The\n"
                   "first import keeps the file as it was in a .BAK beside it; the PIX file\n"
                   "is replaced whole or not at all. A file must have the frame's size.\n"
                   "Colours are matched to the game palette: a file whose colour table is\n"
                   "still the game's gives its indices unchanged; otherwise each colour goes\n"
                   "to the game index of that colour, or of the nearest one, and transparent\n"
                   "pixels to index 0. --keep-indices (or AMBLECRAFT_KEEP_INDICES=1) takes\n"
                   "an indexed file's indices as they are.\n"});
  verbs.push_back({"restore", "PED", "the PIX file from its .BAK backup", {}, 1, 1,
                   restoreVerb});
  verbs.push_back({"palette", "", "the game palette as a GIMP, JASC, raw or PNG palette",
                   {{"--format", "FORMAT", {"gpl", "pal", "act", "png"},
                     "gpl (GIMP, the default), pal (JASC), act or png"},
                    {"--out", "FILE", {}, "the file to write; default: standard output"}},
                   0, 0, paletteVerb});
  verbs.push_back({"help", "[VERB]", "the usage of the program or of one verb", {}, 0, 1, nullptr});
  return verbs;
}

}  // namespace amble
