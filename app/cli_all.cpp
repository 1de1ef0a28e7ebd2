/*
 * Exports the frames of all catalogue files to one folder, or imports a folder of pictures back by
 * file name. Both directions read the catalogue with readGame() and name the frames with
 * namesOfGame(), so a name the export wrote leads the import to the same frame. Index pairs (file,
 * frame) refer to that one `game` vector, which must not change while pointers into it are held.
 * Writes gather in a FileBatch, and successes are told only after its finish(). An unreadable file
 * or a refused picture is counted and the run goes on, ending in kExitPartial.
 */
#include "app/cli_all.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "app/cli_export.h"
#include "app/cli_import.h"
#include "app/cli_session.h"
#include "app/cli_text.h"
#include "convert/colour_match.h"
#include "convert/pix_rewrite.h"
#include "peds/catalogue_rows.h"

namespace amble::cli {

// Takes the files in order and notes each name used in `taken`, in upper case. With file A holding
// X and file B holding x and X, the results are X, B-x and B-X-2: B-X is taken already, as case
// does not count. A changed name enters `taken` too, so a later frame cannot get it. pixBases
// needs an entry for each entry of frameNames.
std::vector<std::vector<GameFrameName>> gameFrameNames(const std::vector<std::string>& pixBases,
                                                       const std::vector<std::vector<std::string>>& frameNames) {
  std::vector<std::vector<GameFrameName>> out(frameNames.size());
  std::map<std::string, std::pair<std::size_t, std::size_t>> taken;  // base (upper case) -> its frame
  for (std::size_t i = 0; i < frameNames.size(); ++i) {
    for (std::size_t k = 0; k < frameNames[i].size(); ++k) {
      GameFrameName n;
      const std::optional<std::string> own = plainFileBase(frameNames[i][k]);
      if (own) {
        n.named = true;
        n.base = *own;
        // The holder recorded is that of the frame's own base, even where the base with the PIX
        // name before it is taken as well: for B-X-2 it is frame X of file A.
        if (const auto it = taken.find(upperCase(*own)); it != taken.end()) {
          n.renamed = true;
          n.takenByFile = it->second.first;
          n.takenByFrame = it->second.second;
          n.base = pixBases[i] + "-" + *own;
          for (int j = 2; taken.count(upperCase(n.base)) != 0; ++j) n.base = pixBases[i] + "-" + *own + "-" + std::to_string(j);
        }
        taken.emplace(upperCase(n.base), std::pair(i, k));
      }
      // A frame without a usable name still gets its entry, so that out[i][k] stays in step with
      // frameNames[i][k].
      out[i].push_back(std::move(n));
    }
  }
  return out;
}

std::string missingPed(const std::string& verb) {
  return verb + ": missing arguments; usage: amblecraft " + verb + (verb == "export" ? " PED [FRAME...]" : " PED [FILE...]") +
         " [OPTION...], or amblecraft " + verb + " --all";
}

namespace {

// One catalogue entry's PIX file, read once.
struct GameFile {
  PedFile t;
  std::string base;  // the PIX file's name without its extension: ZIM
  std::optional<PixModel> model;
  PixFrames frames;
};

// Every catalogue entry whose PIX file is there, in catalogue order, each
// read once (the game found already). One that cannot be read is told and
// counted in `unread`.
std::vector<GameFile> readGame(Invocation& call, Session& session, std::size_t& unread) {
  std::vector<GameFile> game;
  unread = 0;
  for (int e = 1; e <= kCatalogueEntries; ++e) {
    GameFile g;
    g.t = PedFile{e, pixPathIn(session.pixDir, e), catalogueRow(e).pixFile};
    const FileInfo info = call.host.files().inspect(g.t.path);
    // A missing file is passed over in silence, but one reported missing with a link loop goes on
    // to framesRead(). Skipped entries leave no gap, so a catalogue number cannot be worked out
    // from an index into `game`.
    if (info.kind == FileKind::missing && !info.linkLoop) continue;
    const std::string file = catalogueRow(e).pixFile;
    g.base = file.substr(0, file.rfind('.'));
    // Caught here, a file that cannot be read does not end the run. The status it was thrown with
    // is dropped; `unread` makes the callers end with kExitPartial instead.
    try {
      g.frames = framesRead(session, g.t, g.model);
    } catch (const CliStop& stop) {
      call.host.err() << "amblecraft: " << stop.message << "\n";
      ++unread;
      continue;
    }
    game.push_back(std::move(g));
  }
  return game;
}

// Builds both lists in the order of `game`, so result[i][k] names game[i].frames.frames[k]. A
// frame's name depends on the files before it: with fewer of them read, a later frame may keep its
// plain name.
std::vector<std::vector<GameFrameName>> namesOfGame(const std::vector<GameFile>& game) {
  std::vector<std::string> bases;
  std::vector<std::vector<std::string>> names;
  for (const GameFile& g : game) {
    bases.push_back(g.base);
    names.emplace_back();
    for (const FrameInfo& f : g.frames.frames) names.back().push_back(f.name);
  }
  return gameFrameNames(bases, names);
}

std::string countOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int exportAll(Invocation& call) {
  if (!call.operands.empty()) throw CliStop{kExitUsage, "--all exports every frame of the game; give no PED or FRAME"};
  if (call.has("--sheet") || call.has("--animation") || call.has("--fps") || call.has("--frames")) {
    throw CliStop{kExitUsage, "--all writes one file a frame; --sheet, --animation, --fps and --frames go with a PED"};
  }
  // Checks --out and --opaque before the game is looked for, so their usage errors come first. The
  // job has no colour table yet; it is set once the game is found.
  ExportJob job = exportJob(call);
  Session session(call.host.files());
  findGame(call, session);
  job.bmpTable = gameColourTable(session);
  std::size_t unread = 0;
  const std::vector<GameFile> game = readGame(call, session, unread);
  // With files present but none readable the run goes on with no frames, and `unread` gives the
  // status at the end.
  if (game.empty() && unread == 0) throw CliStop{kExitPartial, "no PIX file of the catalogue in the game; nothing exported"};
  const auto names = namesOfGame(game);
  std::size_t total = 0;
  for (const GameFile& g : game) total += g.frames.frames.size();

  FileSystem& files = call.host.files();
  const std::string extension = pictureExtension(job.format);
  Progress progress(call, "exporting", total);
  std::size_t failures = 0, done = 0;
  // Every file of the run goes to the disk in one batch at the end.
  std::vector<ExportedFile> exported;
  FileBatch batch(files);
  for (std::size_t i = 0; i < game.size(); ++i) {
    const GameFile& g = game[i];
    for (std::size_t k = 0; k < g.frames.frames.size(); ++k) {
      progress.step(++done);
      const FrameInfo& f = g.frames.frames[k];
      const GameFrameName& n = names[i][k];
      if (n.renamed && !call.quiet()) {
        const GameFile& holder = game[n.takenByFile];
        progress.message(shown(job.prefix + *fileBase(f) + extension) + ": " + frameLabel(g.t, f) +
                         " shares the name of " + frameLabel(holder.t, holder.frames.frames[n.takenByFrame]) +
                         "; written as " + shown(job.prefix + n.base + extension));
      }
      const std::optional<std::string> file =
          exportOneFrame(files, g.t, f, g.model, n.named ? std::optional(n.base) : std::nullopt, job, progress);
      if (!file) {
        ++failures;
        continue;
      }
      exported.push_back({*file, &g.t, &f});
    }
  }
  failures += reportExported(call, progress, exported, batch.finish());
  progress.clear();
  if (failures != 0 && total > 1) {
    call.host.err() << "amblecraft: " << failures << " of " << total << " " << framesWord(total) << " not exported\n";
  }
  // Unread files are in neither number of the line above, yet they too make the run partial.
  return failures != 0 || unread != 0 ? kExitPartial : kExitDone;
}

namespace {

// A frame whose pixels a picture changes.
struct Change {
  int number = 0;
  std::vector<std::uint8_t> indices;
  std::string picture;
  std::string note;  // what the colour match did, or ""
};

// A PIX file rewritten in the run's batch, held until the batch is in place.
struct Rewritten {
  const GameFile* file;
  std::unique_ptr<PixRewrite> rewrite;
  std::vector<Change> changes;
};

// The words of a problem that keeps a whole PIX file out.
std::string fileProblem(ImportProblem problem, const PedFile& t, const std::string& picture, LockProblem lock) {
  Names n;
  n.gif = shown(picture);
  n.pix = shown(t.path);
  n.backup = shown(siblingPath(t.path, ".BAK"));
  n.lock = lock;
  return problemLine(problem, n);
}

}  // namespace

int importAll(Invocation& call) {
  if (!call.operands.empty()) throw CliStop{kExitUsage, "--all takes the pictures of --from DIR; give no PED or FILE"};
  if (call.has("--frame") || call.has("--sheet") || call.has("--resize") || call.has("--origin")) {
    throw CliStop{kExitUsage, "--all takes each picture at its frame's size; --frame, --sheet, --resize and --origin go with a PED"};
  }
  if (!call.has("--from")) throw CliStop{kExitUsage, "--all needs --from DIR, the folder of pictures"};
  const std::string dir = call.value("--from");
  if (dir.empty() || !call.host.isDirectory(dir)) throw CliStop{kExitUsage, "--from " + shownValue(dir) + ": no such folder"};
  Session session(call.host.files());
  findGame(call, session);
  // Without a palette an indexed picture keeps its indices and a
  // true-colour one is refused.
  std::optional<GamePalette> palette;
  if (const auto table = readGameColourTable(session)) palette = paletteFromBmpTable(*table);
  std::size_t unread = 0;
  const std::vector<GameFile> game = readGame(call, session, unread);
  const auto names = namesOfGame(game);
  std::optional<std::vector<std::string>> listing = call.host.namesIn(dir);
  if (!listing) throw CliStop{kExitPartial, "--from " + shown(dir) + ": cannot be read; nothing imported"};
  std::sort(listing->begin(), listing->end());

  // Each picture to the frame of its name: the export names, in any case,
  // with the extension of a picture format.
  std::map<std::string, std::pair<std::size_t, std::size_t>> frameOf;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t k = 0; k < names[i].size(); ++k) {
      // gameFrameNames() gives no two frames the same name, case aside, so emplace() drops no
      // frame here.
      if (names[i][k].named) frameOf.emplace(upperCase(names[i][k].base), std::pair(i, k));
    }
  }
  const auto formats = pictureFormats();
  // Keyed by file, then frame, so the frames of one PIX file lie together and the loop over `game`
  // can take them as one run. The number kept with each picture is its format's row, by which a
  // frame's pictures are ranked.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::pair<std::size_t, std::string>>> routed;
  std::size_t strays = 0;
  std::string firstStray;
  for (const std::string& name : *listing) {
    const std::size_t dot = name.rfind('.');
    // A name without an extension and one like ".png" are passed over, as are files with other
    // extensions; none of these count as strays.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string extension = upperCase(name.substr(dot));
    const auto row = std::find_if(formats.begin(), formats.end(),
                                  [&](const PictureFormatRow& r) { return extension == r.extension; });
    if (row == formats.end()) continue;
    const auto frame = frameOf.find(upperCase(name.substr(0, dot)));
    if (frame == frameOf.end()) {
      if (strays++ == 0) firstStray = name;
      continue;
    }
    routed[frame->second].emplace_back(static_cast<std::size_t>(row - formats.begin()), name);
  }
  const std::string prefix = withSeparator(dir);
  const std::string strayWords =
      strays == 0 ? "" : "; " + countOf(strays, "picture", "pictures") + " matched no frame: first " + shown(prefix + firstStray);
  if (routed.empty()) {
    throw CliStop{kExitPartial, "no picture in " + shown(dir) + " is named after a frame of the game; nothing imported" +
                                    (strays == 0 ? "" : " (" + strayWords.substr(2) + ")")};
  }

