#include "peds/scan.h"

#include "peds/pix_walk.h"

namespace amble {

int scanPixFile(DosFile& file, std::array<std::string, kMaxFrames + 1>& names) {
  PixWalk walk(file);
  PixFrame frame;
  int n = 0;
  // A frame counts once its name has been read.
  while (n < kMaxFrames && walk.next(frame)) names[static_cast<std::size_t>(++n)] = frame.name;
  return n;
}

void scanPixFiles(Program& program) {
  FrameIndex& index = program.frames;
  // The PIX folder is kept at hand for the opens, and one handle serves all
  // the files, which share its buffer.
  const std::unique_ptr<KeptFolder> folder = program.files.keepFolder(program.state.pixDir);
  DosFile file = program.file();
  for (int e = 1; e <= kPeds; ++e) {
    program.state.ioError = 0;
    // A file exists when it can be opened for reading; a missing one keeps
    // what an earlier scan found.
    if (!file.openRead(pixPath(program, e))) {
      index.pedExists[e] = 0;
      continue;
    }
    index.pedExists[e] = 1;
    index.nFrames[e] = scanPixFile(file, index.frameName[e]);
    file.close();
  }
}

}  // namespace amble
