// The `play` verb on the terminal: the frames as an animation in the
// terminal's real pixels (or half blocks), until a key is pressed.
#pragma once

#include "app/cli_play.h"
#include "machine/pc.h"

namespace amble {

int playOnTerminal(Invocation& call, const PlayRequest& request);

// Where the frames go so that their origins meet: the common origin's place
// from the top-left of the area the frames cover together, and that area.
struct PlayLayout {
  int originX = 0, originY = 0;
  int width = 0, height = 0;
};
PlayLayout layOutFrames(const PlayRequest& request);

// Clears the screen and draws `frame` with the area's top-left corner at
// screen pixel (1, 1), as the viewer places a frame, as far as the screen
// reaches.
void drawPlayFrame(Pc& pc, const PlayFrame& frame, const PlayLayout& layout);

}  // namespace amble
