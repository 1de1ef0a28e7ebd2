// The import verb: edited GIF, PNG or BMP files back into a PIX file.
#include "app/cli_import.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>

#include "app/cli_all.h"
#include "app/cli_reshape.h"
#include "app/cli_sheet.h"
#include "app/cli_text.h"
#include "app/cli_verbs.h"
#include "app/status_words.h"
#include "convert/gif_decoder.h"
#include "convert/import_decision.h"
#include "convert/picture_formats.h"
#include "convert/pix_rewrite.h"
#include "peds/palettes.h"

namespace amble::cli {

// A null result means that the file could not be opened; callers then inspect the path for the
// reason. The bytes are shared because one picture may serve several jobs, when its name fits more
// than one frame name.
std::shared_ptr<const std::vector<std::uint8_t>> readPictureFile(FileSystem& files, const std::string& path) {
  int error = 0;
  DosFile file(files, error);
  if (!file.openRead(path)) return nullptr;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file.readRest(kMaxPictureBytes));
  file.close();
  return bytes;
}

namespace {

// Drops the folder and the last extension only: art/ZIMWLK02.GIF gives ZIMWLK02, and A.B.GIF gives
// A.B. A dot in first place is not taken as an extension, so .GIF stays as it is instead of
// becoming an empty name.
std::string baseOfFile(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Several frames of one file may carry the same name, and one picture then goes into all of them.
// This count is what a job adds to the totals of frames tried and failed. The comparison is exact,
// case included, as it is in decide.
std::size_t framesNamed(const PixFrames& all, const std::string& name) {
  return static_cast<std::size_t>(
      std::count_if(all.frames.begin(), all.frames.end(), [&](const FrameInfo& f) { return f.name == name; }));
}

// Turns each FILE argument into one job for each distinct frame name it fits, or into a single job
// with --frame. The jobs keep pointers into all.frames, so that list must outlive them and must
// not grow or be reordered.
std::vector<ImportJob> jobsForFiles(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                                    const std::vector<std::string>& files) {
  if (call.has("--from")) throw CliStop{kExitUsage, "--from DIR imports every frame; give it without FILE arguments"};
  if (call.has("--frame") && files.size() != 1) throw CliStop{kExitUsage, "--frame N takes exactly one FILE"};
  std::vector<ImportJob> jobs;
  for (const std::string& file : files) {
    const auto bytes = readPictureFile(session.files, file);
    if (!bytes) {
      // Only a file that is not there is a mistake in the arguments; one
      // that is there and cannot be read is a failure, and says why.
      const FileInfo info = session.files.inspect(file);
      if (info.kind == FileKind::missing && !info.linkLoop) throw CliStop{kExitUsage, shown(file) + ": no such file"};
      throw CliStop{kExitPartial, shown(file) + ": " + whyUnopened(info) + "; nothing imported"};
    }
    if (call.has("--frame")) {
      const std::string arg = call.value("--frame");
      // Text that is not all digits becomes 0, which the range test below refuses with the same
      // message as a number past the last frame.
      const int n = allDigits(arg) ? std::stoi(arg) : 0;
      if (n < 1 || n > static_cast<int>(all.frames.size())) {
        throw CliStop{kExitUsage, t.label + ": no frame " + displayText(arg) + " (the file holds " +
                                   std::to_string(all.frames.size()) + " frames)"};
      }
      const FrameInfo& f = all.frames[static_cast<std::size_t>(n - 1)];
      // A number other than 0 ties the job to that one frame, even when others share its name,
      // hence the frame count of 1.
      jobs.push_back({file, f.name, n, &f, 1, bytes});
      continue;
    }
    // The file's name without its extension is the frame's.
    const std::string base = upperCase(baseOfFile(file));
    // Holds the names exactly as the file spells them, though they are matched in upper case. Two
    // frames named a.pix and A.PIX thus give two jobs, which decide needs because it selects
    // frames by exact name.
    std::set<std::string> names;
    for (const FrameInfo& f : all.frames) {
      const std::string name = upperCase(f.name);
      // The last four characters are taken off as the extension, so ZIMWLK02.PIX is compared as
      // ZIMWLK02, and a name of four characters or fewer cannot match. The insert must stay last
      // in the condition: only matching names may enter the set, or the test for no match at all
      // would not work.
      if (name.size() > 4 && name.substr(0, name.size() - 4) == base && names.insert(f.name).second) {
        jobs.push_back({file, f.name, 0, &f, framesNamed(all, f.name), bytes});
      }
    }
    if (names.empty()) {
      throw CliStop{kExitUsage, shown(file) + ": " + t.label + " has no frame named " + displayText(baseOfFile(file)) +
                                 " (or give --frame N)"};
    }
  }
  return jobs;
}

// Looks in the folder for a picture of each distinct frame name, the current folder when --from is
// not given. A name without a picture is no error as long as another one has one; withoutGif
// counts the frames passed over for the caller's note.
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
    // The callback both tests a candidate path and keeps what it read, so the picture is not
    // opened a second time. When the frame has no usable file name, nothing is tried and bytes
    // stays null.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    const std::string file = base ? soughtPicture(prefix + *base, [&](const std::string& path) {
      bytes = readPictureFile(session.files, path);
      return bytes != nullptr;
    }) : "";
    if (bytes) {
      jobs.push_back({file, f.name, 0, &f, framesNamed(all, f.name), bytes});
    } else {
      // Adds every frame of this name at once, because the later ones are skipped by the set at
      // the top of the loop.
      withoutGif += framesNamed(all, f.name);
    }
  }
  if (jobs.empty()) {
    throw CliStop{kExitPartial, "no GIF or PNG file for any frame of " + t.label + " in " +
                                 shown(dir.empty() ? "." : dir) + "; nothing imported"};
  }
  return jobs;
}

}  // namespace

