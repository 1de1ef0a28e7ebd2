// The commands of the main loop's keys, each returning what happened, and
// the status row's words for each outcome. The main loop shows the words and
// sounds the beeps; a command line can print the same words.
//
// The commands work on the selection (curPed, curFrame) and need no
// front-end: on a Pc without one nothing is shown and nothing waits, except
// what an ImportDisplay given to an import does. What they call below them
// (convert/, the viewer) takes values; the commands bind those to the
// selection and return what they changed of the screen's results
// (StateChanges), which the main loop keeps in the EditorState. They read
// the EditorState and never write it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/import_report.h"
#include "app/status_words.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"
#include "peds/program.h"
#include "ui/viewer.h"

namespace amble {

// What a command changed of the screen's results, for the EditorState (the
// main loop applies it: app/main_loop.h). Each is set when the command left
// it a new value; the others keep theirs.
struct StateChanges {
  std::optional<ViewedFrame> viewed;      // frameWidth, frameHeight, drawnFrame (a file the viewer walked)
  std::optional<ImportResults> imported;  // frameWidth, frameHeight, gifWidth, gifHeight, importedFrom, gifFound, sizeDiffers
  std::optional<std::string> exportName;
  std::optional<int> curFrame;
  std::optional<int> ioError;  // as the command's last step left it
};

// The format the screen's E and Ctrl-E write: BMP, or PNG when the user
// asked for it (program.preferences.exportPng).
PictureFormat screenExportFormat(const Program& program);

// Writes `frame` (the pixels the viewer drew of it) to a file named after
// the frame's name `frameName` (the name without its extension; a name too
// short to lose it is used whole, a failed step) with screenExportFormat's
// extension; a failed step too when the file could not be written.
struct FrameExport {
  ExportOutcome outcome = ExportOutcome::written;
  std::string name;         // exportName
  bool stepFailed = false;  // ioError becomes -1 (else it stays as it was)
};
FrameExport exportNamedFrame(const Program& program, const std::string& frameName, const Image& frame);

// E: the selected frame drawn on the graphics screen and written from there
// to a BMP file named after it (a PNG file when the user chose PNG).
struct FrameExportReport {
  enum class Result {
    exported,    // `file` holds the frame
    noFrame,     // there is no frame at the selection (`reason` says why); nothing written
    unreadable,  // the PIX file could not be opened or read; nothing written
    unsafeName,  // the frame's name does not make a plain file name here
    failed,      // `file` could not be written completely
  };
  Result result = Result::exported;
  std::string file;     // exportName + ".BMP" or ".PNG" (not set when unreadable)
  std::string pixFile;  // the entry's PIX file
  std::string reason;   // for noFrame: "ZIM.PIX holds no frames." and the like
  StateChanges changes;
};
FrameExportReport exportSelectedFrame(const Program& program);

// Ctrl-E: every frame of the selected entry, each shown while it is written;
// curFrame is 1 afterwards.
struct EntryExportReport {
  int frames = 0;
  int failures = 0;    // frames not written
  std::string name;    // the entry's display name
  std::string reason;  // set when the entry has no frame to export: why
  StateChanges changes;
};
EntryExportReport exportEntryFrames(const Program& program);

// The screen's import series over the selected entry's PIX file
// (ImportSeries with the entry's file, the game palette and the
// preferences), starting from the import results the EditorState holds;
// changes() gives the result variables its imports left.
class SelectedEntryImport {
 public:
  SelectedEntryImport(const Program& program, ImportDisplay& display);
  // As ImportSeries::open.
  ImportProblem open(LockProblem* lockProblem = nullptr);
  // Frame `frame` of the selected entry.
  ImportOutcome add(int frame);
  // Frame curFrame.
  ImportOutcome addSelected();
  const std::vector<ImportOutcome>& finish();
  // Nothing before the first add() or finish().
  StateChanges changes() const;

 private:
  const Program& program_;
  ImportResults results_;
  ImportSeries series_;
  bool stepped_ = false;
};

// An import of one frame: what it did and what it changed.
struct FrameImportReport {
  ImportOutcome outcome;
  StateChanges changes;
};

// The selected frame from its GIF file (curFrame of curPed), in a series of
// its own; the message and the beeps are the caller's.
FrameImportReport importOneFrame(const Program& program, ImportDisplay& display);

// I: the selected frame from its GIF file, on the graphics screen.
FrameImportReport importSelectedFrame(const Program& program, ImportDisplay& display);

// Ctrl-I: every frame of the selected entry from its GIF file, in one
// rewrite of the PIX file; curFrame is 1 afterwards. `afterFrame`, when
// given, is called as each frame has been tried, with its outcome so far
// (the file is written after the last frame; its failure shows only in the
// report). The PIX file is held against other copies of the program for the
// whole series; what keeps the whole series out (the file read-only, busy,
// not a file) stops it before the first frame.
struct EntryImportReport {
  int frames = 0;    // 0: the entry has no frames and nothing was imported
  int problems = 0;  // frames whose GIF was there but did not go in
  ImportProblem lastProblem = ImportProblem::none;  // the last of them that had a named problem
  ImportOutcome last;                               // the last frame's outcome
  std::string name;                                 // the entry's display name
  ImportProblem stopped = ImportProblem::none;      // what kept the whole series out, if anything
  LockProblem lockProblem = LockProblem::none;      // for lockUnusable
  std::string pixFile;                              // the entry's PIX file
  ImportTally tally;                                // every frame's outcome, for the one line
  StateChanges changes;
};
EntryImportReport importEntryFrames(const Program& program, ImportDisplay& display,
                                    const std::function<void(const ImportOutcome&)>& afterFrame = {});

// R: the selected entry's PIX file from its backup.
struct RestoreReport {
  RestoreOutcome result = RestoreOutcome::restored;
  std::string pixFile;
  LockProblem lockProblem = LockProblem::none;  // for lockUnusable
  StateChanges changes;
};
RestoreReport restoreSelected(const Program& program);

// The status row's message for each outcome; empty when there is none.
std::string statusText(const FrameExportReport& report);
std::string statusText(const EntryExportReport& report);
// (An import's: app/status_words.h.)
std::string statusText(const EntryImportReport& report);
std::string statusText(const RestoreReport& report);

// The beeps that go with the message. An import of one frame beeps for a
// missing GIF, a size that differed and a named problem, each once; Ctrl-I
// beeps for a missing GIF as each frame is tried (beepsWhileImporting) and
// once more for a failure in its summary.
int beeps(const ImportOutcome& outcome);
int beepsWhileImporting(const ImportOutcome& outcome);
int beeps(const EntryImportReport& report);

}  // namespace amble
