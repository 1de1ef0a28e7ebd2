// The commands of the main loop's keys, each returning what happened, and
// the status row's words for each outcome. The main loop shows the words and
// sounds the beeps; a command line can print the same words.
//
// The commands work on the selection (curPed, curFrame) and need no
// front-end: on a Pc without one nothing is shown and nothing waits, except
// what an ImportDisplay given to an import does. What they call below them
// (convert/) takes values; the commands bind those to the selection and
// leave the results in the EditorState.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/import_report.h"
#include "app/status_words.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"
#include "peds/program.h"

namespace amble {

// The format the screen's E and Ctrl-E write: BMP, or PNG when the user
// asked for it (program.preferences.exportPng).
PictureFormat screenExportFormat(const Program& program);

// Writes the frame the viewer drew last (drawnFrame) to a file named after
// the selected frame (exportName, the name without its extension; a name too
// short to lose it is used whole, ioError -1) with screenExportFormat's
// extension; ioError -1 when the file could not be written.
ExportOutcome exportFrame(Program& program);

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
};
FrameExportReport exportSelectedFrame(Program& program);

// Ctrl-E: every frame of the selected entry, each shown while it is written;
// curFrame is 1 afterwards.
struct EntryExportReport {
  int frames = 0;
  int failures = 0;    // frames not written
  std::string name;    // the entry's display name
  std::string reason;  // set when the entry has no frame to export: why
};
EntryExportReport exportEntryFrames(Program& program);

// The screen's import series over the selected entry's PIX file
// (ImportSeries with the entry's file, the game palette and the
// preferences); each import's result variables are left in the EditorState.
class SelectedEntryImport {
 public:
  SelectedEntryImport(Program& program, ImportDisplay& display);
  // As ImportSeries::open.
  ImportProblem open(LockProblem* lockProblem = nullptr);
  // Frame curFrame.
  ImportOutcome addSelected();
  const std::vector<ImportOutcome>& finish();

 private:
  void leaveResults();

  Program& program_;
  ImportResults results_;
  ImportSeries series_;
};

// The selected frame from its GIF file (curFrame of curPed), in a series of
// its own; the message and the beeps are the caller's.
ImportOutcome importFrame(Program& program, ImportDisplay& display);

// I: the selected frame from its GIF file, on the graphics screen.
ImportOutcome importSelectedFrame(Program& program, ImportDisplay& display);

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
};
EntryImportReport importEntryFrames(Program& program, ImportDisplay& display,
                                    const std::function<void(const ImportOutcome&)>& afterFrame = {});

// R: the selected entry's PIX file from its backup.
struct RestoreReport {
  RestoreOutcome result = RestoreOutcome::restored;
  std::string pixFile;
  LockProblem lockProblem = LockProblem::none;  // for lockUnusable
};
RestoreReport restoreSelected(Program& program);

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