// Fills in only what is known from the job and the frame. The detail, the two sizes, the lock
// problem and the true format start out as placeholders; a caller must set those its message uses
// before it calls problemLine.
Names namesOf(const ImportJob& job, const PedFile& t, const FrameInfo& frame) {
  return {shown(job.gif), frameLabel(t, frame), shown(t.path), shown(siblingPath(t.path, ".BAK")), "", "", "",
          LockProblem::none, PictureFormat::gif};
}

// An empty string means no problem, and decide and its callers take it so. A new ImportProblem
// value therefore needs a case of its own here: without one it would fall through to the empty
// string at the end, and the refused picture would pass as accepted.
std::string problemLine(ImportProblem problem, const Names& n) {
  switch (problem) {
    case ImportProblem::none:
      return "";
    case ImportProblem::notThisFormat:
      return n.gif + ": not a " + formatRow(n.format).word + " file; " + n.frame + " left unchanged";
    case ImportProblem::unknownBlock:
      return n.gif + ": holds a block of unknown type; " + n.frame + " left unchanged";
    case ImportProblem::invalidData:
      return n.gif + ": holds invalid or truncated image data; " + n.frame + " left unchanged";
    case ImportProblem::noImage:
      return n.gif + ": holds no image; " + n.frame + " left unchanged";
    case ImportProblem::damaged:
      return n.gif + ": damaged (" + n.detail + "); " + n.frame + " left unchanged";
    case ImportProblem::unsupported:
      return n.gif + ": " + n.detail + " is not supported; " + n.frame + " left unchanged";
    case ImportProblem::otherSize:
      return n.gif + ": " + n.pictureSize + ", but " + n.frame + " is " + n.frameSize + "; left unchanged";
    case ImportProblem::severalImages:
      return n.gif + " holds " + n.detail + "; a frame takes one picture: use --sheet";
    case ImportProblem::noGamePalette:
      return n.gif + ": true colour, and no game palette to match its colours with; " + n.frame + " left unchanged";
    case ImportProblem::tooLarge:
      return n.frame + ": larger than 320 x 200, cannot be imported";
    case ImportProblem::unsafeName:
      return n.frame + ": the name cannot be used as a file name; not imported";
    case ImportProblem::gifNotRegular:
      return n.gif + ": not a regular file; " + n.frame + " left unchanged";
    case ImportProblem::pixNotRegular:
      return n.pix + ": not a regular file; left as it is";
    case ImportProblem::backupNotRegular:
      return n.backup + ": not a regular file; " + n.pix + " left as it was";
    case ImportProblem::pixMissing:
      return n.pix + ": not found";
    case ImportProblem::pixUnreadable:
      return n.pix + ": cannot be read; left as it is";
    case ImportProblem::readOnly:
      return n.pix + ": read-only; left as it is";
    case ImportProblem::busy:
      return n.pix + ": busy in another copy of the program; left as it was";
    case ImportProblem::noFrames:
      return n.pix + ": holds no frames; nothing imported";
    case ImportProblem::noFrameSelected:
      return n.frame + ": no such frame; nothing imported";
    case ImportProblem::backupIsLink:
      return n.backup + " is a link; nothing imported";
    case ImportProblem::lockUnusable:
      return n.pix + ": its lock file " + lockFileName(n.pix) + " " + lockProblemText(n.lock) + "; nothing imported";
    case ImportProblem::failed:
      return n.pix + ": could not be rewritten; left as it was";
    case ImportProblem::unsynced:
      return n.pix + ": rewritten, but its folder could not be synced to the disk";
  }
  return "";
}

