// The GIF decoder against giflib on the same files, in one run:
//   amble_bench --benchmark_filter=Gif
// Each file is decoded by decodeGif over an in-memory disk (mode switch,
// background fill, DAC load and drawing included) and by giflib from memory
// (DGifOpen with a read function, DGifGetLine into a 320 x 200 screen buffer
// filled with the background first, so both do the same work). Both report
// ns_per_pixel; the summary at the end prints the ratio for every file
// (ours / giflib), e.g. with --benchmark_repetitions=5 for steadier figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "testkit/test_files.h"
#include "tools/fixtures/pix_builder.h"
#include "convert/gif_decoder.h"
#include "tests/support/gif_files.h"

namespace amble {
namespace {

using gif::Bytes;

struct BenchFile {
  std::string name;
  Bytes bytes;
  long pixels;
};

gif::Image image(int width, int height, Bytes pixels, bool interlaced = false) {
  gif::Image i;
  i.width = width;
  i.height = height;
  i.interlaced = interlaced;
  i.pixels = std::move(pixels);
  return i;
}

gif::Picture picture(gif::Image i) {
  gif::Picture p;
  p.width = i.width;
  p.height = i.height;
  p.global = gif::greyPalette(256);
  p.images.push_back(std::move(i));
  return p;
}

const std::vector<BenchFile>& files() {
  static const std::vector<BenchFile> all = [] {
    std::vector<BenchFile> f;
    f.push_back({"photo", gif::writeWithGiflib(picture(image(320, 200, gif::photoPixels(320, 200, 256)))), 64000});
    f.push_back({"photo_interlaced",
                 gif::writeWithGiflib(picture(image(320, 200, gif::photoPixels(320, 200, 256), true))), 64000});
    f.push_back({"noise_deferred_clear",
                 gif::writeOwn(picture(image(320, 200, gif::noisePixels(320, 200, 256))), 8, {.deferClear = true}),
                 64000});
    f.push_back({"flat", gif::writeWithGiflib(picture(image(320, 200, gif::flatPixels(320, 200, 42)))), 64000});
    f.push_back({"sprite_40x60", gif::writeWithGiflib(picture(image(40, 60, gif::photoPixels(40, 60, 256, 5)))), 2400});
    // A pedestrian frame as the import meets it: a figure on a flat background.
    f.push_back({"figure_40x60",
                 gif::writeWithGiflib(picture(image(40, 60, fixtures::walkingFigure("ZIM", 1, 40, 60, 0)[0].pixels))),
                 2400});
    return f;
  }();
  return all;
}

std::map<std::string, double>& results() {
  static std::map<std::string, double> r;
  return r;
}


// With --benchmark_repetitions the summary uses each side's best run, which
// is the least disturbed by whatever else the machine is doing.
void keepBest(const std::string& key, double perPixel) {
  auto [at, inserted] = results().emplace(key, perPixel);
  if (!inserted && perPixel < at->second) at->second = perPixel;
}

// --- ours ----------------------------------------------------------------

void BM_GifOurs(benchmark::State& state, const BenchFile* file) {
  static std::array<std::uint8_t, kGifScreenBytes> screen;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const GifDecode d = decodeGif(file->bytes, screen);
    if (d.result != GifResult::complete) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(screen.data());
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double perPixel = ns / static_cast<double>(state.iterations()) / static_cast<double>(file->pixels);
  state.counters["ns_per_pixel"] = perPixel;
  keepBest(file->name + "/ours", perPixel);
}

// --- giflib --------------------------------------------------------------

struct Input {
  const Bytes* bytes;
  std::size_t at;
};

int readMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<Input*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(length), in->bytes->size() - in->at);
  std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

bool giflibDecode(const Bytes& bytes, std::uint8_t* screen) {
  Input in{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, readMemory, &error);
  if (!gif) return false;
  std::memset(screen, gif->SBackGroundColor, 320 * 200);
  bool ok = true;
  GifRecordType type;
  static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  std::uint8_t line[65536];
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      ok = false;
      break;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        ok = false;
        break;
      }
      const GifImageDesc& d = gif->Image;
      auto putLine = [&](int y) {
        if (DGifGetLine(gif, line, d.Width) == GIF_ERROR) return false;
        const int sy = d.Top + y;
        if (sy < 200 && d.Left < 320) {
          std::memcpy(screen + sy * 320 + d.Left, line, static_cast<std::size_t>(std::min(d.Width, 320 - d.Left)));
        }
        return true;
      };
      if (d.Interlace) {
        for (int pass = 0; pass < 4 && ok; ++pass)
          for (int y = start[pass]; y < d.Height && ok; y += step[pass]) ok = putLine(y);
      } else {
        for (int y = 0; y < d.Height && ok; ++y) ok = putLine(y);
      }
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) ok = false;
      while (ok && ext) ok = DGifGetExtensionNext(gif, &ext) != GIF_ERROR;
    }
  } while (ok && type != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  return ok;
}

void BM_GifGiflib(benchmark::State& state, const BenchFile* file) {
  static std::uint8_t screen[65536];
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!giflibDecode(file->bytes, screen)) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(screen);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double perPixel = ns / static_cast<double>(state.iterations()) / static_cast<double>(file->pixels);
  state.counters["ns_per_pixel"] = perPixel;
  keepBest(file->name + "/giflib", perPixel);
}

// Registered in pairs; the summary runs last.
void BM_GifSummary(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::printf("\n%-22s %14s %14s %8s\n", "GIF file", "ours ns/px", "giflib ns/px", "ratio");
  for (const BenchFile& f : files()) {
    const double ours = results()[f.name + "/ours"], theirs = results()[f.name + "/giflib"];
    std::printf("%-22s %14.3f %14.3f %8.3f\n", f.name.c_str(), ours, theirs, theirs > 0 ? ours / theirs : 0.0);
  }
  std::printf("\n");
}

const bool registered = [] {
  for (const BenchFile& f : files()) {
    benchmark::RegisterBenchmark(("BM_GifOurs/" + f.name).c_str(), BM_GifOurs, &f);
    benchmark::RegisterBenchmark(("BM_GifGiflib/" + f.name).c_str(), BM_GifGiflib, &f);
  }
  benchmark::RegisterBenchmark("BM_GifSummary", BM_GifSummary)->Iterations(1);
  return true;
}();

}  // namespace
}  // namespace amble
