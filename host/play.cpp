/*
 * Plays the requested frames in a loop until a key arrives. The graphics mode, palette and layout
 * are set once, then each pass draws a frame and its caption into the same Pc. Waiting for a key
 * also paces the animation, so the loop has no separate sleep.
 */
#include "host/play.h"

#include <algorithm>
#include <chrono>

#include "host/interactive.h"
#include "host/terminal.h"
#include "ui/play_frames.h"

namespace amble {

int playOnTerminal(Invocation& call, const PlayRequest& request) {
  InteractiveRun run;
  run.needsTerminal = "play needs a terminal (standard input and output must be a tty)";
  run.keysGone = kExitPartial;  // the terminal went away
  run.failuresPassOn = true;
  Pc pc;
  return runInteractive(run, pc, call.host.err(), [&](Screen& screen) {
    TerminalFrontend& terminal = *screen.terminal;
    pc.setGraphicsMode();
    pc.dacSetIndex(0);
    pc.dacWriteColours(request.palette.data(), std::min<std::size_t>(request.palette.size(), 768));
    const PlayLayout layout = layOutFrames(request.frames);
    terminal.fitArea(1 + layout.width, 1 + layout.height);

    // Whole microseconds: 15 frames a second give 66666.
    const auto period = std::chrono::microseconds(1000000 / request.fps);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0;; i = (i + 1) % request.frames.size()) {
      const PlayFrame& f = request.frames[i];
      drawPlayFrame(pc, f, layout);
      pc.caption = FrameCaption{request.label, f.number, request.framesInFile, f.name, f.width, f.height};
      next += period;
      const auto now = std::chrono::steady_clock::now();
      // Behind by more than a frame (a slow terminal, a suspend): start the
      // count again rather than rush.
      if (next < now - period) next = now;
      // Rounding down to milliseconds does not add up over time, because next advances by the
      // exact period. When slightly late the wait is 0, which catches up.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (!terminal.keyWithin(pc, static_cast<int>(std::max<long long>(wait, 0))).empty()) return kExitDone;
    }
  });
}

}  // namespace amble
