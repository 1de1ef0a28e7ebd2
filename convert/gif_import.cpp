#include "convert/gif_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "convert/file_copy.h"
#include "convert/gif_decoder.h"
#include "convert/picture_formats.h"
#include "convert/pix_rewrite.h"
#include "peds/pix_model.h"

namespace amble {

namespace {

// Half of a GIF's size as the size message shows it for a first frame: the
// nearest whole number, halves to the even neighbour.
int halfToEven(int value) {
  const int half = value / 2;
  if (value % 2 != 0 && half % 2 != 0) return half + 1;
  return half;
}

// The picture file's bytes, read whole with the raw reads; nothing when it
// cannot be opened (ioError -1). Each import opens its picture once.
std::optional<std::vector<std::uint8_t>> readPictureFile(Program& program, const std::string& path) {
  DosFile file = program.file();
  if (!file.openRead(path)) return std::nullopt;
  std::vector<std::uint8_t> bytes = file.readRest(kMaxPictureBytes);
  file.close();
  return bytes;
}

// What the rewrite found out about the picture, for the outcome.
struct PictureFacts {
  ImportProblem problem = ImportProblem::none;
  std::string detail;
  LockProblem lockProblem = LockProblem::none;
  MatchOutcome colours = MatchOutcome::unchanged;
  int approximated = 0;
  bool noGamePalette = false;
};

// A frame of the working copy that an import can select: its name field lies
// whole in the file.
struct Candidate {
  int number = 0;
  std::string name;
  int width = 0;
  int height = 0;
  bool first = false;
};

// What a replaced frame gets: the picture's pixels as game indices,
// gifWidth x gifHeight, row by row (the frame's own size).
struct Replacement {
  std::string name;
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

// The outcome as the EditorState holds it when the import returns.
ImportOutcome outcomeOf(const Program& program, const PictureFacts& facts, const std::string& gifFile) {
  const EditorState& s = program.state;
  ImportOutcome out;
  out.problem = facts.problem;
  out.detail = facts.detail;
  out.lockProblem = facts.lockProblem;
  out.colours = facts.colours;
  out.approximated = facts.approximated;
  out.noGamePalette = facts.noGamePalette;
  out.gifFound = s.gifFound == 1;
  out.sizeDiffered = s.sizeDiffers == 1;
  out.clean = s.ioError == 0;
  out.gifWidth = s.gifWidth;
  out.gifHeight = s.gifHeight;
  out.gifFile = gifFile;
  if (s.curPed >= 1 && s.curPed <= kPeds) out.pixFile = program.catalogue.entry[s.curPed].pixFile;
  return out;
}

}  // namespace

// The series' files and what its imports chose. The PIX file is read once,
// into its model, when the series holds it: the frames an import can select
// are the model's, and the new file is the model with the chosen frames'
// pixels replaced. The file stays whole under its name until the new file
// replaces it, and no other copy of the program changes it while the series
// holds it, so the model serves as the working copy.
struct ImportSeries::Work {
  Work(Program& p, ImportDisplay& d)
      : program(p), s(p.state), display(d), game(paletteFromBmpTable(p.state.bmpPalette)) {}

  enum class Files {
    notYet,  // no GIF found so far: nothing touched
    noPix,   // the PIX file is not there
    unfit,   // the PIX file may not be imported into (`unfitness` says why)
    failed,  // the backup could not be made
    ready,   // the PIX file is held and read into its model, and its frames listed
  };

  // Step 3 of the import, once for the series: the PIX file looked at,
  // opened once, read into its model and held (PixRewrite), and the list of
  // its frames. Nothing is written here: the backup is made when the first
  // picture is found (backUpOnce).
  void prepare() {
    rewrite = std::make_unique<PixRewrite>(program.files, pixPath(program, s.curPed));
    unfitness = rewrite->open();
    lockProblem = rewrite->lockProblem();
    if (unfitness != ImportProblem::none) {
      files = unfitness == ImportProblem::pixMissing ? Files::noPix : Files::unfit;
      return;
    }
    // What an import that selects no frame leaves in ioError: -1, as when
    // the working copy of the rewrite did not exist before.
    afterBackup = -1;
    for (const PixModelFrame& frame : rewrite->model().frames) {
      lastWidth = frame.width;
      lastHeight = frame.height;
      if (!frame.nameWhole()) continue;
      frames.push_back({frame.number, frame.name, frame.width, frame.height, frame.isFirst()});
    }
    files = Files::ready;
  }

