/*
 * Turns a PIX file and the play options into one PlayRequest and hands it to the front-end's
 * player, whose result becomes the verb's exit status. The frame list is read first, since the
 * range in --frames is checked against its length. The palette and the pixels of each chosen frame
 * are then loaded before the player is called, so a read that fails stops the verb with nothing
 * shown. Bad input leaves as a CliStop.
 */
#include "app/cli_play.h"

#include <algorithm>

#include "app/cli_frames.h"
#include "app/cli_text.h"
#include "app/cli_verbs.h"

namespace amble {

namespace {

// Nine digits at most, so that std::stoi can't overflow an int (999999999 fits). A sign or a space
// is refused too.
bool allDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// "2-5" gives {2, 5} and "3" gives {3, 3}. The text is cut at its first dash, so "2-" and "-5"
// leave an empty half and "1-2-3" leaves "2-3"; allDigits refuses all of these.
std::pair<int, int> frameRange(const Invocation& call, const PedFile& file, int count) {
  if (!call.has("--frames")) return {1, count};
  const std::string text = call.value("--frames");
  const std::size_t dash = text.find('-');
  const std::string from = text.substr(0, dash);
  const std::string to = dash == std::string::npos ? from : text.substr(dash + 1);
  if (!allDigits(from) || !allDigits(to)) {
    throw CliStop{kExitUsage, "--frames " + displayText(text) + ": not a range of frame numbers such as 2-5"};
  }
  const int a = std::stoi(from), b = std::stoi(to);
  if (b < a) {
    throw CliStop{kExitUsage, "--frames " + displayText(text) +
                                  ": the range is backwards (the first frame comes first, as in " + to + "-" + from +
                                  ")"};
  }
  // With a <= b known from the test above, these two comparisons place both ends within the file.
  if (a < 1 || b > count) {
    throw CliStop{kExitUsage, "--frames " + displayText(text) + ": " + file.label + " holds frames 1 to " +
                                  std::to_string(count)};
  }
  return {a, b};
}

int fpsOption(const Invocation& call) {
  if (!call.has("--fps")) return 10;
  const std::string text = call.value("--fps");
  if (!allDigits(text) || std::stoi(text) < 1 || std::stoi(text) > 100) {
    throw CliStop{kExitUsage, "--fps " + displayText(text) + ": not a number of frames a second from 1 to 100"};
  }
  return std::stoi(text);
}

namespace {

// An empty file is refused before frameRange, which without the option would return the range 1 to
// 0.
int playVerbBody(Invocation& call, const Player& player) {
  const PedFile file = findPedFile(call, call.operands[0]);
  const PixFrames all = readPixFrames(call.host.files(), file.path);
  if (const char* problem = all.problem()) throw CliStop{kExitPartial, file.label + ": " + problem};
  if (all.frames.empty()) throw CliStop{kExitUsage, file.label + ": holds no frames"};
  const int fps = fpsOption(call);
  const auto [first, last] = frameRange(call, file, static_cast<int>(all.frames.size()));
  PlayRequest request;
  request.label = file.label;
  request.framesInFile = static_cast<int>(all.frames.size());
  request.fps = fps;
  // Three bytes for each of the 256 colours make the 768 that PlayRequest asks for.
  for (const Rgb8& c : findGamePalette(call)) request.palette.insert(request.palette.end(), {c.r, c.g, c.b});
  for (int n = first; n <= last; ++n) {
    // Frame numbers start at 1 and the vector at 0.
    const FrameInfo& f = all.frames[static_cast<std::size_t>(n - 1)];
    std::optional<std::vector<std::uint8_t>> pixels = readFramePixels(call.host.files(), file.path, f);
    if (!pixels) throw CliStop{kExitPartial, file.label + ": cannot be read"};
    request.frames.push_back({f.number, f.name, f.width, f.height, f.originX, f.originY, std::move(*pixels)});
  }
  return player(call, request);
}

}  // namespace

// The lambda keeps its own copy of the player, so the rule can be used after this call has
// returned.
VerbRule playVerb(Player player) {
  return {"play",
          "PED",
          "the frames as an animation, until a key is pressed",
          {{"--fps", "N", {}, "frames a second (default 10)"},
           {"--frames", "A-B", {}, "only frames A to B, as 'frames' numbers them"}},
          1,
          1,
          [player](Invocation& c) { return playVerbBody(c, player); },
          "The frames one after another in the game palette, each placed by its\n"
          "origin so that the figure stays in place, looping until a key is pressed.\n"
          "Needs a terminal; shown in real pixels where the terminal takes them.\n"};
}

}  // namespace amble
