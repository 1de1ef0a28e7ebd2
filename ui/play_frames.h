// The frames of an animation on the graphics screen: placed so that their
// origins meet, whatever their sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace amble {

struct PlayFrame {
  int number = 0;  // in the file, from 1
  std::string name;
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row from the top
};

// Where the frames go so that their origins meet: the common origin's place
// from the top-left of the area the frames cover together, and that area.
struct PlayLayout {
  int originX = 0, originY = 0;
  int width = 0, height = 0;
};
PlayLayout layOutFrames(const std::vector<PlayFrame>& frames);

// Clears the screen and draws `frame` with the area's top-left corner at
// screen pixel (1, 1), as the viewer places a frame, as far as the screen
// reaches.
void drawPlayFrame(Pc& pc, const PlayFrame& frame, const PlayLayout& layout);

}  // namespace amble
