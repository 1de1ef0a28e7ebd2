// How the screen keeps its EditorState: the main loop applies what each
// command changed (StateChanges) in one place, and is the only writer of the
// selection, the focus and the results its status rows are made from.
#pragma once

#include "app/commands.h"
#include "convert/bmp_export.h"
#include "convert/gif_import.h"
#include "peds/program.h"

namespace amble {

// The command's changes kept in `state`.
void apply(EditorState& state, const StateChanges& changes);

// The viewer, the export and the import of the selection as the keys run
// them, with what they changed kept in the EditorState:
// the selected frame drawn (viewFrame);
void showFrame(Program& program);
// the frame the viewer drew last (drawnFrame) written to a file named after
// the selected frame (exportNamedFrame);
ExportOutcome exportFrame(Program& program);
// the selected frame from its picture, in a series of its own
// (importOneFrame).
ImportOutcome importFrame(Program& program, ImportDisplay& display);

}  // namespace amble