namespace {

// A problem of the picture itself, the same for every frame it may go into.
bool ofThePicture(ImportProblem problem) {
  return problem != ImportProblem::none && problem != ImportProblem::otherSize &&
         problem != ImportProblem::tooLarge && problem != ImportProblem::noGamePalette;
}

}  // namespace

// What the picture is says most: a picture that cannot be read is named
// first, then the first frame that is too large or of another size, then a
// missing game palette.
std::string decide(const ImportJob& job, const PixFrames& all, const PedFile& t, const GamePalette* game,
                   ImportRules rules, DecidedFrames& decided) {
  // One screen buffer serves all the frames of the job; each decision wraps it in a GifScreen of
  // its own.
  std::vector<std::uint8_t> screen(kGifScreenBytes);
  const PictureFormat format = pictureFormatFor(job.gif, *job.bytes);
  std::string pictureRefusal, frameRefusal, paletteRefusal;
  for (const FrameInfo& f : all.frames) {
    // A job number of 0 takes every frame of the name; any other number narrows it to that single
    // frame.
    if (f.name != job.name || (job.number != 0 && f.number != job.number)) continue;
    ImportDecision d = decideImport(*job.bytes, format, ImportTarget{f.width, f.height}, game, rules,
                                    GifScreen(screen.data(), kGifScreenBytes));
    // A fault of the picture is the same whichever frame it was meant for, so the first frame
    // stands for all; a size problem names the very frame that it concerns.
    Names names = namesOf(job, t, ofThePicture(d.refusal) ? *job.first : f);
    names.detail = d.detail;
    names.format = d.format;
    names.pictureSize = std::to_string(d.width) + " x " + std::to_string(d.height);
    names.frameSize = std::to_string(f.width) + " x " + std::to_string(f.height);
    if (ofThePicture(d.refusal)) {
      if (pictureRefusal.empty()) pictureRefusal = problemLine(d.refusal, names);
    } else if (d.refusal == ImportProblem::noGamePalette) {
      if (paletteRefusal.empty()) paletteRefusal = problemLine(d.refusal, namesOf(job, t, *job.first));
    } else if (!d.accepted()) {
      if (frameRefusal.empty()) frameRefusal = problemLine(d.refusal, names);
    }
    // Refused decisions are stored as well, since importResized looks through them for the size
    // refusal. A caller must therefore check the returned text before it uses any indices from
    // here.
    decided.emplace(f.number, std::move(d));
  }
  if (!pictureRefusal.empty()) return pictureRefusal;
  if (!frameRefusal.empty()) return frameRefusal;
  return paletteRefusal;
}

// At most one note comes back, and a missing game palette goes before anything about matching. An
// empty string means there is nothing to tell, as when the indices were not matched at all. The
// count is of colours, not pixels: 1 gives "1 colour", 3 gives "3 colours".
std::string colourNote(const ImportDecision& d, const ImportJob& job) {
  const std::string gif = shown(job.gif);
  if (d.noGamePalette) return gif + ": no game palette found; its indices were taken as they are";
  if (d.colours != MatchOutcome::matched) return "";
  if (d.approximated == 0) return gif + ": colours matched to the game palette";
  return gif + ": " + std::to_string(d.approximated) + (d.approximated == 1 ? " colour" : " colours") +
         " not in the game palette, the nearest used";
}

