// The `play` verb on the terminal: the frames as an animation in the
// terminal's real pixels (or half blocks), until a key is pressed.
#pragma once

#include "app/cli_play.h"

namespace amble {

int playOnTerminal(Invocation& call, const PlayRequest& request);

}  // namespace amble
