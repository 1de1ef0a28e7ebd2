#include "host/play.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>

#include "host/terminal.h"

namespace amble {

PlayLayout layOutFrames(const PlayRequest& request) {
  PlayLayout l;
  for (const PlayFrame& f : request.frames) {
    l.originX = std::max(l.originX, f.originX);
    l.originY = std::max(l.originY, f.originY);
  }
  for (const PlayFrame& f : request.frames) {
    l.width = std::max(l.width, l.originX - f.originX + f.width);
    l.height = std::max(l.height, l.originY - f.originY + f.height);
  }
  return l;
}

void drawPlayFrame(Pc& pc, const PlayFrame& f, const PlayLayout& l) {
  std::fill(pc.framebuffer.begin(), pc.framebuffer.begin() + kScreenWidth * kScreenHeight, 0);
  const int left = 1 + l.originX - f.originX;
  const int top = 1 + l.originY - f.originY;
  for (int r = 0; r < f.height; ++r) {
    const int y = top + r;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int c = 0; c < f.width; ++c) {
      const int x = left + c;
      if (x < 0 || x >= kScreenWidth) continue;
      pc.framebuffer[static_cast<std::size_t>(y * kScreenWidth + x)] =
          f.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(c)];
    }
  }
}

int playOnTerminal(Invocation& call, const PlayRequest& request) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    call.host.err() << "amblecraft: play needs a terminal (standard input and output must be a tty)\n";
    return kExitUsage;
  }
  const SettingsOrError settings = readTerminalSettings([](const char* name) { return std::getenv(name); });
  if (!settings.error.empty()) {
    call.host.err() << "amblecraft: " << settings.error << "\n";
    return kExitUsage;
  }
  call.host.err().flush();
  call.host.out().flush();

  TerminalFrontend terminal(settings.settings);
  Pc pc(&terminal);
  pc.setGraphicsMode();
  pc.dacSetIndex(0);
  pc.dacWriteColours(request.palette.data(), std::min<std::size_t>(request.palette.size(), 768));
  const PlayLayout layout = layOutFrames(request);
  terminal.fitArea(1 + layout.width, 1 + layout.height);

  const auto period = std::chrono::microseconds(1000000 / request.fps);
  auto next = std::chrono::steady_clock::now();
  int status = kExitDone;
  try {
    for (std::size_t i = 0;; i = (i + 1) % request.frames.size()) {
      const PlayFrame& f = request.frames[i];
      drawPlayFrame(pc, f, layout);
      pc.caption = FrameCaption{request.label, f.number, request.framesInFile, f.name, f.width, f.height};
      next += period;
      const auto now = std::chrono::steady_clock::now();
      // Behind by more than a frame (a slow terminal, a suspend): start the
      // count again rather than rush.
      if (next < now - period) next = now;
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (!terminal.keyWithin(pc, static_cast<int>(std::max<long long>(wait, 0))).empty()) break;
    }
  } catch (const KeysExhausted&) {
    status = kExitPartial;  // the terminal went away
  }
  terminal.finish(pc);
  return status;
}

}  // namespace amble
