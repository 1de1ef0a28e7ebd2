#include "app/commands.h"

namespace amble {

namespace {

const std::string& pixFileOf(const Program& program) { return program.catalogue.entry[program.state.curPed].pixFile; }

const std::string& displayNameOf(const Program& program) {
  return program.catalogue.entry[program.state.curPed].displayName;
}

// What the viewer did, into a command's changes: its ioError, and the frame
// when it walked the file. The viewer leaves ioError set when the PIX file
// could not be opened or read: the screen does not hold the frame, so
// nothing is exported from it (an earlier export of the frame is not
// overwritten with a blank).
void noteViewed(StateChanges& changes, int& ioError, std::optional<ViewedFrame> viewed) {
  if (!viewed) return;
  ioError = viewed->ioError;
  if (viewed->walked) changes.viewed = std::move(*viewed);
}

// The pixels the screen holds after a command's steps so far.
const Image& drawnFrameOf(const Program& program, const StateChanges& changes) {
  return changes.viewed ? changes.viewed->pixels : program.state.drawnFrame;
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
ImportProblem noFrameProblem(const Program& program) {
  if (!program.selectedFrameName().empty()) return ImportProblem::none;
  const EditorState& s = program.state;
  const ImportProblem unfit = pixImportProblem(program.files, pixPath(program, s.curPed));
  if (unfit != ImportProblem::none && unfit != ImportProblem::readOnly) return unfit;
  if (s.curFrame == 0 && hasNamedFrames(program)) return ImportProblem::noFrameSelected;
  return ImportProblem::noFrames;
}

// Whether what the PIX file's opening found stops a whole Ctrl-I before its
// first frame: the file itself is no file, missing, unreadable, read-only or
// held. The backup's and the read's problems are each frame's instead.
bool keepsTheSeriesOut(ImportProblem problem) {
  for (const ImportProblem p : {ImportProblem::pixNotRegular, ImportProblem::pixMissing, ImportProblem::pixUnreadable,
                                ImportProblem::readOnly, ImportProblem::busy, ImportProblem::lockUnusable}) {
    if (problem == p) return true;
  }
  return false;
}

// Why there is nothing at the selection to export, as the status row says
// it ("ZIM.PIX holds no frames."); "" when there is no reason to give.
std::string noFrameReason(ImportProblem problem, const std::string& pixFile) {
  ImportOutcome names;
  names.pixFile = pixFile;
  const std::string reason = problemWords(problem, names).reason;
  return reason.empty() ? "" : reason + ".";
}

// The result variables of an import as the EditorState holds them.
ImportResults resultsOf(const EditorState& s) {
  return {s.ioError == 0,  s.frameWidth,     s.frameHeight,     s.gifWidth,
          s.gifHeight,     s.importedFrom, s.gifFound == 1, s.sizeDiffers == 1};
}

ImportContext importContextOf(const Program& program) {
  const EditorState& s = program.state;
  const bool entry = s.curPed >= 1 && s.curPed <= kPeds;
  return {program.files,
          pixPath(program, s.curPed),
          entry ? program.catalogue.entry[s.curPed].pixFile : std::string(),
          s.bmpPalette,
          ImportRules{program.preferences.keepIndices},
          program.pc};
}

}  // namespace

PictureFormat screenExportFormat(const Program& program) {
  return program.preferences.exportPng ? PictureFormat::png : PictureFormat::bmp;
}

FrameExport exportNamedFrame(const Program& program, const std::string& frameName, const Image& frame) {
  FrameExport done;
  // A name too short to lose its extension is used whole (a failed step
  // says so).
  done.name = frameName;
  if (auto base = frameBaseName(frameName)) {
    done.name = *base;
  } else {
    done.stepFailed = true;
  }
  done.outcome = exportPicture(program.files, done.name, screenExportFormat(program), frame, program.state.bmpPalette);
  // Only a failed file is a failed step, as every failing step is.
  if (done.outcome == ExportOutcome::failed) done.stepFailed = true;
  return done;
}

SelectedEntryImport::SelectedEntryImport(const Program& program, ImportDisplay& display)
    : program_(program), results_(resultsOf(program.state)), series_(importContextOf(program), display, results_) {}

ImportProblem SelectedEntryImport::open(LockProblem* lockProblem) { return series_.open(lockProblem); }

ImportOutcome SelectedEntryImport::add(int frame) {
  stepped_ = true;
  return series_.addFrame(frameNameAt(program_, program_.state.curPed, frame), frame);
}

ImportOutcome SelectedEntryImport::addSelected() { return add(program_.state.curFrame); }

const std::vector<ImportOutcome>& SelectedEntryImport::finish() {
  stepped_ = true;
  return series_.finish();
}

StateChanges SelectedEntryImport::changes() const {
  StateChanges changes;
  if (!stepped_) return changes;
  changes.imported = results_;
  changes.ioError = results_.clean ? 0 : -1;
  return changes;
}

FrameImportReport importOneFrame(const Program& program, ImportDisplay& display) {
  SelectedEntryImport series(program, display);
  series.addSelected();
  FrameImportReport report;
  report.outcome = series.finish().back();
  report.changes = series.changes();
  return report;
}

FrameExportReport exportSelectedFrame(const Program& program) {
  const EditorState& s = program.state;
  FrameExportReport report;
  report.pixFile = pixFileOf(program);
  if (const ImportProblem none = noFrameProblem(program); none != ImportProblem::none) {
    report.result = FrameExportReport::Result::noFrame;
    report.reason = noFrameReason(none, report.pixFile);
    return report;
  }
  StateChanges& changes = report.changes;
  int ioError = s.ioError;
  if (!loadDacPalette(program)) ioError = -1;
  noteViewed(changes, ioError, viewFrame(program, s.curPed, s.curFrame));
  changes.ioError = ioError;
  if (ioError != 0) {
    report.result = FrameExportReport::Result::unreadable;
    return report;
  }
  const FrameExport done = exportNamedFrame(program, program.selectedFrameName(), drawnFrameOf(program, changes));
  changes.exportName = done.name;
  if (done.stepFailed) changes.ioError = -1;
  report.file = done.name + pictureExtension(screenExportFormat(program));
  switch (done.outcome) {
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

EntryExportReport exportEntryFrames(const Program& program) {
  const EditorState& s = program.state;
  EntryExportReport report;
  report.name = displayNameOf(program);
  report.frames = program.frames.nFrames[s.curPed];
  StateChanges& changes = report.changes;
  changes.curFrame = 1;
  if (!hasNamedFrames(program)) {
    report.reason = noFrameReason(noFrameProblem(program), pixFileOf(program));
    return report;
  }
  int ioError = s.ioError;
  if (!loadDacPalette(program)) ioError = -1;
  {
    // The files go to the disk together once every frame is written.
    FileBatch batch(program.files);
    for (int frame = 1; frame <= report.frames; ++frame) {
      noteViewed(changes, ioError, viewFrame(program, s.curPed, frame));
      program.pc.present();
      // A frame without a name has no file to go to.
      const std::string& name = frameNameAt(program, s.curPed, frame);
      bool written = false;
      if (!name.empty() && ioError == 0) {
        const FrameExport done = exportNamedFrame(program, name, drawnFrameOf(program, changes));
        changes.exportName = done.name;
        if (done.stepFailed) ioError = -1;
        written = done.outcome == ExportOutcome::written;
      }
      if (!written) ++report.failures;
    }
    const std::size_t kept = batch.finish().size();
    report.failures += static_cast<int>(kept);
    if (kept != 0) ioError = -1;
  }
  changes.ioError = ioError;
  return report;
}

FrameImportReport importSelectedFrame(const Program& program, ImportDisplay& display) {
  if (const ImportProblem none = noFrameProblem(program); none != ImportProblem::none) {
    // Nothing to import into: nothing is looked for, nothing is shown.
    FrameImportReport report;
    ImportOutcome& outcome = report.outcome;
    outcome.problem = none;
    outcome.gifFound = true;
    outcome.pixFile = pixFileOf(program);
    report.changes.ioError = -1;
    return report;
  }
  // What a failed read of the palette leaves in ioError, each import sets
  // again.
  loadDacPalette(program);
  return importOneFrame(program, display);
}

EntryImportReport importEntryFrames(const Program& program, ImportDisplay& display,
                                    const std::function<void(const ImportOutcome&)>& afterFrame) {
  const EditorState& s = program.state;
  EntryImportReport report;
  report.name = displayNameOf(program);
  report.pixFile = pixFileOf(program);
  report.frames = program.frames.nFrames[s.curPed];
  if (!hasNamedFrames(program)) {
    // No frames, so nothing to import and no frame to name; a file that is
    // not there or cannot be read is named.
    const ImportProblem unfit = pixImportProblem(program.files, pixPath(program, s.curPed));
    report.frames = 0;
    if (unfit != ImportProblem::none && unfit != ImportProblem::readOnly) report.stopped = unfit;
    report.changes.curFrame = 1;
    return report;
  }
  // What keeps the whole series out stops it before the mode switch: the
  // file is looked at, read and held from here (for the whole series) so
  // that a busy file is said before any frame is shown. What concerns the
  // backup or the read is each frame's, as its picture is found.
  SelectedEntryImport series(program, display);
  if (const ImportProblem unfit = series.open(&report.lockProblem); keepsTheSeriesOut(unfit)) {
    report.stopped = unfit;
    report.changes.curFrame = 1;
    return report;
  }
  // What a failed read of the palette leaves in ioError, each import sets
  // again.
  loadDacPalette(program);
  // Each frame's GIF is found, decoded and shown in turn; the PIX file is
  // rewritten once, with all of them, at the end.
  for (int frame = 1; frame <= report.frames; ++frame) {
    program.pc.present();
    const ImportOutcome tried = series.add(frame);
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
  report.changes = series.changes();
  report.changes.curFrame = 1;
  return report;
}

RestoreReport restoreSelected(const Program& program) {
  RestoreReport report;
  report.pixFile = pixFileOf(program);
  // The FrameIndex is not scanned again.
  int ioError = program.state.ioError;
  report.result = restoreFile(program.files, ioError, pixPath(program, program.state.curPed), &report.lockProblem);
  report.changes.ioError = ioError;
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

std::string statusText(const EntryImportReport& r) {
  if (r.stopped != ImportProblem::none) {
    ImportOutcome names;
    names.pixFile = r.pixFile;
    names.lockProblem = r.lockProblem;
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
    case RestoreOutcome::lockUnusable:
      return "Error: Lock file " + lockFileName(r.pixFile) + " " + lockProblemText(r.lockProblem) + ". Nothing restored.";
    case RestoreOutcome::failed:
      return "Error: " + r.pixFile + " could not be restored from backup.";
    case RestoreOutcome::unsynced:
      return "Error: " + r.pixFile + " restored, but its folder could not be synced to the disk.";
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
