// The import verb: edited GIF, PNG or BMP files back into a PIX file.
#include "app/cli_verbs.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "app/cli_text.h"
#include "convert/file_copy.h"
#include "convert/gif_decoder.h"
#include "convert/gif_import.h"
#include "convert/picture_read.h"
#include "peds/palettes.h"
#include "ui/viewer.h"

namespace amble::cli {

namespace {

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
    case PictureResult::severalImages:
      return gif + " holds " + d.detail + "; a frame takes one picture: use --sheet";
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

int runImport(Invocation& call) {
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

}  // namespace

VerbRule importVerb() {
  return {"import", "PED [FILE...]", "edited GIF, PNG or BMP files back into the PIX file",
          {{"--from", "DIR", {}, "without FILE: each frame from DIR/<frame>.GIF or .PNG"},
           {"--frame", "N", {}, "the one FILE goes into frame number N"},
           {"--keep-indices", "", {}, "take the file's indices as they are, not its colours"}},
          1, -1, runImport,
          "Each FILE goes into the frames whose name without extension is the\n"
          "file's (ZIMWLK02.GIF into ZIMWLK02.PIX), as the screen's I key takes it;\n"
          "without FILE every frame whose GIF (or else PNG) is in the folder. The\n"
          "first import keeps the file as it was in a .BAK beside it; the PIX file\n"
          "is replaced whole or not at all. A file must have the frame's size.\n"
          "Colours are matched to the game palette: a file whose colour table is\n"
          "still the game's gives its indices unchanged; otherwise each colour goes\n"
          "to the game index of that colour, or of the nearest one, and transparent\n"
          "pixels to index 0. --keep-indices (or AMBLECRAFT_KEEP_INDICES=1) takes\n"
          "an indexed file's indices as they are.\n"};
}

}  // namespace amble::cli