  // Step 4, once for the series, at the first picture found: the PIX file
  // as it was before the first import kept in the backup (made from the
  // bytes read, only when there is none). The import does not go on without
  // it.
  void backUpOnce() {
    if (files != Files::ready || backupTried) return;
    backupTried = true;
    if (!rewrite->backUp()) files = Files::failed;
  }

  // One import's walk over the listed frames: every frame carrying the name
  // (with `number` above 0 only that one) is considered, in file order.
  PictureFacts select(const std::string& wanted, const std::string& gifPath, int number,
                      const DecidedFrames* decided) {
    PictureFacts facts;
    for (const Candidate& frame : frames) {
      // Every frame carrying the name is the selected frame: the file is
      // named after the frame, so frames that share a name share it.
      if (frame.name != wanted) continue;
      if (number != 0 && frame.number != number) continue;
      s.frameWidth = frame.width;
      s.frameHeight = frame.height;
      if (consider(frame, gifPath, decided, facts)) keep(frame);
    }
    s.frameWidth = lastWidth;
    s.frameHeight = lastHeight;
    return facts;
  }

  // Decides whether the selected frame is replaced, from the picture read
  // for this import: the frame fits the screen, the picture decodes (a GIF
  // onto the Framebuffer, shown as the PC shows it), its size is the
  // frame's, and its colours can be given as game indices (then in
  // `pixels`).
  bool consider(const Candidate& frame, const std::string& gifPath, const DecidedFrames* decided,
                PictureFacts& facts) {
    ImportDecision decidedHere;
    const ImportDecision* made = &decidedHere;
    if (decided) {
      // The caller decided for the frames it found; a frame it did not see
      // (the file changed since) is left as it is.
      const auto found = decided->find(frame.number);
      if (found == decided->end()) return false;
      made = &found->second;
    } else {
      decidedHere = decideImport(pictureBytes, pictureFormatFor(gifPath, pictureBytes),
                                 ImportTarget{s.frameWidth, s.frameHeight}, s.bmpPalette.empty() ? nullptr : &game,
                                 ImportRules{program.preferences.keepIndices}, program.pc.framebuffer);
    }
    const ImportDecision& d = *made;
    if (d.read) s.ioError = 0;
    if (d.read && d.format == PictureFormat::gif) display.decoded(program.pc, d.gif);
    if (d.sizeKnown) {
      s.gifWidth = d.width;
      s.gifHeight = d.height;
    }
    if (d.refusal == ImportProblem::otherSize) {
      s.sizeDiffers = 1;
      display.sizeDiffers(program.pc,
                          SizeDifference{frame.first, s.frameWidth, s.frameHeight, s.gifWidth, s.gifHeight});
      return false;
    }
    if (!d.accepted()) {
      facts.problem = d.refusal;
      facts.detail = d.detail;
      s.ioError = -1;
      return false;
    }
    facts.colours = d.colours;
    facts.approximated = d.approximated;
    facts.noGamePalette = d.noGamePalette;
    pixels = d.indices;
    // A GIF is on the screen as it was decoded; another picture is shown in
    // the game's colours.
    if (d.format != PictureFormat::gif) drawInGameColours();
    return true;
  }

  void drawInGameColours() {
    Pc& pc = program.pc;
    std::fill(pc.framebuffer.begin(), pc.framebuffer.end(), std::uint8_t{0});
    for (int j = 0; j < s.gifHeight; ++j) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(j) * s.gifWidth, s.gifWidth,
                  pc.framebuffer.begin() + static_cast<std::ptrdiff_t>(j) * kScreenWidth);
    }
    display.drawnInGameColours(pc, game);
  }

  // The frame's new pixels, as `pixels` holds them. A later import of the
  // same frame replaces them, as it would replace the frame; frames of one
  // name whose pixels agree share them.
  void keep(const Candidate& frame) {
    std::shared_ptr<const std::vector<std::uint8_t>>& shared = latestOfName[frame.name];
    if (!shared || *shared != pixels) shared = std::make_shared<const std::vector<std::uint8_t>>(pixels);
    replacements[frame.number] = Replacement{frame.name, s.gifWidth, s.gifHeight, shared};
  }

  // Steps 5 to 10, once for the series: the model with every replacement
  // written beside the PIX file, made durable and moved over it only when
  // complete. Whether the new file is in place.
  bool write() {
    for (const auto& [number, r] : replacements) {
      // A frame that does not match its choice stays as it is.
      const PixModelFrame& frame = rewrite->model().frames.at(static_cast<std::size_t>(number) - 1);
      if (!frame.nameWhole() || frame.name != r.name || frame.width != r.width || frame.height != r.height) continue;
      rewrite->replace(number, *r.pixels);
    }
    return rewrite->write();
  }

