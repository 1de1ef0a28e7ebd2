// The terminal's image encoders on the 320 x 200 screen: our sixel encoder
// and the kitty form (PNG in base64), on three screens: a viewed frame of
// the demo game on the black screen, a photo-like picture of 256 colours and
// noise of 256 colours (the worst case), and noise of 64 colours. Each sixel
// run reports the bytes written and, when img2sixel (libsixel) is installed,
// the bytes libsixel writes for the same picture without dithering
// (-d none). libsixel reduces a picture of many colours to fewer (lossy);
// with 64 it keeps them all, so that is the like-for-like comparison:
//   amble_bench --benchmark_filter='Sixel|Kitty'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "convert/png_codec.h"
#include "host/kitty.h"
#include "host/sixel.h"
#include "machine/colour.h"
#include "tests/support/gif_files.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

Image screen(const std::string& which) {
  Image image;
  image.width = 320;
  image.height = 200;
  const auto& colours = fixtures::demoPalette();
  for (std::size_t i = 0; i < 256; ++i) {
    image.palette[i] = Rgb8{dacTo8(static_cast<std::uint8_t>(colours[i][0] / 4)),
                            dacTo8(static_cast<std::uint8_t>(colours[i][1] / 4)),
                            dacTo8(static_cast<std::uint8_t>(colours[i][2] / 4))};
  }
  if (which == "photo") {
    image.indices = gif::photoPixels(320, 200, 256);
  } else if (which == "noise") {
    image.indices = gif::noisePixels(320, 200, 256);
  } else if (which == "noise64") {
    image.indices = gif::noisePixels(320, 200, 64);
  } else {
    image.indices.assign(320 * 200, 0);
    const fixtures::Frame f = fixtures::demoFrames("ZIM.PIX").at(0);
    for (int r = 0; r < f.height; ++r) {
      for (int c = 0; c < f.width; ++c) {
        image.indices[static_cast<std::size_t>((r + 1) * 320 + c + 1)] =
            f.pixels[static_cast<std::size_t>(r * f.width + c)];
      }
    }
  }
  return image;
}

// The size of libsixel's output for `image`, -1 without img2sixel.
long libsixelBytes(const Image& image) {
  namespace fs = std::filesystem;
  const EncodedPng png = encodeIndexedPng(image, true);
  const fs::path dir = fs::temp_directory_path() / ("amble-sixel-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "in.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.bytes.data()), static_cast<std::streamsize>(png.bytes.size()));
  }
  const std::string command =
      "img2sixel -d none '" + (dir / "in.png").string() + "' > '" + (dir / "out.six").string() + "' 2>/dev/null";
  long size = -1;
  if (std::system(command.c_str()) == 0) size = static_cast<long>(fs::file_size(dir / "out.six"));
  fs::remove_all(dir);
  return size;
}

const char* const kScreens[] = {"viewed_frame", "photo", "noise", "noise64"};

void BM_SixelEncode(benchmark::State& state) {
  const std::string which = kScreens[state.range(0)];
  const Image image = screen(which);
  std::string out;
  for (auto _ : state) {
    out.clear();
    encodeSixel(image, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(which);
  state.counters["bytes"] = static_cast<double>(out.size());
  static std::map<std::string, long> theirs;
  if (!theirs.count(which)) theirs[which] = libsixelBytes(image);
  if (theirs[which] >= 0) state.counters["libsixel_bytes"] = static_cast<double>(theirs[which]);
}
BENCHMARK(BM_SixelEncode)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_KittyEncode(benchmark::State& state) {
  const std::string which = kScreens[state.range(0)];
  const Image image = screen(which);
  std::string out;
  for (auto _ : state) {
    out.clear();
    kittyShow(image, 1, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(which);
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_KittyEncode)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace amble
