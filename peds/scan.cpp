#include "peds/scan.h"

#include "peds/pix_walk.h"

namespace amble {

int scanPixFile(Program& program, DosFile& file, std::array<std::string, kMaxFrames + 1>& names) {
  EditorState& s = program.state;
  PixWalk walk(file);
  const PixWalk::FirstHeader first = walk.readFirstHeader();
  s.frameWidth = first.width;
  s.frameHeight = first.height;
  int n = 0;
  for (;;) {
    ++n;
    names[n] = walk.readName().name;
    walk.findMarker(1);
    // The pixel data is passed over, not read.
    walk.skip(static_cast<std::uint64_t>(s.frameWidth) * static_cast<std::uint64_t>(s.frameHeight));
    walk.findMarker(3);
    const PixWalk::Header header = walk.readHeader();
    s.frameWidth = header.width;
    s.frameHeight = header.height;
    // A frame counts once its name has been read; a header cut short by the
    // end of the file starts no further frame. The index holds 32 frames.
    if (header.pastEnd || n == kMaxFrames) return n;
  }
}

void scanPixFiles(Program& program) {
  program.pc.printText("Initializing, Please Wait...", true);
  program.pc.present();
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
    index.nFrames[e] = scanPixFile(program, file, index.frameName[e]);
    file.close();
  }
}

}  // namespace amble