  // One picture's import (its bytes, or nothing when it cannot be opened),
  // into the frames named `wanted`.
  ImportOutcome addPicture(const std::string& wanted, const std::string& gifPath, int number,
                           std::optional<std::vector<std::uint8_t>> bytes, const DecidedFrames* decided);

  Program& program;
  EditorState& s;
  ImportDisplay& display;
  const GamePalette game;  // the palette a picture's colours are matched to

  Files files = Files::notYet;
  ImportProblem unfitness = ImportProblem::none;
  LockProblem lockProblem = LockProblem::none;  // for lockUnusable
  // The PIX file looked at, read and held from prepare() until the series
  // goes, and rewritten by finish().
  std::unique_ptr<PixRewrite> rewrite;
  bool backupTried = false;
  int afterBackup = -1;
  std::vector<Candidate> frames;
  int lastWidth = 0;
  int lastHeight = 0;

  std::map<int, Replacement> replacements;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> latestOfName;
  std::vector<std::uint8_t> pictureBytes;
  std::vector<std::uint8_t> pixels;  // the last picture's pixels as game indices, gifWidth x gifHeight

  std::vector<ImportOutcome> outcomes;
  std::vector<bool> rewritten;  // per outcome: the import took part in the rewrite
  bool finished = false;
};

ImportSeries::ImportSeries(Program& program, ImportDisplay& display)
    : work_(std::make_unique<Work>(program, display)) {}

ImportSeries::~ImportSeries() = default;

ImportProblem ImportSeries::open(LockProblem* lockProblem) {
  Work& w = *work_;
  if (w.files == Work::Files::notYet && !w.finished) w.prepare();
  if (lockProblem) *lockProblem = w.lockProblem;
  return w.unfitness;
}

ImportOutcome ImportSeries::addSelected() {
  Program& program = work_->program;
  EditorState& s = program.state;
  const std::string wanted = program.selectedFrameName();

  // 1. The GIF is named after the frame, in the current directory.
  s.sizeDiffers = 0;
  const std::optional<std::string> base = frameBaseName(program, wanted);
  if (base) s.importedFrom = soughtPicture(*base, [](const std::string&) { return false; });
  s.ioError = 0;
  if (!base) {
    // No name to import under (an entry without frames): as a missing GIF.
    s.gifFound = 0;
    s.ioError = -1;
    work_->outcomes.push_back(outcomeOf(program, PictureFacts{}, s.importedFrom));
    work_->rewritten.push_back(false);
  } else if (!isPlainFileBase(*base)) {
    // A name read from the PIX file must not lead to files elsewhere; nothing
    // is read or written.
    s.gifFound = 1;
    s.ioError = -1;
    PictureFacts facts;
    facts.problem = ImportProblem::unsafeName;
    work_->outcomes.push_back(outcomeOf(program, facts, s.importedFrom));
    work_->rewritten.push_back(false);
  } else {
    // Without a GIF, a PNG of the frame's name is taken.
    std::optional<std::vector<std::uint8_t>> bytes;
    s.importedFrom = soughtPicture(*base, [&](const std::string& path) {
      bytes = readPictureFile(program, path);
      return bytes.has_value();
    });
    work_->addPicture(wanted, s.importedFrom, 0, std::move(bytes), nullptr);
    work_->outcomes.back().frameTaken = work_->replacements.count(s.curFrame) > 0;
  }
  work_->outcomes.back().frameBase = base;
  return work_->outcomes.back();
}

ImportOutcome ImportSeries::add(const std::string& wanted, const std::string& gifPath, int number) {
  return work_->addPicture(wanted, gifPath, number, readPictureFile(work_->program, gifPath), nullptr);
}

ImportOutcome ImportSeries::add(const std::string& wanted, const std::string& gifPath, int number,
                                const std::vector<std::uint8_t>& bytes, DecidedFrames decided) {
  return work_->addPicture(wanted, gifPath, number, bytes, &decided);
}

