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

std::string problemText(ImportProblem problem, const std::string& gif, const std::string& pixFile,
                        const std::string& detail) {
  switch (problem) {
    case ImportProblem::none:
      return "";
    case ImportProblem::notGif:
      return "Error: " + gif + " is Not a GIF file. Frame left unchanged.";
    case ImportProblem::unknownBlock:
      return "Error: " + gif + " has an Unknown GIF extension type. Frame left unchanged.";
    case ImportProblem::invalidData:
      return "Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.";
    case ImportProblem::notPng:
      return "Error: " + gif + " is Not a PNG file. Frame left unchanged.";
    case ImportProblem::notBmp:
      return "Error: " + gif + " is Not a BMP file. Frame left unchanged.";
    case ImportProblem::damaged:
      return fitted("Error: " + gif + " is damaged (", detail, "). Frame left unchanged.");
    case ImportProblem::unsupported:
      return fitted("Error: " + gif + ": ", detail, " not supported. Frame left unchanged.");
    case ImportProblem::noGamePalette:
      return "Error: No game palette for the colours of " + gif + ". Frame left unchanged.";
    case ImportProblem::tooLarge:
      return "Error: Frame is larger than 320 x 200 and cannot be imported.";
    case ImportProblem::unsafeName:
      return "Error: Frame name cannot be used as a file name. Nothing imported.";
    case ImportProblem::failed:
      return "Error: " + pixFile + " could not be rewritten. File left unchanged.";
  }
  return "";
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
  loadDacPalette(program);
  showFrame(program);
  if (!pixFileWasRead(program)) {
    report.result = FrameExportReport::Result::unreadable;
    return report;
  }
  const ExportOutcome outcome = exportFrame(program);
  report.file = program.state.exportName + exportExtension(screenExportFormat(program));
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
  loadDacPalette(program);
  report.frames = program.frames.nFrames[s.curPed];
  for (s.curFrame = 1; s.curFrame <= report.frames; ++s.curFrame) {
    showFrame(program);
    program.pc.present();
    if (!pixFileWasRead(program) || exportFrame(program) != ExportOutcome::written) ++report.failures;
  }
  s.curFrame = 1;
  return report;
}

ImportOutcome importSelectedFrame(Program& program, ImportDisplay& display) {
  loadDacPalette(program);
  return importFrame(program, display);
}

EntryImportReport importEntryFrames(Program& program, ImportDisplay& display,
                                    const std::function<void(const ImportOutcome&)>& afterFrame) {
  EditorState& s = program.state;
  EntryImportReport report;
  report.name = displayNameOf(program);
  report.frames = program.frames.nFrames[s.curPed];
  // No frames, so nothing to import and no frame to name.
  if (report.frames == 0) return report;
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
  if (r.failures == 0) return "All " + r.name + " files exported.";
  return "Error: " + std::to_string(r.failures) + " of the " + r.name + " files could not be exported.";
}

// The messages of one import follow each other on the status row, each
// written over the one before from column 1, in this order: not found,
// imported, size differed, the problem. Each later one is at least as long
// as any earlier one it can follow, so the last is what the row shows.
std::string statusText(const ImportOutcome& o) {
  if (o.problem != ImportProblem::none) return problemText(o.problem, o.gifFile, o.pixFile, o.detail);
  if (o.sizeDiffered && o.frameBase) return "Error: " + *o.frameBase + " Differed in size from the original PIX file";
  if (o.imported()) return "Imported From " + o.gifFile + colourNote(o);
  if (!o.gifFound) return notFoundText(o.frameBase);
  return "";
}

std::string statusText(const EntryImportReport& r) {
  if (r.frames == 0) return "Error: No frames of " + r.name + " to import.";
  if (!r.last.gifFound) return notFoundText(r.last.frameBase);
  if (r.problems == 0) return "Imported From all " + r.name + " Files.";
  // The problem is told with the GIF the last import named.
  if (r.lastProblem != ImportProblem::none) {
    return problemText(r.lastProblem, r.last.gifFile, r.last.pixFile, r.last.detail);
  }
  return "Error: " + std::to_string(r.problems) + " of the " + r.name + " frames could not be imported.";
}

std::string statusText(const RestoreReport& r) {
  switch (r.result) {
    case RestoreOutcome::restored:
      return r.pixFile + " Restored from backup.";
    case RestoreOutcome::noBackup:
      return "Error: No backup of " + r.pixFile + " found. Nothing restored.";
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
  if (r.frames == 0) return 1;
  if (!r.last.gifFound || r.problems == 0) return 0;
  return 1;
}

}  // namespace amble
