/*
 * Lists the frames of a PIX file and fetches the pixels of one of them. The list comes either from
 * walking the file on disk or from a model already in memory; both ways fill the same FrameInfo
 * records in file order. Each record carries the 1-based position of its first pixel byte, which
 * readFramePixels later needs to find the pixels again. The disk paths share one error variable
 * with their DosFile and give up their result when it is set.
 */
#include "app/cli_frames.h"

#include <algorithm>
#include <iterator>

#include "peds/pix_walk.h"

namespace amble {

namespace {

// High byte first: the bytes 0x01 0x40 give 320.
int big16(const std::uint8_t* bytes) { return bytes[0] << 8 | bytes[1]; }

}  // namespace

PixFrames readPixFrames(FileSystem& files, std::string_view path) {
  PixFrames out;
  int ioError = 0;
  DosFile file(files, ioError);
  if (!file.openRead(path)) return out;
  out.opened = true;
  std::uint8_t header[sizeof kPixFileHeader];
  const std::size_t got = file.read(header, sizeof header, 1);
  out.readFailed = ioError != 0;
  out.pixFile = got == sizeof header && std::equal(header, header + sizeof header, kPixFileHeader);
  if (!out.pixFile || out.readFailed) return out;
  PixWalk walk(file);
  while (const std::optional<PixFrame> frame = walk.next()) {
    FrameInfo info;
    info.number = frame->number;
    info.name = frame->name;
    info.width = frame->width;
    info.height = frame->height;
    // The two origin words lie 20 bytes further into the first frame's header: x at 31 and y at
    // 33, against 11 and 13 in later frames.
    const std::size_t origin = frame->isFirst() ? 31 : 11;
    info.originX = big16(&frame->header[origin]);
    info.originY = big16(&frame->header[origin + 2]);
    info.pixels = frame->pixels;
    out.frames.push_back(info);
  }
  file.close();
  // The walk may end early because a read failed, so a list gathered up to then is dropped rather
  // than passed off as complete.
  if (ioError != 0) {
    out.readFailed = true;
    out.frames.clear();
  }
  return out;
}

PixFrames pixFramesOf(const PixModel& model) {
  PixFrames out;
  out.opened = true;
  // The model must hold at least one frame, since front() has no meaning on an empty list.
  const std::vector<std::uint8_t>& start = model.frames.front().header;
  out.pixFile = start.size() >= sizeof kPixFileHeader &&
                std::equal(std::begin(kPixFileHeader), std::end(kPixFileHeader), start.begin());
  std::uint32_t position = 1;  // of the frame's first byte
  for (const PixModelFrame& frame : model.frames) {
    FrameInfo info;
    info.number = frame.number;
    info.name = frame.name;
    info.width = frame.width;
    info.height = frame.height;
    info.originX = frame.originX;
    info.originY = frame.originY;
    // With a header of 40 bytes, a name field of 13 and a lead of 5, the first pixels stand at 1 +
    // 58 = 59.
    position += static_cast<std::uint32_t>(frame.header.size() + frame.nameField.size() + frame.lead.size());
    info.pixels = position;
    position += static_cast<std::uint32_t>(frame.pixelsInFile + frame.trail.size());
    out.frames.push_back(info);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> readFramePixels(FileSystem& files, std::string_view path,
                                                         const FrameInfo& frame) {
  int ioError = 0;
  DosFile file(files, ioError);
  if (!file.openRead(path)) return std::nullopt;
  // The one pixel reader of a frame, as the viewer and the import take them.
  PixFrame at;
  at.width = frame.width;
  at.height = frame.height;
  at.pixels = frame.pixels;
  std::vector<std::uint8_t> pixels;
  readFramePixels(file, at, pixels);
  file.close();
  if (ioError != 0) return std::nullopt;
  return pixels;
}

}  // namespace amble
