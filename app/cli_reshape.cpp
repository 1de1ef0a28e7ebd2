// The origin verb, and the holding and writing of a PIX file's model that
// it shares with import --resize.
#include "app/cli_reshape.h"

#include <ostream>

#include "app/cli_verbs.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"

namespace amble::cli {

namespace {

// A PIX file of a pedestrian is a few hundred KiB at most.
constexpr std::size_t kMaxPixBytes = 64 * 1024 * 1024;

int runOrigin(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  needExtension(t);
  const PixFrames all = framesOf(session, t);
  const std::vector<FrameInfo> chosen = selectFrames(all, t, {call.operands[1]});
  const FrameInfo& f = chosen.front();
  int xy[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::string& arg = call.operands[static_cast<std::size_t>(2 + k)];
    if (!allDigits(arg)) {
      throw CliStop{kExitUsage, std::string(k == 0 ? "X" : "Y") + " " + shownValue(arg) + ": not a number"};
    }
    xy[k] = std::stoi(arg);
  }
  HeldPix pix(session, t);
  const ShapeEdit edit = moveOrigin(pix.model, f.number, xy[0], xy[1]);
  if (!edit.model) {
    throw CliStop{kExitPartial, frameLabel(t, f) + ": " + refusalWords(edit.refusal) + "; nothing changed"};
  }
  pix.write(*edit.model);
  if (!call.quiet()) call.host.out() << frameLabel(t, f) << ": origin " << xy[0] << ", " << xy[1] << "\n";
  return kExitDone;
}

}  // namespace

HeldPix::HeldPix(Session& session, const PedFile& t) : session_(session), t_(t) {
  Program& program = session.program;
  aimAt(session, t);
  hold_ = program.files.lock(t.path);
  if (hold_.outcome == LockOutcome::busy) {
    throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing changed"};
  }
  switch (pixImportProblem(program, program.state.curPed)) {
    case ImportProblem::none:
      break;
    case ImportProblem::pixNotRegular:
      throw CliStop{kExitPartial, shown(t.path) + ": not a regular file; nothing changed"};
    case ImportProblem::readOnly:
      throw CliStop{kExitPartial, shown(t.path) + ": read-only; nothing changed"};
    default:
      throw CliStop{kExitPartial, shown(t.path) + ": cannot be read; nothing changed"};
  }
  int error = 0;
  DosFile in(program.files, error);
  in.openRead(t.path);
  const std::vector<std::uint8_t> bytes = in.readRest(kMaxPixBytes + 1);
  in.close();
  if (error != 0 || bytes.size() > kMaxPixBytes) {
    throw CliStop{kExitPartial, shown(t.path) + ": cannot be read; nothing changed"};
  }
  model = readPixModel(bytes);
}

void HeldPix::write(const PixModel& edited) {
  Program& program = session_.program;
  program.state.ioError = 0;
  if (!backupBeforeImport(program, program.state.curPed)) {
    throw CliStop{kExitPartial, shown(siblingPath(t_.path, ".BAK")) + ": the backup could not be made; " +
                                    shown(t_.path) + " left as it was"};
  }
  const std::vector<std::uint8_t> bytes = writePixModel(edited);
  int error = 0;
  DosFile out(program.files, error);
  // A link to the file stays a link, and the file keeps its permissions.
  if (out.openNew(t_.path, Links::follow)) {
    out.write(bytes.data(), bytes.size(), 1);
    if (out.commit() == Commit::done && error == 0) return;
  }
  throw CliStop{kExitPartial, shown(t_.path) + ": could not be rewritten; left as it was"};
}

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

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

VerbRule originVerb() {
  return {"origin", "PED FRAME X Y", "moves a frame's origin (not the first frame's)", {}, 4, 4,
          runOrigin,
          "The origin is the point of the frame that the game puts at the\n"
          "pedestrian's place; `frames` lists them. X and Y are 0 to 65535; the\n"
          "first frame's origin is half its size and stays so.\n"
          "The first edit of the file keeps it as it was in a .BAK beside it.\n"};
}

}  // namespace amble::cli