namespace {

// The words for what made the file refuse every picture that its frames
// took (the PIX file read-only, the backup's name taken, a step that
// failed), told once.
void tellRefused(ImportProblem problem, LockProblem lock, const std::vector<const ImportJob*>& taken,
                 const PedFile& t, Progress& progress, std::size_t& failures) {
  std::string said;
  // Most of these lines name just the PIX file and come out the same for each job, so a line equal
  // to the one before it is not repeated. The failures are still added for every job, since none
  // of its frames counts as imported.
  for (const ImportJob* job : taken) {
    Names names = namesOf(*job, t, *job->first);
    names.lock = lock;
    const std::string line = problemLine(problem, names);
    if (line != said) progress.message(line);
    said = line;
    failures += job->frames;
  }
}

// --origin X,Y: two numbers 0-65535.
std::array<int, 2> originOption(const std::string& value) {
  // Splits at the first comma: 160,100 gives 160 and 100, while 1,2,3 leaves "2,3" for y, which
  // fails the digit test. The upper limit is that of the 16-bit origin fields in a frame's header.
  const std::size_t comma = value.find(',');
  const std::string x = value.substr(0, comma), y = comma == std::string::npos ? "" : value.substr(comma + 1);
  if (!allDigits(x) || !allDigits(y) || std::stoi(x) > 65535 || std::stoi(y) > 65535) {
    throw CliStop{kExitUsage, "--origin " + shownValue(value) + ": not X,Y (two numbers 0 to 65535)"};
  }
  return {std::stoi(x), std::stoi(y)};
}

// import --resize: each picture goes into its frames at the picture's size
// (the origin kept in its relative place, or --origin), all of them in one
// rewrite of the file. Every picture and every limit of the layout is
// checked first: a refusal leaves the file as it was and imports nothing.
int importResized(Invocation& call, PixRewrite& rewrite, const PedFile& t, const PixFrames& all,
                  const std::vector<ImportJob>& jobs, const GamePalette* game, ImportRules rules) {
  std::optional<std::array<int, 2>> origin;
  if (call.has("--origin")) origin = originOption(call.value("--origin"));
  rules.resize = true;
  HeldPix pix(rewrite, t);
  // All edits go into this working copy, and nothing is written until every job has passed. That
  // is why any CliStop thrown in the loop leaves the file untouched.
  PixModel model = pix.model;
  std::vector<std::string> notes;
  for (const ImportJob& job : jobs) {
    DecidedFrames decided;
    const std::string refusal = decide(job, all, t, game, rules, decided);
    // Under the resize rules a size refusal means that the picture exceeds the screen, so it gets
    // its own words here. This has to come before the general refusal below, whose text would
    // speak of the frame's present size instead.
    for (const auto& [number, d] : decided) {
      if (d.refusal == ImportProblem::otherSize) {
        throw CliStop{kExitPartial, shown(job.gif) + ": " + sizeText(d.width, d.height) +
                                        ", larger than the 320 x 200 screen; nothing imported"};
      }
    }
    if (!refusal.empty()) throw CliStop{kExitPartial, refusal + "; nothing imported"};
    // Gathers the colour outcome for the job's single note; with several frames of one name the
    // last one's stands, all of them having been given the same picture.
    ImportDecision said;
    for (auto& [number, d] : decided) {
      const FrameInfo& f = all.frames[static_cast<std::size_t>(number - 1)];
      const bool first = f.number == 1;
      // The first frame does not take an origin from the user, so --origin is refused as soon as a
      // job reaches frame 1, even if other jobs would accept it.
      if (origin && first) {
        throw CliStop{kExitPartial, frameLabel(t, f) + ": " + refusalWords(ShapeRefusal::firstOrigin) +
                                        "; nothing imported"};
      }
      // Without --origin each axis is worked out from the frame's old origin, its old size and the
      // picture's new size. The old values come from the listing made before any edit.
      const int x = origin ? (*origin)[0] : keptOrigin(f.originX, f.width, d.width);
      const int y = origin ? (*origin)[1] : keptOrigin(f.originY, f.height, d.height);
      // The model is moved into the edit and comes back only on success. After a refusal the local
      // model no longer holds the file, so the code must leave by throwing and not go on to the
      // next frame.
      ShapeEdit edit = reshapeFrame(std::move(model), f.number, d.width, d.height, d.indices, x, y);
      if (!edit.model) {
        throw CliStop{kExitPartial, shown(job.gif) + ": " + sizeText(d.width, d.height) + " for " +
                                        frameLabel(t, f) + ": " +
                                        reshapeRefusal(edit.refusal, first, d.width, d.height) +
                                        "; nothing imported"};
      }
      model = std::move(*edit.model);
      said.colours = d.colours;
      said.approximated = d.approximated;
      said.noGamePalette = d.noGamePalette;
    }
    // Exactly one note is added for each job, empty or not, because the output loop below pairs
    // notes and jobs by index.
    notes.push_back(colourNote(said, job));
  }
  pix.write(model);
  if (!call.quiet()) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!notes[i].empty()) call.host.err() << "amblecraft: " << notes[i] << "\n";
      call.host.out() << shown(jobs[i].gif) << "\n";
    }
  }
  return kExitDone;
}

