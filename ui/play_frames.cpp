/*
 * Finds one area that holds all frames with their origins on the same point, then draws single
 * frames into it. The layout must come from the same frames that are drawn.
 */
#include "ui/play_frames.h"

#include <algorithm>

namespace amble {

PlayLayout layOutFrames(const std::vector<PlayFrame>& frames) {
  PlayLayout l;
  for (const PlayFrame& f : frames) {
    l.originX = std::max(l.originX, f.originX);
    l.originY = std::max(l.originY, f.originY);
  }
  for (const PlayFrame& f : frames) {
    // With origins 5 and 8 and widths 10 and 12, originX is 8 and the width max(8 - 5 + 10, 12) =
    // 13.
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
      // Without this check a pixel past the right edge would land in the next row.
      if (x < 0 || x >= kScreenWidth) continue;
      pc.framebuffer[static_cast<std::size_t>(y * kScreenWidth + x)] =
          f.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(c)];
    }
  }
}

}  // namespace amble
