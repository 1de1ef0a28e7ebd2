#include "convert/gif_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "convert/gif_decoder.h"
#include "convert/picture_formats.h"
#include "convert/pix_rewrite.h"
#include "peds/catalogue_rows.h"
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

// How many bytes of pictures a series keeps to give again: far more than
// the pictures of a PIX file's frames come to.
constexpr std::size_t kKeptPictureBytes = 16 * 1024 * 1024;

// What the rewrite found out about the picture, for the outcome.
struct PictureFacts {
  ImportProblem problem = ImportProblem::none;
  std::string detail;
  PictureFormat format = PictureFormat::gif;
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

// The outcome as the series' results hold it when an import returns.
ImportOutcome outcomeOf(const ImportResults& s, const PictureFacts& facts, const std::string& gifFile,
                        const std::string& pixFile) {
  ImportOutcome out;
  out.problem = facts.problem;
  out.detail = facts.detail;
  out.format = facts.format;
  out.lockProblem = facts.lockProblem;
  out.colours = facts.colours;
  out.approximated = facts.approximated;
  out.noGamePalette = facts.noGamePalette;
  out.gifFound = s.gifFound;
  out.sizeDiffered = s.sizeDiffered;
  out.clean = s.clean;
  out.gifWidth = s.gifWidth;
  out.gifHeight = s.gifHeight;
  out.gifFile = gifFile;
  out.pixFile = pixFile;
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
  Work(ImportContext c, ImportDisplay& d, ImportResults& r)
      : context(std::move(c)), s(r), display(d), game(paletteFromBmpTable(context.bmpTable)) {}

  enum class Files {
    notYet,  // not looked at yet (no open(), no GIF found so far): nothing touched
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
    rewrite = std::make_unique<PixRewrite>(context.files, context.pix);
    unfitness = rewrite->open();
    lockProblem = rewrite->lockProblem();
    if (unfitness != ImportProblem::none) {
      files = unfitness == ImportProblem::pixMissing ? Files::noPix : Files::unfit;
      return;
    }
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
  // is considered, in file order.
  PictureFacts select(const std::string& wanted, const std::string& gifPath) {
    PictureFacts facts;
    for (const Candidate& frame : frames) {
      // Every frame carrying the name is the selected frame: the file is
      // named after the frame, so frames that share a name share it.
      if (frame.name != wanted) continue;
      s.frameWidth = frame.width;
      s.frameHeight = frame.height;
      if (consider(frame, gifPath, facts)) keep(frame);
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
  bool consider(const Candidate& frame, const std::string& gifPath, PictureFacts& facts) {
    Pc& pc = context.pc;
    const ImportDecision d = decideImport(pictureBytes, pictureFormatFor(gifPath, pictureBytes),
                                          ImportTarget{s.frameWidth, s.frameHeight},
                                          context.bmpTable.empty() ? nullptr : &game, context.rules, pc.framebuffer);
    if (d.read) s.clean = true;
    if (d.read && d.format == PictureFormat::gif) display.decoded(pc, d.gif);
    if (d.sizeKnown) {
      s.gifWidth = d.width;
      s.gifHeight = d.height;
    }
    if (d.refusal == ImportProblem::otherSize) {
      s.sizeDiffered = true;
      display.sizeDiffers(pc,
                          SizeDifference{frame.first, s.frameWidth, s.frameHeight, s.gifWidth, s.gifHeight});
      return false;
    }
    if (!d.accepted()) {
      facts.problem = d.refusal;
      facts.detail = d.detail;
      facts.format = d.format;
      s.clean = false;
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
    Pc& pc = context.pc;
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

  // The picture file's bytes, read whole with the raw reads (or as an
  // earlier import of the series read them); nothing when it cannot be
  // opened.
  std::optional<std::vector<std::uint8_t>> picture(const std::string& path) {
    if (const auto kept = pictures.find(path); kept != pictures.end()) return kept->second;
    int error = 0;
    DosFile file(context.files, error);
    if (!file.openRead(path)) return std::nullopt;
    std::vector<std::uint8_t> bytes = file.readRest(kMaxPictureBytes);
    file.close();
    // A read that failed part of the way is not given again.
    if (error == 0 && keptBytes + bytes.size() <= kKeptPictureBytes) {
      keptBytes += bytes.size();
      pictures.emplace(path, bytes);
    }
    return bytes;
  }

  // One picture's import (its bytes, or nothing when it cannot be opened),
  // into the frames named `wanted`.
  ImportOutcome addPicture(const std::string& wanted, const std::string& gifPath,
                           std::optional<std::vector<std::uint8_t>> bytes);

  const ImportContext context;
  ImportResults& s;
  ImportDisplay& display;
  const GamePalette game;  // the palette a picture's colours are matched to

  Files files = Files::notYet;
  ImportProblem unfitness = ImportProblem::none;
  LockProblem lockProblem = LockProblem::none;  // for lockUnusable
  // The PIX file looked at, read and held from prepare() until the series
  // goes, and rewritten by finish().
  std::unique_ptr<PixRewrite> rewrite;
  bool backupTried = false;
  std::vector<Candidate> frames;
  int lastWidth = 0;
  int lastHeight = 0;

  std::map<int, Replacement> replacements;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> latestOfName;
  std::vector<std::uint8_t> pictureBytes;
  // The pictures read whole so far, by path: frames of one name share their
  // picture, which is read once for the series (up to kKeptPictureBytes).
  std::map<std::string, std::vector<std::uint8_t>> pictures;
  std::size_t keptBytes = 0;
  std::vector<std::uint8_t> pixels;  // the last picture's pixels as game indices, gifWidth x gifHeight

  std::vector<ImportOutcome> outcomes;
  std::vector<bool> rewritten;  // per outcome: the import took part in the rewrite
  bool finished = false;
};

ImportSeries::ImportSeries(ImportContext context, ImportDisplay& display, ImportResults& results)
    : work_(std::make_unique<Work>(std::move(context), display, results)) {}

ImportSeries::~ImportSeries() = default;

ImportProblem ImportSeries::open(LockProblem* lockProblem) {
  Work& w = *work_;
  if (w.files == Work::Files::notYet && !w.finished) w.prepare();
  if (lockProblem) *lockProblem = w.lockProblem;
  return w.unfitness;
}

ImportOutcome ImportSeries::addFrame(const std::string& wanted, int number) {
  Work& w = *work_;
  ImportResults& s = w.s;

  // 1. The GIF is named after the frame, in the current directory. A name
  // too short to lose its extension has none.
  s.sizeDiffered = false;
  const std::optional<std::string> base = frameBaseName(wanted);
  if (base) s.importedFrom = soughtPicture(*base, [](const std::string&) { return false; });
  s.clean = true;
  if (!base) {
    // No name to import under (an entry without frames): as a missing GIF.
    s.gifFound = false;
    s.clean = false;
    w.outcomes.push_back(outcomeOf(s, PictureFacts{}, s.importedFrom, w.context.pixFile));
    w.rewritten.push_back(false);
  } else if (!isPlainFileBase(*base)) {
    // A name read from the PIX file must not lead to files elsewhere; nothing
    // is read or written.
    s.gifFound = true;
    s.clean = false;
    PictureFacts facts;
    facts.problem = ImportProblem::unsafeName;
    w.outcomes.push_back(outcomeOf(s, facts, s.importedFrom, w.context.pixFile));
    w.rewritten.push_back(false);
  } else {
    // Without a GIF, a PNG of the frame's name is taken.
    std::optional<std::vector<std::uint8_t>> bytes;
    s.importedFrom = soughtPicture(*base, [&](const std::string& path) {
      bytes = w.picture(path);
      return bytes.has_value();
    });
    w.addPicture(wanted, s.importedFrom, std::move(bytes));
    w.outcomes.back().frameTaken = w.replacements.count(number) > 0;
  }
  w.outcomes.back().frameBase = base;
  return w.outcomes.back();
}

ImportOutcome ImportSeries::Work::addPicture(const std::string& wanted, const std::string& gifPath,
                                             std::optional<std::vector<std::uint8_t>> bytes) {
  Work& w = *this;
  s.sizeDiffered = false;
  s.clean = true;

  // 2. The GIF file. A folder, pipe or device of that name is no file, and
  // nothing waits on it.
  const bool gifThere = bytes.has_value();
  if (!gifThere) s.clean = false;
  s.gifFound = false;
  PictureFacts facts;
  bool joined = false;
  if (!gifThere && context.files.inspect(gifPath).kind == FileKind::other) {
    s.gifFound = true;
    facts.problem = ImportProblem::gifNotRegular;
  }
  if (gifThere) {
    // 3-4. The PIX file, its backup and the working copy, at the first GIF.
    s.gifFound = true;
    s.clean = true;
    w.pictureBytes = std::move(*bytes);
    if (w.files == Work::Files::notYet && !w.finished) w.prepare();
    if (!w.finished) w.backUpOnce();
    // After finish() the file is not written again.
    switch (w.finished ? Work::Files::failed : w.files) {
      case Work::Files::notYet:
      case Work::Files::failed:
        s.clean = false;
        facts.problem = ImportProblem::failed;
        break;
      case Work::Files::noPix:
        s.clean = false;
        facts.problem = ImportProblem::pixMissing;
        break;
      case Work::Files::unfit:
        s.clean = false;
        facts.problem = w.unfitness;
        facts.lockProblem = w.lockProblem;
        break;
      case Work::Files::ready:
        // 6-9. The walk over the frames the model holds. An import that
        // selects no frame is not clean, as when the working copy of the
        // rewrite did not exist before.
        s.clean = false;
        facts = w.select(wanted, gifPath);
        joined = true;
        break;
    }
  }
  w.outcomes.push_back(outcomeOf(s, facts, gifPath, context.pixFile));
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
    ImportResults& s = w.s;
    s.gifFound = last.gifFound;
    s.sizeDiffered = last.sizeDiffered;
    s.clean = last.clean;
  }
  return w.outcomes;
}

std::array<std::string, 2> sizeQuestionLines(const SizeDifference& d) {
  const int yourX = d.firstFrame ? halfToEven(d.gifWidth) : d.gifWidth;
  const int yourY = d.firstFrame ? halfToEven(d.gifHeight) : d.gifHeight;
  return {"Original X:" + Pc::formatNumber(d.frameWidth / 2.0) + "Your X:" + Pc::formatNumber(yourX),
          "Original Y:" + Pc::formatNumber(d.frameHeight / 2.0) + "Your Y:" + Pc::formatNumber(yourY)};
}

}  // namespace amble
