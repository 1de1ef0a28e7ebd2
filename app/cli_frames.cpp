#include "app/cli_frames.h"

#include "peds/pix_walk.h"

namespace amble {

namespace {

int big16(const std::uint8_t* bytes) { return bytes[0] << 8 | bytes[1]; }

}  // namespace

PixFrames readPixFrames(FileSystem& files, std::string_view path) {
  PixFrames out;
  int ioError = 0;
  DosFile file(files, ioError);
  if (!file.openRead(path)) return out;
  out.opened = true;
  PixWalk walk(file);
  // The same steps as the scan, with no limit on the count: each frame takes
  // at least its 12-byte name and 15 header bytes, so the walk ends.
  const PixWalk::FirstHeader first = walk.readFirstHeader();
  FrameInfo frame;
  frame.width = first.width;
  frame.height = first.height;
  frame.originX = big16(&first.bytes[31]);
  frame.originY = big16(&first.bytes[33]);
  for (int n = 1;; ++n) {
    frame.number = n;
    frame.name = walk.readName().name;
    walk.findMarker(1);
    frame.pixels = file.position();
    out.frames.push_back(frame);
    walk.skip(static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height));
    walk.findMarker(3);
    const PixWalk::Header header = walk.readHeader();
    if (header.pastEnd) break;
    frame.width = header.width;
    frame.height = header.height;
    frame.originX = big16(&header.bytes[11]);
    frame.originY = big16(&header.bytes[13]);
  }
  file.close();
  return out;
}

std::vector<std::uint8_t> readFramePixels(FileSystem& files, std::string_view path, const FrameInfo& frame) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  int ioError = 0;
  DosFile file(files, ioError);
  if (!file.openRead(path)) return pixels;
  if (!pixels.empty()) file.read(pixels.data(), pixels.size(), frame.pixels);
  file.close();
  return pixels;
}

}  // namespace amble