ImportOutcome ImportSeries::Work::addPicture(const std::string& wanted, const std::string& gifPath, int number,
                                             std::optional<std::vector<std::uint8_t>> bytes,
                                             const DecidedFrames* decided) {
  Work& w = *this;
  s.sizeDiffers = 0;
  s.ioError = 0;

  // 2. The GIF file. A folder, pipe or device of that name is no file, and
  // nothing waits on it.
  const bool gifThere = bytes.has_value();
  if (!gifThere) s.ioError = -1;
  s.gifFound = 0;
  PictureFacts facts;
  bool joined = false;
  if (!gifThere && program.files.inspect(gifPath).kind == FileKind::other) {
    s.gifFound = 1;
    facts.problem = ImportProblem::gifNotRegular;
  }
  if (gifThere) {
    // 3-4. The PIX file, its backup and the working copy, at the first GIF.
    s.gifFound = 1;
    s.ioError = 0;
    w.pictureBytes = std::move(*bytes);
    if (w.files == Work::Files::notYet && !w.finished) w.prepare();
    if (!w.finished) w.backUpOnce();
    // After finish() the file is not written again.
    switch (w.finished ? Work::Files::failed : w.files) {
      case Work::Files::notYet:
      case Work::Files::failed:
        s.ioError = -1;
        facts.problem = ImportProblem::failed;
        break;
      case Work::Files::noPix:
        s.ioError = -1;
        facts.problem = ImportProblem::pixMissing;
        break;
      case Work::Files::unfit:
        s.ioError = -1;
        facts.problem = w.unfitness;
        facts.lockProblem = w.lockProblem;
        break;
      case Work::Files::ready:
        // 6-9. The walk over the frames the working copy holds.
        s.ioError = w.afterBackup;
        // Later imports would each have found no working copy to replace.
        w.afterBackup = -1;
        facts = w.select(wanted, gifPath, number, decided);
        joined = true;
        break;
    }
  }
  w.outcomes.push_back(outcomeOf(program, facts, gifPath));
  w.rewritten.push_back(joined);
  return w.outcomes.back();
}

const std::vector<ImportOutcome>& ImportSeries::finish() {
  Work& w = *work_;
  if (w.finished) return w.outcomes;
  w.finished = true;
  // Nothing taken, nothing written: the PIX file stays as it is.
  if (w.files != Work::Files::ready || w.replacements.empty()) return w.outcomes;
  const bool written = w.write();
  for (std::size_t i = 0; i < w.outcomes.size(); ++i) {
    if (!w.rewritten[i]) continue;
    ImportOutcome& o = w.outcomes[i];
    if (!written) o.clean = false;
    if (!written && o.problem == ImportProblem::none) o.problem = ImportProblem::failed;
    if (w.rewrite->unsynced() && o.problem == ImportProblem::none) {
      o.problem = ImportProblem::unsynced;
      o.clean = false;
    }
  }
  // The results the last import leaves.
  if (!w.outcomes.empty()) {
    const ImportOutcome& last = w.outcomes.back();
    EditorState& s = w.s;
    s.gifFound = last.gifFound ? 1 : 0;
    s.sizeDiffers = last.sizeDiffered ? 1 : 0;
    s.ioError = last.clean ? 0 : -1;
  }
  return w.outcomes;
}

ImportProblem pixImportProblem(Program& program, int entry) {
  const std::string pix = pixPath(program, entry);
  const FileInfo info = program.files.inspect(pix);
  if (info.kind == FileKind::other) return ImportProblem::pixNotRegular;
  // The existence test of the program: the file opens for reading.
  int ioError = 0;
  if (!fileExists(program.files, ioError, pix)) {
    return info.kind == FileKind::regular ? ImportProblem::pixUnreadable : ImportProblem::pixMissing;
  }
  if (!info.writable) return ImportProblem::readOnly;
  return ImportProblem::none;
}

std::array<std::string, 2> sizeQuestionLines(const SizeDifference& d) {
  const int yourX = d.firstFrame ? halfToEven(d.gifWidth) : d.gifWidth;
  const int yourY = d.firstFrame ? halfToEven(d.gifHeight) : d.gifHeight;
  return {"Original X:" + Pc::formatNumber(d.frameWidth / 2.0) + "Your X:" + Pc::formatNumber(yourX),
          "Original Y:" + Pc::formatNumber(d.frameHeight / 2.0) + "Your Y:" + Pc::formatNumber(yourY)};
}

ImportOutcome importFrame(Program& program, ImportDisplay& display) {
  ImportSeries series(program, display);
  series.addSelected();
  return series.finish().back();
}

ImportOutcome importFrameFrom(Program& program, const std::string& wanted, const std::string& gifPath, int number,
                              ImportDisplay& display) {
  ImportSeries series(program, display);
  series.add(wanted, gifPath, number);
  return series.finish().back();
}

}  // namespace amble
