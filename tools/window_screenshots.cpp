// Screenshots of the window for the README, made headless: the demo game's
// main screen and a viewed frame, drawn by the window front-end on SDL's
// dummy video driver, read back from its renderer and written as PNG files.
//
//   window-screenshots OUTDIR    writes OUTDIR/window-main.png and
//                                OUTDIR/window-frame.png
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "app/main_loop.h"
#include "convert/png_codec.h"
#include "host/window.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "testkit/rig.h"
#include "ui/viewer.h"

namespace {

// The read-back pixels as an indexed image: the screenshots have far fewer
// than 256 colours.
bool writePng(const amble::Raster& raster, const std::string& path) {
  amble::Image image;
  image.width = raster.width;
  image.height = raster.height;
  std::map<std::uint32_t, std::uint8_t> index;
  for (std::uint32_t pixel : raster.pixels) {
    auto found = index.find(pixel);
    if (found == index.end()) {
      if (index.size() == 256) return false;
      const auto i = static_cast<std::uint8_t>(index.size());
      image.palette[i] = amble::Rgb8{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                                     static_cast<std::uint8_t>(pixel)};
      found = index.emplace(pixel, i).first;
    }
    image.indices.push_back(found->second);
  }
  const amble::EncodedPng png = amble::encodeIndexedPng(image, true);
  if (png.result != amble::PngEncodeResult::written) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.bytes.data()), static_cast<std::streamsize>(png.bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window-screenshots OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  try {
    amble::testing::MemoryRig rig;
    rig.installDemoGame();
    amble::scanPixFiles(rig.program);
    rig.drawMainScreen();
    amble::WindowFrontend window{amble::WindowOptions{}};
    window.present(rig.pc);
    if (!writePng(window.readBack(), dir + "/window-main.png")) {
      throw std::runtime_error("cannot write the main screen");
    }

    // Frame 3 of the third entry, as Enter shows it.
    rig.program.state.curPed = 3;
    rig.program.state.curFrame = 3;
    amble::loadDacPalette(rig.program);
    amble::showFrame(rig.program);
    window.present(rig.pc);
    if (!writePng(window.readBack(), dir + "/window-frame.png")) throw std::runtime_error("cannot write the frame");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window-screenshots: %s\n", error.what());
    return 1;
  }
  return 0;
}