int runImport(Invocation& call) {
  // Tested before the operands, as --all takes no PED and would otherwise be turned away for
  // lacking one.
  if (call.has("--all")) return importAll(call);
  if (call.operands.empty()) throw CliStop{kExitUsage, missingPed(call.verb)};
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  needExtension(t);
  // The PIX file opened once: read, held against other copies of the
  // program for the whole import, and listed from what was read. A file the
  // import cannot use is read and listed as it is, for the words of the
  // refusal (and for a sheet to be compared with).
  PixRewrite rewrite(call.host.files(), t.path);
  // A file that cannot be used does not stop the import here, except when it has no frames to
  // list. The reason is kept in unfit, so that mistakes in the arguments and refused pictures are
  // told first.
  const ImportProblem unfit = rewrite.open();
  std::optional<PixModel> unheld;
  const PixFrames all = unfit == ImportProblem::none ? pixFramesOf(rewrite.model()) : framesRead(session, t, unheld);
  if (const char* problem = all.problem()) throw CliStop{kExitPartial, shown(t.path) + ": " + problem};
  // The first operand is the PED; what follows it are the pictures.
  const std::vector<std::string> files(call.operands.begin() + 1, call.operands.end());
  if (call.has("--sheet")) {
    if (!files.empty() || call.has("--from") || call.has("--frame")) {
      throw CliStop{kExitUsage, "--sheet FILE takes every frame from the sheet; give no other FILE, --from or --frame"};
    }
    if (call.has("--origin")) {
      throw CliStop{kExitUsage, "--origin X,Y goes with one FILE; a sheet's description gives each cell's origin"};
    }
    return importSheet(call, session, rewrite, unheld, t, call.value("--sheet"));
  }
  std::size_t withoutGif = 0;
  // No FILE means a search of the folder. Each of the two functions also refuses the option that
  // belongs to the other way: --from together with files, --frame without one.
  const std::vector<ImportJob> jobs =
      files.empty() ? jobsForFolder(call, session, t, all, withoutGif) : jobsForFiles(call, session, t, all, files);
  const std::vector<std::uint8_t> table = colourTableFor(call, session, t);
  // The preference and the option have equal weight: either one is enough to keep the indices.
  const ImportRules rules{call.host.preferences().keepIndices || call.has("--keep-indices")};
  // An empty colour table means that no game palette was found. The palette object is built
  // anyway, so decide must be given a null pointer in that case and not its address.
  const bool havePalette = !table.empty();
  const GamePalette game = paletteFromBmpTable(table);
  // Has to come before the --origin test, since --origin is allowed only on this path.
  if (call.has("--resize")) return importResized(call, rewrite, t, all, jobs, havePalette ? &game : nullptr, rules);
  if (call.has("--origin")) throw CliStop{kExitUsage, "--origin X,Y goes with --resize"};
  if (unfit == ImportProblem::busy) {
    throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing imported"};
  }

  // Every picture is decided before any file is touched; those that every
  // frame of theirs takes go into one rewrite of the PIX file, made after
  // the last.
  std::vector<const ImportJob*> taken;
  std::vector<ImportDecision> colours;  // of each taken job's first frame, for its note
  Progress progress(call, "importing", jobs.size());
  std::size_t frames = 0;
  std::size_t failures = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    progress.step(i + 1);
    const ImportJob& job = jobs[i];
    // Counts frames, not pictures: a job whose name is borne by three frames adds 3, and adds the
    // same 3 to the failures if it is refused.
    frames += job.frames;
    DecidedFrames decided;
    const std::string refusal = decide(job, all, t, havePalette ? &game : nullptr, rules, decided);
    // Skipping the job as a whole keeps a picture from going into some of its frames and not
    // others; the remaining jobs go on.
    if (!refusal.empty()) {
      progress.message(refusal);
      failures += job.frames;
      continue;
    }
    for (auto& [number, d] : decided) {
      // Each taken job adds one entry here, since its first frame is always among those decided,
      // and so colours[i] belongs to taken[i] below. The copy is made before the indices are moved
      // out of the decision.
      if (number == job.first->number) colours.push_back(d);
      // Only hands the new pixels to the rewrite; the file itself is changed by the write after
      // the loop.
      rewrite.replace(number, std::move(d.indices));
    }
    taken.push_back(&job);
  }
  if (!taken.empty()) {
    // The order of the tests matters: an unfit file is neither backed up nor written, and a backup
    // that fails keeps the write from being tried, so the old contents are not replaced without
    // it.
    const ImportProblem refused = unfit != ImportProblem::none ? unfit
                                  : !rewrite.backUp() || !rewrite.write() ? ImportProblem::failed
                                                                          : ImportProblem::none;
    if (refused != ImportProblem::none) {
      tellRefused(refused, rewrite.lockProblem(), taken, t, progress, failures);
    } else if (rewrite.unsynced()) {
      // Here the PIX file has already been rewritten, yet the frames are still counted as
      // failures, so the run ends with kExitPartial and no picture is listed on standard output.
      tellRefused(ImportProblem::unsynced, LockProblem::none, taken, t, progress, failures);
    } else if (!call.quiet()) {
      for (std::size_t i = 0; i < taken.size(); ++i) {
        if (const std::string note = colourNote(colours[i], *taken[i]); !note.empty()) progress.message(note);
        // Clears the progress display before the file name goes to standard output, so that the
        // two do not run together.
        progress.clear();
        call.host.out() << shown(taken[i]->gif) << "\n";
      }
    }
  }
  progress.clear();
  // Frames without a picture are only mentioned: they are not failures and leave the exit code
  // alone.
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

}  // namespace

