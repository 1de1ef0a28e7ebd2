#include "peds/scan.h"

#include "peds/pix_walk.h"

namespace amble {

int scanPixFile(DosFile& file, std::array<std::string, kMaxFrames + 1>& names) {
  PixWalk walk(file);
  int n = 0;
  while (n < kMaxFrames) {
    const std::optional<PixFrame> frame = walk.next();
    if (!frame) break;
    // A frame counts once its name has been read.
    names[static_cast<std::size_t>(++n)] = frame->name;
  }
  return n;
}

void scanPixFiles(Program& program) {
  FrameIndex& index = program.frames;
  for (int e = 1; e <= kPeds; ++e) {
    program.state.ioError = 0;
    const std::string path = pixPath(program, e);
    if (!program.exists(path)) {
      // A missing file keeps what an earlier scan found.
      index.pedExists[e] = 0;
      continue;
    }
    index.pedExists[e] = 1;
    DosFile file = program.file();
    file.openRead(path);
    index.nFrames[e] = scanPixFile(file, index.frameName[e]);
    file.close();
  }
}

}  // namespace amble
