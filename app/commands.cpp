#include "app/commands.h"

#include "convert/bmp_export.h"
#include "ui/viewer.h"

namespace amble {

namespace {

const std::string& pixFileOf(const Program& program) { return program.catalogue.entry[program.state.curPed].pixFile; }

const std::string& displayNameOf(const Program& program) {
  return program.catalogue.entry[program.state.curPed].displayName;
}

// The viewer leaves ioError set when the PIX file could not be opened or
// read: the screen does not hold the frame, so nothing is exported from it
// (an earlier export of the frame is not overwritten with a blank).
bool pixFileWasRead(const Program& program) { return program.state.ioError == 0; }

std::string notFoundText(const std::optional<std::string>& frameBase) {
  // "Error: <base>..." needs the frame's base name; a name that cannot be
  // shortened leaves the message out.
  return frameBase ? "Error: " + *frameBase + ".GIF not Found for Import." : "";
}

// head + detail + tail, the detail cut short (ending in "...") where the
// whole would be wider than the status row's 80 columns.
std::string fitted(const std::string& head, std::string detail, const std::string& tail) {
  constexpr std::size_t kColumns = 80;
  const std::size_t room = kColumns > head.size() + tail.size() ? kColumns - head.size() - tail.size() : 0;
  if (detail.size() > room) detail = detail.substr(0, room > 3 ? room - 3 : 0) + "...";
  return head + detail + tail;
}

// Whether the entry has a frame with a name at all (an empty file scans as
// one frame without a name).
bool hasNamedFrames(const Program& program) {
  const int entry = program.state.curPed;
  for (int k = 1; k <= program.frames.nFrames[entry]; ++k) {
    if (!program.frames.frameName[entry][k].empty()) return true;
  }
  return false;
}

// Why there is no frame at the selection to export or import: the entry's
// file is missing, unusable or empty, or frame 0 is selected (left behind by
// an entry without frames); none when there is one.
ImportProblem noFrameProblem(Program& program) {
  if (!program.selectedFrameName().empty()) return ImportProblem::none;
  const EditorState& s = program.state;
  const ImportProblem unfit = pixImportProblem(program, s.curPed);
  if (unfit != ImportProblem::none && unfit != ImportProblem::readOnly) return unfit;
  if (s.curFrame == 0 && hasNamedFrames(program)) return ImportProblem::noFrameSelected;
  return ImportProblem::noFrames;
}

// The status row's words for each problem of an import: the whole message
// that I leaves, and the few words that name the first failure in the line
// that ends a series ("ZIMWLK03.GIF is not a GIF file"). What keeps the
// import out before it starts is said the same way in both.
struct ProblemWords {
  std::string message;
  std::string reason;
};

ProblemWords problemWords(ImportProblem problem, const ImportOutcome& o) {
  const std::string& gif = o.gifFile;
  const std::string& pix = o.pixFile;
  const std::string base = o.frameBase.value_or("a frame without a name");
  const auto before = [](const std::string& trouble) {
    return ProblemWords{"Error: " + trouble + ". Nothing imported.", trouble};
  };
  switch (problem) {
    case ImportProblem::none:
      return {};
    case ImportProblem::pixNotRegular:
      return before(pix + " is not a regular file");
    case ImportProblem::backupNotRegular:
      return before(siblingPath(pix, ".BAK") + " is not a regular file");
    case ImportProblem::pixMissing:
      return before(pix + " not found");
    case ImportProblem::pixUnreadable:
      return before(pix + " could not be read");
    case ImportProblem::readOnly:
      return before(pix + " is read-only");
    case ImportProblem::busy:
      return before(pix + " is busy in another copy of the program");
    case ImportProblem::noFrames:
      return before(pix + " holds no frames");
    case ImportProblem::noFrameSelected:
      return before("No frame selected");
    case ImportProblem::notGif:
      return {"Error: " + gif + " is Not a GIF file. Frame left unchanged.", gif + " is not a GIF file"};
    case ImportProblem::unknownBlock:
      return {"Error: " + gif + " has an Unknown GIF extension type. Frame left unchanged.",
              gif + " has an unknown GIF extension type"};
    case ImportProblem::invalidData:
      return {"Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.",
              gif + " holds invalid image data"};
    case ImportProblem::noImage:
      return {"Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.",
              gif + " holds invalid image data"};
    case ImportProblem::otherSize:
      return {o.frameBase ? "Error: " + *o.frameBase + " Differed in size from the original PIX file" : "",
              base + " differed in size"};
    case ImportProblem::notPng:
      return {"Error: " + gif + " is Not a PNG file. Frame left unchanged.", gif + " is not a PNG file"};
    case ImportProblem::notBmp:
      return {"Error: " + gif + " is Not a BMP file. Frame left unchanged.", gif + " is not a BMP file"};
    case ImportProblem::damaged:
      return {fitted("Error: " + gif + " is damaged (", o.detail, "). Frame left unchanged."), gif + " is damaged"};
    case ImportProblem::unsupported:
      return {fitted("Error: " + gif + ": ", o.detail, " not supported. Frame left unchanged."),
              gif + " is of a kind not supported"};
    case ImportProblem::severalImages:
      return {"Error: " + gif + " holds " + o.detail + ". Frame left unchanged.", gif + " holds " + o.detail};
    case ImportProblem::noGamePalette:
      return {"Error: No game palette for the colours of " + gif + ". Frame left unchanged.",
              "no game palette for the colours of " + gif};
    case ImportProblem::tooLarge:
      return {"Error: Frame is larger than 320 x 200 and cannot be imported.", base + " is larger than 320 x 200"};
    case ImportProblem::unsafeName:
      return {"Error: Frame name cannot be used as a file name. Nothing imported.", "a frame name is no file name"};
    case ImportProblem::gifNotRegular:
      return {"Error: " + gif + " is not a regular file. Nothing imported.", gif + " is not a regular file"};
    case ImportProblem::failed:
      return {"Error: " + pix + " could not be rewritten. File left unchanged.", pix + " could not be rewritten"};
  }
  return {};
}

// Why there is nothing at the selection to export, as the status row says
// it ("ZIM.PIX holds no frames."); "" when there is no reason to give.
std::string noFrameReason(ImportProblem problem, const std::string& pixFile) {
  ImportOutcome names;
  names.pixFile = pixFile;
  const std::string reason = problemWords(problem, names).reason;
  return reason.empty() ? "" : reason + ".";
}

// What the import did with the picture's colours, after the file's name;
// nothing when it took the indices as they were.
std::string colourNote(const ImportOutcome& o) {
  if (o.noGamePalette) return " (no game palette: indices kept)";
  if (o.colours != MatchOutcome::matched) return "";
  if (o.approximated == 0) return " (colours matched to the game palette)";
  return " (" + std::to_string(o.approximated) + (o.approximated == 1 ? " colour" : " colours") +
         " not in the palette, nearest used)";
}

}  // namespace

FrameExportReport exportSelectedFrame(Program& program) {
  FrameExportReport report;
  report.pixFile = pixFileOf(program);
  if (const ImportProblem none = noFrameProblem(program); none != ImportProblem::none) {
    report.result = FrameExportReport::Result::noFrame;
    report.reason = noFrameReason(none, report.pixFile);
    return report;
  }
  loadDacPalette(program);
  showFrame(program);
  if (!pixFileWasRead(program)) {
    report.result = FrameExportReport::Result::unreadable;
    return report;
  }
  const ExportOutcome outcome = exportFrame(program);
  report.file = program.state.exportName + pictureExtension(screenExportFormat(program));
  switch (outcome) {
    case ExportOutcome::written:
      report.result = FrameExportReport::Result::exported;
      break;
    case ExportOutcome::unsafeName:
      report.result = FrameExportReport::Result::unsafeName;
      break;
    case ExportOutcome::failed:
      report.result = FrameExportReport::Result::failed;
      break;
  }
  return report;
}

EntryExportReport exportEntryFrames(Program& program) {
  EditorState& s = program.state;
  EntryExportReport report;
  report.name = displayNameOf(program);
  report.frames = program.frames.nFrames[s.curPed];
  if (!hasNamedFrames(program)) {
    s.curFrame = 1;
    report.reason = noFrameReason(noFrameProblem(program), pixFileOf(program));
    return report;
  }
  loadDacPalette(program);
  for (s.curFrame = 1; s.curFrame <= report.frames; ++s.curFrame) {
    showFrame(program);
    program.pc.present();
    // A frame without a name has no file to go to.
    if (program.selectedFrameName().empty() || !pixFileWasRead(program) ||
        exportFrame(program) != ExportOutcome::written) {
      ++report.failures;
    }
  }
  s.curFrame = 1;
  return report;
}

ImportOutcome importSelectedFrame(Program& program, ImportDisplay& display) {
  if (const ImportProblem none = noFrameProblem(program); none != ImportProblem::none) {
    // Nothing to import into: nothing is looked for, nothing is shown.
    ImportOutcome outcome;
    outcome.problem = none;
    outcome.gifFound = true;
    outcome.pixFile = pixFileOf(program);
    program.state.ioError = -1;
    return outcome;
  }
  loadDacPalette(program);
  return importFrame(program, display);
}

EntryImportReport importEntryFrames(Program& program, ImportDisplay& display,
                                    const std::function<void(const ImportOutcome&)>& afterFrame) {
  EditorState& s = program.state;
  EntryImportReport report;
  report.name = displayNameOf(program);
  report.pixFile = pixFileOf(program);
  report.frames = program.frames.nFrames[s.curPed];
  const ImportProblem unfit = pixImportProblem(program, s.curPed);
  if (!hasNamedFrames(program)) {
    // No frames, so nothing to import and no frame to name; a file that is
    // not there or cannot be read is named.
    report.frames = 0;
    if (unfit != ImportProblem::none && unfit != ImportProblem::readOnly) report.stopped = unfit;
    s.curFrame = 1;
    return report;
  }
  // What keeps the whole series out stops it before the mode switch; the
  // file is held from here (the series holds it too) so that a busy file is
  // said before any frame is shown.
  if (unfit != ImportProblem::none) {
    report.stopped = unfit;
    s.curFrame = 1;
    return report;
  }
  const LockAttempt hold = program.files.lock(pixPath(program, s.curPed));
  if (hold.outcome != LockOutcome::held) {
    report.stopped = hold.outcome == LockOutcome::busy ? ImportProblem::busy : ImportProblem::failed;
    s.curFrame = 1;
    return report;
  }
  loadDacPalette(program);
  // Each frame's GIF is found, decoded and shown in turn; the PIX file is
  // rewritten once, with all of them, at the end.
  ImportSeries series(program, display);
  for (s.curFrame = 1; s.curFrame <= report.frames; ++s.curFrame) {
    program.pc.present();
    const ImportOutcome tried = series.addSelected();
    if (afterFrame) afterFrame(tried);
  }
  for (const ImportOutcome& outcome : series.finish()) {
    const std::string failure = failureReason(outcome);
    report.tally.count(failure);
    if (failure.empty() && outcome.imported()) {
      if (outcome.noGamePalette) report.tally.noGamePalette = true;
      if (outcome.colours == MatchOutcome::matched) report.tally.approximated += outcome.approximated;
    }
    if (outcome.problem != ImportProblem::none) {
      report.lastProblem = outcome.problem;
      ++report.problems;
    } else if (outcome.gifFound && !outcome.clean) {
      // The GIF was there but the import did not complete (the PIX file
      // could not be found or a file step failed), as I reports it.
      ++report.problems;
    }
    report.last = outcome;
  }
  s.curFrame = 1;
  return report;
}

RestoreReport restoreSelected(Program& program) {
  RestoreReport report;
  report.pixFile = pixFileOf(program);
  report.result = restoreBackup(program);
  return report;
}

std::string statusText(const FrameExportReport& r) {
  switch (r.result) {
    case FrameExportReport::Result::exported:
      return "Exported To: " + r.file;
    case FrameExportReport::Result::noFrame:
      return "Error: " + r.reason + " Nothing exported.";
    case FrameExportReport::Result::unreadable:
      return "Error: " + r.pixFile + " could not be read. Nothing exported.";
    case FrameExportReport::Result::unsafeName:
      return "Error: Frame name cannot be used as a file name. Nothing exported.";
    case FrameExportReport::Result::failed:
      return "Error: Export to " + r.file + " failed.";
  }
  return "";
}

std::string statusText(const EntryExportReport& r) {
  if (!r.reason.empty()) return "Error: " + r.reason + " Nothing exported.";
  if (r.failures == 0) return "All " + r.name + " files exported.";
  return "Error: " + std::to_string(r.failures) + " of the " + r.name + " files could not be exported.";
}

// The messages of one import follow each other on the status row, each
// written over the one before from column 1, in this order: not found,
// imported, size differed, the problem. Each later one is at least as long
// as any earlier one it can follow, so the last is what the row shows.
std::string statusText(const ImportOutcome& o) {
  if (o.problem != ImportProblem::none) return problemWords(o.problem, o).message;
  if (o.sizeDiffered && o.frameBase) return problemWords(ImportProblem::otherSize, o).message;
  if (o.imported()) return "Imported From " + o.gifFile + colourNote(o);
  if (!o.gifFound) return notFoundText(o.frameBase);
  return "";
}

std::string failureReason(const ImportOutcome& o) {
  if (o.problem != ImportProblem::none) return problemWords(o.problem, o).reason;
  const std::string base = o.frameBase.value_or("a frame without a name");
  if (!o.gifFound) return o.frameBase ? *o.frameBase + ".GIF not found" : base + " has no GIF";
  if (o.sizeDiffered && !o.frameTaken) return problemWords(ImportProblem::otherSize, o).reason;
  if (!o.clean) return o.pixFile + " could not be rewritten";
  return "";
}

std::string statusText(const EntryImportReport& r) {
  if (r.stopped != ImportProblem::none) {
    ImportOutcome names;
    names.pixFile = r.pixFile;
    return problemWords(r.stopped, names).message;
  }
  if (r.frames == 0) return "Error: No frames of " + r.name + " to import.";
  return importAllMessage(r.tally, r.name);
}

std::string statusText(const RestoreReport& r) {
  switch (r.result) {
    case RestoreOutcome::restored:
      return r.pixFile + " Restored from backup.";
    case RestoreOutcome::noBackup:
      return "Error: No backup of " + r.pixFile + " found. Nothing restored.";
    case RestoreOutcome::backupNotRegular:
      return "Error: " + siblingPath(r.pixFile, ".BAK") + " is not a regular file. Nothing restored.";
    case RestoreOutcome::pixNotRegular:
      return "Error: " + r.pixFile + " is not a regular file. Nothing restored.";
    case RestoreOutcome::readOnly:
      return "Error: " + r.pixFile + " is read-only. Nothing restored.";
    case RestoreOutcome::busy:
      return "Error: " + r.pixFile + " is busy in another copy of the program. Nothing restored.";
    case RestoreOutcome::failed:
      return "Error: " + r.pixFile + " could not be restored from backup.";
  }
  return "";
}

int beepsWhileImporting(const ImportOutcome& o) { return o.gifFound ? 0 : 1; }

int beeps(const ImportOutcome& o) {
  return beepsWhileImporting(o) + (o.sizeDiffered ? 1 : 0) + (o.problem != ImportProblem::none ? 1 : 0);
}

int beeps(const EntryImportReport& r) {
  if (r.frames == 0 || r.stopped != ImportProblem::none) return 1;
  // A missing GIF was heard as it was tried; any other failure once here.
  return r.problems > 0 ? 1 : 0;
}

}  // namespace amble