// PED is optional in this rule because --all goes without it; runImport itself refuses a call that
// has neither. The -1 leaves the number of FILE arguments open, and --frame and --sheet set their
// own limits later.
VerbRule importVerb() {
  return {"import", "PED [FILE...]", "edited GIF, PNG or BMP files back into the PIX file",
          {{"--from", "DIR", {}, "without FILE: each frame from DIR/<frame>.GIF or .PNG"},
           {"--frame", "N", {}, "the one FILE goes into frame number N"},
           {"--keep-indices", "", {}, "take the file's indices as they are, not its colours"},
           {"--resize", "", {}, "give the frame the picture's size (or its cell's)"},
           {"--origin", "X,Y", {}, "with --resize: the frame's new origin"},
           {"--sheet", "FILE", {}, "the changed frames from a sheet (.png and its .json)"},
           {"--all", "", {}, "no PED: every frame of the game from --from DIR"}},
          0, -1, runImport,
          "Each FILE goes into the frames whose name without extension is the\n"
          "file's (ZIMWLK02.GIF into ZIMWLK02.PIX), as the screen's I key takes it;\n"
          "without FILE every frame whose GIF (or else PNG) is in the folder. The\n"
          "first import keeps the file as it was in a .BAK beside it; the PIX file\n"
          "is replaced whole or not at all. A file must have the frame's size,\n"
          "unless --resize gives the frame the picture's size (its origin scaled\n"
          "to stay in place, or --origin X,Y); a size the file's layout cannot\n"
          "hold is refused with the nearest that works, before anything changes.\n"
          "A sheet keeps the frames' sizes, and a cell's origin changed in\n"
          "FILE.json moves its frame's origin; with --resize, a cell whose size\n"
          "in FILE.json differs from the export's becomes its frame at that\n"
          "size, its origin kept in its place in the cell or set by the cell's\n"
          "origin.\n"
          "Colours are matched to the game palette: a file whose colour table is\n"
          "still the game's gives its indices unchanged; otherwise each colour goes\n"
          "to the game index of that colour, or of the nearest one, and transparent\n"
          "pixels to index 0. --keep-indices (or AMBLECRAFT_KEEP_INDICES=1) takes\n"
          "an indexed file's indices as they are. --all --from DIR takes each\n"
          "picture named as export --all names a frame into that frame, every PIX\n"
          "file rewritten once; a refused picture leaves its PIX file as it was.\n"};
}

}  // namespace amble::cli
