// The frames of any PIX file as the command line lists and exports them:
// every frame the walk finds, without the screen's limit of 32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "peds/pix_model.h"

namespace amble {

struct FrameInfo {
  int number = 0;  // from 1, in file order
  std::string name;
  int width = 0;   // as the walk takes them (the first frame's doubled)
  int height = 0;
  int originX = 0;  // the 16-bit origin fields of the frame's header
  int originY = 0;
  std::uint32_t pixels = 0;  // 1-based position of the first pixel byte
};

struct PixFrames {
  bool opened = false;      // false: the file could not be opened for reading
  bool pixFile = false;     // it begins with the file header of a PIX file
  bool readFailed = false;  // a read of it failed: its frames are not known
  std::vector<FrameInfo> frames;
  // What stands in the way of the frames, or nullptr: "no such file" and
  // "not a regular file" are the caller's to tell, from the file's kind.
  const char* problem() const {
    return !opened ? "cannot be opened for reading" : readFailed ? "cannot be read" : !pixFile ? "not a PIX file" : nullptr;
  }
};

// The 16 bytes every PIX file begins with: its file header chunk (id 0x12,
// 8 bytes long, holding the two words 2 and 2), big-endian.
constexpr std::uint8_t kPixFileHeader[16] = {0, 0, 0, 0x12, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 2};

// The frames the walk finds, once the file's header shows a PIX file.
PixFrames readPixFrames(FileSystem& files, std::string_view path);

// The same frames from a model of the file's bytes, read already.
PixFrames pixFramesOf(const PixModel& model);

// The frame's width x height pixel bytes, row by row from the top, as the
// file holds them (bytes past its end read as 0); nothing when the file
// cannot be opened or a read of it fails.
std::optional<std::vector<std::uint8_t>> readFramePixels(FileSystem& files, std::string_view path,
                                                         const FrameInfo& frame);

}  // namespace amble