  FileSystem& files = call.host.files();
  const ImportRules rules{call.host.preferences().keepIndices || call.has("--keep-indices")};
  Progress progress(call, "importing", routed.size());
  std::size_t failures = 0, done = 0;
  // Declared before the batch and so destroyed after it: on an exception the batch goes first,
  // while the rewrites made under it still exist.
  std::vector<Rewritten> rewritten;
  // Every PIX file of the run goes to the disk in one batch at the end.
  FileBatch batch(files);
  for (std::size_t i = 0; i < game.size(); ++i) {
    const GameFile& g = game[i];
    std::vector<Change> changes;
    bool refused = false;
    // With keys (0,3), (2,1) and (2,4), file 1 starts at (2,1) and stops at once, and file 2 takes
    // two frames.
    for (auto it = routed.lower_bound({i, 0}); it != routed.end() && it->first.first == i; ++it) {
      progress.step(++done);
      const FrameInfo& f = g.frames.frames[it->first.second];
      // A frame with pictures of several formats takes one, as an import
      // looks for them: GIF, then PNG, then BMP.
      std::vector<std::pair<std::size_t, std::string>>& pictures = it->second;
      // Sorts by format row, then by name, so two pictures of one format whose names differ in
      // case have a fixed winner too.
      std::sort(pictures.begin(), pictures.end());
      const std::string picture = prefix + pictures.front().second;
      for (std::size_t p = 1; p < pictures.size() && !call.quiet(); ++p) {
        progress.message(shown(prefix + pictures[p].second) + ": not imported; " + frameLabel(g.t, f) + " takes " +
                         shown(picture));
      }
      const auto bytes = readPictureFile(files, picture);
      if (!bytes) {
        progress.message(shown(picture) + ": " + whyUnopened(files.inspect(picture)) + "; " + frameLabel(g.t, f) +
                         " left unchanged");
        // The loop goes on after a refusal, so that the other bad pictures of the file are told in
        // the same run.
        refused = true;
        ++failures;
        continue;
      }
      const ImportJob job{picture, f.name, f.number, &f, 1, bytes};
      DecidedFrames decided;
      const std::string refusal = decide(job, g.frames, g.t, palette ? &*palette : nullptr, rules, decided);
      if (!refusal.empty()) {
        progress.message(refusal);
        refused = true;
        ++failures;
        continue;
      }
      ImportDecision& d = decided.at(f.number);
      // Pixels that match are neither a change nor a failure, so a PIX file whose pictures all
      // match is not written. If the present pixels cannot be read, the picture counts as a
      // change.
      const std::optional<std::vector<std::uint8_t>> now = framePixels(files, g.t, f, g.model);
      if (now && *now == d.indices) continue;  // the frame as it is: nothing to write
      changes.push_back({f.number, std::move(d.indices), picture, colourNote(d, job)});
    }
    if (refused) {
      // A refused picture keeps its whole PIX file as it was.
      if (!changes.empty()) {
        progress.message(shown(g.t.path) + ": left as it was; " + countOf(changes.size(), "more frame", "more frames") +
                         " of it not imported");
      }
      // The refused pictures are counted already. Of five pictures with one refused, one equal to
      // its frame and three changed, this adds 3 and makes 4 failures.
      failures += changes.size();
      continue;
    }
    if (changes.empty()) continue;
    auto rewrite = std::make_unique<PixRewrite>(files, g.t.path);
    ImportProblem problem = rewrite->open();
    // Decided on the file as first read: one that another program changed
    // meanwhile is left to it.
    if (problem == ImportProblem::none && (!g.model || writePixModel(rewrite->model()) != writePixModel(*g.model))) {
      progress.message(shown(g.t.path) + ": changed by another program meanwhile; left as it is");
      failures += changes.size();
      continue;
    }
    if (problem == ImportProblem::none) {
      for (Change& c : changes) rewrite->replace(c.number, std::move(c.indices));
      // The backup comes first: when backUp() fails, write() is not tried, and the file is not
      // rewritten without one.
      if (!rewrite->backUp() || !rewrite->write()) problem = ImportProblem::failed;
    }
    if (problem != ImportProblem::none) {
      progress.message(fileProblem(problem, g.t, changes.front().picture, rewrite->lockProblem()));
      failures += changes.size();
      continue;
    }
    rewritten.push_back({&g, std::move(rewrite), std::move(changes)});
  }
  const std::vector<std::string> kept = batch.finish();
  std::size_t frames = 0, pixFiles = 0;
  for (const Rewritten& r : rewritten) {
    // A PIX file listed by finish() did not get into place: all its changes become failures, and
    // none of its pictures is named as imported.
    if (std::find(kept.begin(), kept.end(), r.file->t.path) != kept.end()) {
      progress.message(fileProblem(ImportProblem::failed, r.file->t, r.changes.front().picture, LockProblem::none));
      failures += r.changes.size();
      continue;
    }
    frames += r.changes.size();
    ++pixFiles;
    if (call.quiet()) continue;
    for (const Change& c : r.changes) {
      if (!c.note.empty()) progress.message(c.note);
      progress.clear();
      call.host.out() << shown(c.picture) << "\n";
    }
  }
  progress.clear();
  if (failures != 0 && routed.size() > 1) {
    call.host.err() << "amblecraft: " << failures << " of " << routed.size() << " " << framesWord(routed.size())
                    << " not imported\n";
  }
  if (!call.quiet()) {
    call.host.err() << "amblecraft: " << countOf(frames, "frame", "frames") << " into "
                    << countOf(pixFiles, "file", "files") << strayWords << "\n";
  }
  return failures != 0 || unread != 0 ? kExitPartial : kExitDone;
}

}  // namespace amble::cli
