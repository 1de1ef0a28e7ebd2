// The origin verb, and the holding and writing of a PIX file's model that
// it shares with import --resize.
#include "app/cli_reshape.h"

#include <ostream>

#include "app/cli_verbs.h"
#include "app/status_words.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"

namespace amble::cli {

namespace {

// Edits one frame's origin in memory and then rewrites the whole file. One PixRewrite serves both
// the listing and the HeldPix below, so the frame number chosen from the list fits the model that
// is edited.
int runOrigin(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  needExtension(t);
  // The PIX file opened once: read and held for the whole edit, and listed
  // from what was read. A file the edit cannot use is listed as it is, for
  // the words of the refusal.
  PixRewrite rewrite(call.host.files(), t.path);
  // When opening fails, framesOf supplies a list or throws its own words for a file it can't open
  // or use. If it does return, the HeldPix below gives the reason for the failed opening; a wrong
  // frame name is therefore reported before a busy or read-only file.
  const PixFrames all =
      rewrite.open() == ImportProblem::none ? pixFramesOf(rewrite.model()) : framesOf(session, t);
  if (const char* problem = all.problem()) throw CliStop{kExitPartial, shown(t.path) + ": " + problem};
  const std::vector<FrameInfo> chosen = selectFrames(all, t, {call.operands[1]});
  // One argument selects exactly one frame or throws, so front() has something to return.
  const FrameInfo& f = chosen.front();
  int xy[2] = {0, 0};
  // Operands 2 and 3 are X and Y. Only the form is checked here: 70000 passes allDigits, and
  // whether the origin is acceptable is left to moveOrigin, which answers with a refusal.
  for (int k = 0; k < 2; ++k) {
    const std::string& arg = call.operands[static_cast<std::size_t>(2 + k)];
    if (!allDigits(arg)) {
      throw CliStop{kExitUsage, std::string(k == 0 ? "X" : "Y") + " " + shownValue(arg) + ": not a number"};
    }
    xy[k] = std::stoi(arg);
  }
  HeldPix pix(rewrite, t);
  // The edit comes back as a separate model, or as none with a refusal. The file is not written
  // until pix.write, so a refusal can say that nothing changed.
  const ShapeEdit edit = moveOrigin(pix.model, f.number, xy[0], xy[1]);
  if (!edit.model) {
    throw CliStop{kExitPartial, frameLabel(t, f) + ": " + refusalWords(edit.refusal) + "; nothing changed"};
  }
  pix.write(*edit.model);
  if (!call.quiet()) call.host.out() << frameLabel(t, f) << ": origin " << xy[0] << ", " << xy[1] << "\n";
  return kExitDone;
}

}  // namespace

// Fills `model` or throws, so a HeldPix that exists has a model read from the file. Both arguments
// are kept as references: `t` must outlive this value as well as the rewrite, because write()
// takes the path for its messages from it.
HeldPix::HeldPix(PixRewrite& opened, const PedFile& t) : t_(t), rewrite_(opened) {
  // There is no default, so a compiler that warns about unhandled enumerators will point here when
  // ImportProblem gains one. A value without a case of its own ends at the "cannot be read" below.
  switch (rewrite_.open()) {
    case ImportProblem::none:
      model = rewrite_.model();
      return;
    case ImportProblem::busy:
      throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing changed"};
    case ImportProblem::pixNotRegular:
      throw CliStop{kExitPartial, shown(t.path) + ": not a regular file; nothing changed"};
    case ImportProblem::readOnly:
      throw CliStop{kExitPartial, shown(t.path) + ": read-only; nothing changed"};
    case ImportProblem::backupNotRegular:
      throw CliStop{kExitPartial, shown(siblingPath(t.path, ".BAK")) + ": the backup could not be made; " +
                                      shown(t.path) + " left as it was"};
    case ImportProblem::backupIsLink:
      throw CliStop{kExitPartial, shown(siblingPath(t.path, ".BAK")) + " is a link; nothing changed"};
    // The kind of lock trouble is kept by the rewrite and not by the ImportProblem, so it is asked
    // for separately.
    case ImportProblem::lockUnusable:
      throw CliStop{kExitPartial, shown(t.path) + ": its lock file " + lockFileName(t.path) + " " +
                                      lockProblemText(rewrite_.lockProblem()) + "; nothing changed"};
    case ImportProblem::pixMissing:
      throw CliStop{kExitPartial, shown(t.path) + ": not found; nothing changed"};
    // The rest is what opening the file can return besides: it was not read whole.
    case ImportProblem::pixUnreadable:
    case ImportProblem::failed:
    case ImportProblem::notThisFormat:
    case ImportProblem::unknownBlock:
    case ImportProblem::invalidData:
    case ImportProblem::noImage:
    case ImportProblem::damaged:
    case ImportProblem::unsupported:
    case ImportProblem::severalImages:
    case ImportProblem::otherSize:
    case ImportProblem::noGamePalette:
    case ImportProblem::tooLarge:
    case ImportProblem::unsafeName:
    case ImportProblem::gifNotRegular:
    case ImportProblem::noFrames:
    case ImportProblem::noFrameSelected:
    case ImportProblem::unsynced:
      break;
  }
  throw CliStop{kExitPartial, shown(t.path) + ": cannot be read; nothing changed"};
}

// The backup comes before the write and a failed one ends the edit, so the file is not overwritten
// unless backUp() has succeeded.
void HeldPix::write(const PixModel& edited) {
  if (!rewrite_.backUp()) {
    throw CliStop{kExitPartial, shown(siblingPath(t_.path, ".BAK")) + ": the backup could not be made; " +
                                    shown(t_.path) + " left as it was"};
  }
  // A link to the file stays a link, and the file keeps its permissions.
  if (!rewrite_.write(edited)) throw CliStop{kExitPartial, shown(t_.path) + ": could not be rewritten; left as it was"};
}

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Only the four refusals that concern the size get a suggestion; for the others no other size
// would help. `first` goes on to nearestSize because the first frame has limits of its own. A
// nearest size of 24 by 48 adds "; the nearest size that works is 24 x 48".
std::string reshapeRefusal(ShapeRefusal refusal, bool first, int width, int height) {
  std::string words = refusalWords(refusal);
  switch (refusal) {
    case ShapeRefusal::firstOdd:
    case ShapeRefusal::firstTooLarge:
    case ShapeRefusal::tooLarge:
    case ShapeRefusal::markerInCount: {
      const Size near = nearestSize(first, width, height);
      words += "; the nearest size that works is " + sizeText(near.width, near.height);
      break;
    }
    case ShapeRefusal::none:
    case ShapeRefusal::noSuchFrame:
    case ShapeRefusal::notLaidOut:
    case ShapeRefusal::firstOrigin:
    case ShapeRefusal::originRange:
      break;
  }
  return words;
}

// Exactly four operands are asked for, which is why runOrigin reads operands 0 to 3 without
// testing how many there are.
VerbRule originVerb() {
  return {"origin", "PED FRAME X Y", "moves a frame's origin (not the first frame's)", {}, 4, 4,
          runOrigin,
          "The origin is the point of the frame that the game puts at the\n"
          "pedestrian's place; `frames` lists them. X and Y are 0 to 65535; the\n"
          "first frame's origin is half its size and stays so.\n"
          "The first edit of the file keeps it as it was in a .BAK beside it.\n"};
}

}  // namespace amble::cli
