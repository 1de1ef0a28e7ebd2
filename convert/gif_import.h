// The import of a GIF file (or a PNG or BMP file) into the frames of a PIX
// file, as the screen's I and Ctrl-I run it, on the files, the PIX file's
// path and the palette alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/colour_match.h"
#include "convert/gif_decoder.h"
#include "convert/import_decision.h"
#include "convert/pix_rewrite.h"
#include "dos/files.h"
#include "machine/pc.h"

namespace amble {

// What one import did, in one value: the result variables of the I key
// (gifFound, sizeDiffers, ioError, importedFrom) and what stopped it, with
// the names its messages give. The import leaves the same facts in its
// results (ImportResults) as well.
struct ImportOutcome {
  ImportProblem problem = ImportProblem::none;
  bool gifFound = false;      // the GIF file was there (set for an unsafe name too: nothing was looked for)
  bool sizeDiffered = false;
  // In a series (ImportSeries::addFrame): the selected frame itself took
  // the picture, whatever other frames of its name did.
  bool frameTaken = false;  // a frame of the name had another size than the GIF and stays as it was
  bool clean = false;         // no file step failed since the GIF was found (ioError 0 on return)
  int gifWidth = 0;           // the GIF's logical screen, when it was decoded
  int gifHeight = 0;
  std::string gifFile;                   // the GIF file as named (importedFrom)
  std::optional<std::string> frameBase;  // the frame's name without its last four characters, if it has them
  std::string pixFile;                   // the PIX file's name as messages give it
  std::string detail;                    // damaged and unsupported: what, in a few words
  PictureFormat format = PictureFormat::gif;    // the picture's, as read (notThisFormat: the one it is not)
  LockProblem lockProblem = LockProblem::none;  // for lockUnusable

  // How the picture's colours became game indices (when a frame was
  // replaced): the indices as they were, or each colour found in the game
  // palette, `approximated` of them by their nearest colour.
  MatchOutcome colours = MatchOutcome::unchanged;
  int approximated = 0;
  bool noGamePalette = false;  // there was no game palette to match with: the indices were kept

  // The rewrite went through with every step: the frames of the name hold
  // the GIF, unless the size differed.
  bool imported() const { return gifFound && clean && problem == ImportProblem::none; }
};

// The sizes an import found to differ, as the size question shows them.
struct SizeDifference {
  bool firstFrame = false;  // the frame is the file's first, whose sizes are stored halved
  int frameWidth = 0;
  int frameHeight = 0;
  int gifWidth = 0;
  int gifHeight = 0;
};

// The two lines of the size question: "Original X:" with half the frame's
// width (a half shown as .5), "Your X:" with the GIF's width (halved and
// rounded, halves to the even neighbour, for a first frame); the same for Y.
std::array<std::string, 2> sizeQuestionLines(const SizeDifference& sizes);

// How an import shows its work, given by its caller. This base shows nothing
// and waits for nothing (a command line); the screen's I key shows the GIF as
// the PC does and asks about a size (ui/import_screen.h).
class ImportDisplay {
 public:
  virtual ~ImportDisplay() = default;
  // The GIF has just been decoded onto the Framebuffer.
  virtual void decoded(Pc& pc, const GifDecode& decode) {
    (void)pc;
    (void)decode;
  }
  // A PNG or BMP file has been read: its pixels, in game indices, are at the
  // top left of the Framebuffer and the rest of the screen is 0; `colours`
  // is the game palette they index.
  virtual void drawnInGameColours(Pc& pc, const GamePalette& colours) {
    (void)pc;
    (void)colours;
  }
  // A frame of the selected name has another size than the GIF; it is left
  // as it was, and the import goes on when this returns.
  virtual void sizeDiffers(Pc& pc, const SizeDifference& sizes) {
    (void)pc;
    (void)sizes;
  }
};

// The result variables an import leaves, which the screen's commands keep:
// whether every step since the picture was found worked, the frame's size
// as the walk read it, the GIF's logical screen when it was decoded, the
// picture looked for, whether it was there and whether its size differed.
// A series starts from the values it is given and changes only what its
// imports set; each outcome is made from them as its import ends.
struct ImportResults {
  bool clean = true;
  int frameWidth = 0;
  int frameHeight = 0;
  int gifWidth = 0;
  int gifHeight = 0;
  std::string importedFrom;
  bool gifFound = false;
  bool sizeDiffered = false;
};

// What a series imports into and with: the files, the PIX file (its path,
// and its name as messages give it), the game's BMP colour table (empty when
// there is no game palette), how colours become indices (colour_match.h:
// unless rules.keepIndices, a file whose colour table still agrees with the
// game palette gives its indices unchanged), and the PC whose Framebuffer
// the pictures are decoded onto and shown on.
struct ImportContext {
  FileSystem& files;
  std::string pix;
  std::string pixFile;
  std::vector<std::uint8_t> bmpTable;
  ImportRules rules;
  Pc& pc;
};

// Imports of frames of one PIX file in one rewrite of it. Each addFrame is
// one frame's import: the GIF file named after the frame (in the current
// directory; its PNG file when there is no GIF) looked for, decoded onto the
// Framebuffer and shown, for every frame of its name, the sizes shown where
// they differ. A picture that frames of one name share is read once for the
// series and decoded for each of them. Nothing beeps: the caller turns each
// outcome into the message and the beeps.
//
// The PIX file is opened once for the series: at open(), or else at the
// first frame whose GIF is there, it is held against other copies of the
// program (until the series goes), read into its model and its frames
// listed; at the first GIF found the backup is made from the bytes read.
// finish() then writes the new file with every frame that took its GIF,
// makes it durable and moves it into place, once (when no frame took one,
// nothing is written). The PIX file is never missing or partly written: it
// keeps the old file's permissions, and a link to the file stays a link. A
// read-only PIX file is not touched. A picture that cannot be decoded, a
// frame too large for the screen, or a picture of another size leaves the
// frame as it was. Every frame carrying the name is replaced: the file is
// named after the frame, so frames that share a name share it.
//
// The file is byte for byte the one the same imports made one after another
// (each its own series) leave: the frames keep their places and sizes
// through an import, so each import finds the same frames; only a failing
// file step differs: it keeps the old file for all of them.
//
//   ImportSeries series(context, display, results);
//   for (...) series.addFrame(name, number);
//   const std::vector<ImportOutcome>& outcomes = series.finish();
class ImportSeries {
 public:
  // `results` is where each import leaves its result variables.
  ImportSeries(ImportContext context, ImportDisplay& display, ImportResults& results);
  // Without finish() nothing is written.
  ~ImportSeries();
  ImportSeries(const ImportSeries&) = delete;
  ImportSeries& operator=(const ImportSeries&) = delete;

  // The PIX file looked at (opened once, read into its model and held)
  // before any picture is looked for: none, or what keeps every import of
  // the series out (as PixRewrite::open; for lockUnusable `lockProblem`,
  // when given, says why). Without this call the first picture found does
  // it. Nothing is written.
  ImportProblem open(LockProblem* lockProblem = nullptr);

  // The import of frame `number`, named `wanted` as the scan found it; the
  // outcome so far: the file steps that are still to come can only turn it
  // into a failure.
  ImportOutcome addFrame(const std::string& wanted, int number);

  // Writes the file (when some GIF was there) and gives every import's
  // outcome, in order, with what the file steps did. The results are the
  // last import's. Only the first call writes.
  const std::vector<ImportOutcome>& finish();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

}  // namespace amble
