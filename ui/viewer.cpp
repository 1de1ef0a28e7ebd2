#include "ui/viewer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "peds/palettes.h"
#include "peds/pix_walk.h"

namespace amble {

namespace {

constexpr int kDrawnRows = 200;

// Writes the first `width` bytes of `row` to the Framebuffer from `base` on,
// `Step` neighbouring pixels at a time (`width` is a multiple of Step).
template <int Step>
void drawRow(std::uint8_t* framebuffer, std::size_t base, const std::uint8_t* row, int width) {
  std::uint8_t* out = framebuffer + base;
  for (int c = 0; c < width; c += Step) {
    std::memcpy(out + c, row + c, Step);
  }
}

// The row drawing chosen once per frame by its width.
using RowDrawer = void (*)(std::uint8_t*, std::size_t, const std::uint8_t*, int);

RowDrawer drawerFor(int width) {
  if (width % 8 == 0) return drawRow<8>;
  if (width % 4 == 0) return drawRow<4>;
  if (width % 2 == 0) return drawRow<2>;
  return drawRow<1>;
}

// Draws `image` (a frame's pixels as readFramePixels gives them) with its
// top-left pixel at offset 321: frame pixel (c, r) at 320 x r + c, rows 1 to
// 200 of it.
void drawFrame(Pc& pc, const Image& image) {
  const int width = image.width;
  const int height = image.height;
  pc.clearScreen();
  if (width <= 0 || height <= 0) return;
  const RowDrawer draw = drawerFor(width);
  std::uint8_t* framebuffer = pc.framebuffer.data();
  for (int r = 1; r <= height && r <= kDrawnRows; ++r) {
    const std::uint8_t* row = image.indices.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(width);
    const std::size_t base = static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(r) + 1;
    if (base + static_cast<std::size_t>(width) <= kFramebufferSize) {
      draw(framebuffer, base, row, width);
    } else {
      // Never reached with rows up to 200 and widths up to 510, but nothing
      // may land beyond the 64 KiB window.
      for (int c = 0; c < width && base + static_cast<std::size_t>(c) < kFramebufferSize; ++c) {
        framebuffer[base + static_cast<std::size_t>(c)] = row[static_cast<std::size_t>(c)];
      }
    }
  }
}

enum class Shown { drawn, notFound, unreadable };

// Walks the PIX file at `path` and draws the first frame for which
// `wanted(frame)` holds; without one, gives the sizes of the last header
// read. A read of the file that failed (ioError) leaves the screen clear:
// what it drew would not be the frame.
template <typename Wanted>
Shown showFrameWhere(const Program& program, ViewedFrame& viewed, const std::string& path, Wanted wanted) {
  viewed.ioError = 0;
  if (!fileExists(program.files, viewed.ioError, path)) return Shown::notFound;

  viewed.walked = true;
  DosFile file(program.files, viewed.ioError);
  file.openRead(path);
  PixWalk walk(file);
  Shown shown = Shown::notFound;
  while (const std::optional<PixFrame> frame = walk.next()) {
    if (wanted(*frame)) {
      viewed.width = frame->width;
      viewed.height = frame->height;
      Image& drawn = viewed.pixels;
      drawn.width = frame->width;
      drawn.height = frame->height;
      readFramePixels(file, *frame, drawn.indices);
      drawFrame(program.pc, drawn);
      shown = Shown::drawn;
      break;
    }
  }
  if (shown == Shown::notFound) {
    viewed.width = walk.lastWidth();
    viewed.height = walk.lastHeight();
    // Nothing drawn: the screen keeps what it showed, and an export of it
    // writes the size the last header gave in colour 0.
    Image& none = viewed.pixels;
    none.width = std::max(viewed.width, 0);
    none.height = std::max(viewed.height, 0);
    none.indices.assign(static_cast<std::size_t>(none.width) * static_cast<std::size_t>(none.height), 0);
  }
  file.close();
  if (viewed.ioError != 0) {
    program.pc.clearScreen();
    return Shown::unreadable;
  }
  return shown;
}

}  // namespace

bool loadDacPalette(const Program& program) {
  Pc& pc = program.pc;
  pc.setGraphicsMode();
  int ioError = 0;
  for (const std::uint8_t value : dacPaletteValues(program.files, ioError, palettePath(program))) pc.dacWrite(value);
  return ioError == 0;
}

std::optional<ViewedFrame> viewFrame(const Program& program, int entry, int frame) {
  if (entry < 1 || entry > kPeds) return std::nullopt;
  // The frame is found again by its name: the first frame that carries it.
  const std::string wanted = frameNameAt(program, entry, frame);
  ViewedFrame viewed;
  const Shown shown = showFrameWhere(program, viewed, pixPath(program, entry),
                                     [&](const PixFrame& f) { return f.name == wanted; });
  if (shown != Shown::notFound) {
    program.pc.caption = FrameCaption{program.catalogue.entry[entry].displayName,
                                      frame,
                                      program.frames.nFrames[entry],
                                      wanted,
                                      viewed.width,
                                      viewed.height,
                                      shown == Shown::unreadable};
  }
  return viewed;
}

}  // namespace amble
