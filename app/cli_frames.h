// The frames of any PIX file as the command line lists and exports them:
// every frame the walk finds, without the screen's limit of 32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"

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
  bool opened = false;  // false: the file could not be opened for reading
  std::vector<FrameInfo> frames;
};

PixFrames readPixFrames(FileSystem& files, std::string_view path);

// The frame's width x height pixel bytes, row by row from the top, as the
// file holds them (bytes past its end read as 0).
std::vector<std::uint8_t> readFramePixels(FileSystem& files, std::string_view path, const FrameInfo& frame);

}  // namespace amble
