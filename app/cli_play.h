// The `play` verb: the frames of a PIX file one after another, as an
// animation, on a front-end that can show them. The verb reads the file, the
// palette and the options; the front-end shows the frames and waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/cli_session.h"
#include "machine/colour.h"
#include "ui/play_frames.h"

namespace amble {

struct PlayRequest {
  std::string label;          // the file, for the line of information
  int framesInFile = 0;
  std::vector<PlayFrame> frames;  // in the order to show, looped
  std::vector<std::uint8_t> palette;  // 768 bytes: red, green, blue of each entry, 0-255
  int fps = 10;
};

// Shows `request` until a key is pressed; the exit status.
using Player = std::function<int(Invocation&, const PlayRequest&)>;

// --frames A-B (or A): frame numbers from 1 within the file's `count`, all
// of them without the option; --fps N, 1 to 100, 10 without it. Both throw
// CliStop for a value out of range.
std::pair<int, int> frameRange(const Invocation& call, const PedFile& file, int count);
int fpsOption(const Invocation& call);

// `amblecraft play PED [--fps N] [--frames A-B]`, shown by `player`.
VerbRule playVerb(Player player);

}  // namespace amble
