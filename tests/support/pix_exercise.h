// Every use of one PIX file, on an in-memory disk: the scan, the viewer for
// several frames, the BMP export of each viewed frame, and an import of frame
// 1 from a given GIF. Header-only and free of the test framework, so that the
// corruption sweep and the fuzz target run exactly the same steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/rig.h"
#include "app/commands.h"
#include "app/main_loop.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"
#include "dos/files.h"
#include "peds/palettes.h"
#include "peds/program.h"
#include "peds/scan.h"
#include "machine/pc.h"
#include "ui/viewer.h"
#include "ui/import_screen.h"

namespace amble::testing {

struct PixExercise {
  std::vector<std::uint8_t> pix;      // the PIX file of entry 1 (ZIM.PIX)
  std::vector<std::uint8_t> palette;  // DRRENDER.PAL; none when empty
  std::vector<std::uint8_t> gif;      // GIF file for frame 1; none when empty
  std::string gifName;                // its name in the current directory
};

struct PixOutcome {
  std::string problem;  // "" when every rule held
  int frames = 0;       // the scan's count
  bool pixChanged = false;
};

namespace exercise_detail {

struct Scanned {
  int frames = 0;
  std::array<std::string, kMaxFrames + 1> names{};
  bool operator==(const Scanned&) const = default;
};

inline Scanned scanOnly(Program& program) {
  Scanned out;
  DosFile file = program.file();
  file.openRead(pixPath(program, 1));
  out.frames = scanPixFile(file, out.names);
  file.close();
  return out;
}

}  // namespace exercise_detail

// Runs every use of `input.pix` and checks what must hold for any file at
// all: counts and sizes within their tables, exports of the right length, no
// file left open, no stray working file, the backup the original, and the
// PIX file afterwards either its old bytes or a file the scan reads with the
// same frames.
inline PixOutcome exercisePix(const PixExercise& input) {
  using namespace exercise_detail;
  PixOutcome out;
  auto fail = [&out](const std::string& why) {
    if (out.problem.empty()) out.problem = why;
  };

  // A keyboard that always has a blank to give: the size display of an
  // import waits for a key, and nothing here must run out of keys.
  MemoryRig rig;
  rig.frontend.afterKeys = " ";
  rig.installGame("C:\\CARMA\\");
  MemoryFileSystem& disk = rig.disk;
  Program& program = rig.program;
  EditorState& s = program.state;
  if (!input.palette.empty()) disk.setFile(palettePath(program), input.palette);
  const std::string pix = pixPath(program, 1);
  disk.setFile(pix, input.pix);
  if (!input.gif.empty()) disk.setFile(input.gifName, input.gif);
  buildBmpPalette(program);
  if (s.bmpPalette.size() > 1024) fail("colour table longer than 1024 bytes");

  scanPixFiles(program);
  const FrameIndex& index = program.frames;
  const int n = index.nFrames[1];
  out.frames = n;
  if (index.pedExists[1] != 1) fail("existing PIX file not found");
  if (n < 1 || n > kMaxFrames) fail("frame count " + std::to_string(n));
  for (int k = 1; k <= kMaxFrames; ++k) {
    if (index.frameName[1][static_cast<std::size_t>(k)].size() > 12) fail("name longer than 12");
  }
  const Scanned before = scanOnly(program);

  // The viewer and the export for the first frames, the last, and numbers
  // outside the list.
  std::vector<int> views = {0, 1, 2, 3, std::max(n, 1), n + 1, kMaxFrames};
  s.curPed = 1;
  for (int f : views) {
    s.curFrame = std::clamp(f, 0, kMaxFrames);
    loadDacPalette(program);
    showFrame(program);
    if (s.frameWidth < 0 || s.frameWidth > 510 || s.frameHeight < 0 || s.frameHeight > 510) {
      fail("frame size out of range");
    }
    const ExportOutcome exported = exportFrame(program);
    if (exported == ExportOutcome::written) {
      const std::string bmp = s.exportName + ".BMP";
      const std::size_t row = (static_cast<std::size_t>(s.frameWidth) + 3) / 4 * 4;
      if (disk.bytes(bmp).size() != 1078 + row * static_cast<std::size_t>(s.frameHeight)) {
        fail("BMP length differs from its header");
      }
      disk.remove(bmp);
    }
    if (disk.openCount() != 0) fail("file left open after view/export");
  }

  // The import of frame 1.
  s.curFrame = 1;
  loadDacPalette(program);
  ScreenImportDisplay display;
  importFrame(program, display);
  if (disk.openCount() != 0) fail("file left open after import");
  const std::vector<std::uint8_t>& now = disk.bytes(pix);
  out.pixChanged = now != input.pix;
  if (!disk.has(pix)) fail("PIX file missing after import");
  if (out.pixChanged && !(scanOnly(program) == before)) fail("rewritten PIX file scans differently");
  const std::string bak = siblingPath(pix, ".BAK");
  if (disk.has(bak) && disk.bytes(bak) != input.pix) fail("backup differs from the original");
  for (const std::string& name : disk.names()) {
    for (const char* stray : {".TMP", ".NEW", ".CPY"}) {
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, stray) == 0) fail("left behind: " + name);
    }
  }
  return out;
}

}  // namespace amble::testing
