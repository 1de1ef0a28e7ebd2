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

void scanPixFolder(FileSystem& files, int& ioError, const std::string& pixDir, const Catalogue& catalogue,
                   FrameIndex& index) {
  // The PIX folder is kept at hand for the opens, and one handle serves all
  // the files, which share its buffer.
  const std::unique_ptr<KeptFolder> folder = files.keepFolder(pixDir);
  DosFile file(files, ioError);
  for (int e = 1; e <= kPeds; ++e) {
    ioError = 0;
    // A file exists when it can be opened for reading; a missing one keeps
    // what an earlier scan found.
    if (!file.openRead(pixDir + catalogue.entry[static_cast<std::size_t>(e)].pixFile)) {
      index.pedExists[e] = 0;
      continue;
    }
    index.pedExists[e] = 1;
    index.nFrames[e] = scanPixFile(file, index.frameName[e]);
    file.close();
  }
}

void scanPixFiles(Program& program) {
  scanPixFolder(program.files, program.state.ioError, program.state.pixDir, program.catalogue, program.frames);
}

}  // namespace amble
