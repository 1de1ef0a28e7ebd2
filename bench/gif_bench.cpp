// The GIF decoder against giflib, Wuffs and libnsgif on the same files, in
// one process (best pinned to one core):
//   taskset -c 7 amble_bench --benchmark_filter='GifInterleaved|GifSummary'
// Each decoder does the same work on the same 320 x 200 screen of palette
// indices: the background fill, then every image drawn onto it.
//   ours     decodeGif from memory (the colour tables are handed back; the
//            caller's mode switch and DAC load are not timed);
//   giflib   DGifOpen with a read function from memory, DGifGetLine rows
//            copied onto the screen;
//   Wuffs    0.4, as 8-bit indices onto the screen;
//   libnsgif gives RGBA only: into its own bitmap, after the same fill.
// Wuffs and libnsgif take part when the build found them (AMBLE_PEERS in
// bench/CMakeLists.txt). Before it is timed, every file is decoded by each
// and checked against giflib's indices (libnsgif's colours against the
// colours of giflib's indices); a decoder that differs is not timed.
//
// BM_GifInterleaved/<file> times ours and Wuffs in turn in many short
// batches (about AMBLE_GIF_SECONDS seconds a file, 1 by default), then
// giflib and libnsgif the same way, and keeps each one's minimum, 10th
// percentile and median; the summary at the end prints them and ours /
// Wuffs as the ratio of the minima, of the 10th percentiles and of the
// medians.
// BM_GifOurs/<file> and the like time one decoder alone, for profiling.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/peers/peer_gif.h"
#include "convert/gif_decoder.h"
#include "tests/support/gif_files.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using gif::Bytes;
using Screen = std::array<std::uint8_t, kGifScreenBytes>;

struct BenchFile {
  std::string name;
  Bytes bytes;
  long pixels;  // of the logical screen, which the images cover
  // Whether one colour table gives every pixel's colour, which the check of
  // libnsgif's colours needs.
  bool oneTable = true;
};

gif::Image image(int width, int height, Bytes pixels, bool interlaced = false) {
  return gif::image(0, 0, width, height, std::move(pixels), interlaced);
}

gif::Picture picture(gif::Image i) {
  gif::Picture p;
  p.width = i.width;
  p.height = i.height;
  p.global = gif::greyPalette(256);
  p.images.push_back(std::move(i));
  return p;
}

struct Place {
  int left, top, width, height;
};

// A picture of `width` x `height` with an image at each place, its pixels a
// few colours of the 16-colour global table; with `local`, the second image
// brings a table of its own.
gif::Picture tinyPicture(int width, int height, std::vector<Place> places, bool local = false) {
  gif::Picture p;
  p.width = width;
  p.height = height;
  p.global = gif::greyPalette(16);
  for (std::size_t n = 0; n < places.size(); ++n) {
    const Place& at = places[n];
    Bytes pixels(static_cast<std::size_t>(at.width * at.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + n * 3) % 16);
    p.images.push_back(gif::image(at.left, at.top, at.width, at.height, std::move(pixels)));
    if (local && n == 1) p.images.back().local = gif::greyPalette(4);
    if (local && n == 1) {
      for (std::uint8_t& v : p.images.back().pixels) v &= 3;
    }
  }
  return p;
}

// The file as another program saves it: `command` followed by the paths of
// the file to read and the file to write, in a scratch folder. Empty when
// the program is missing or fails.
Bytes savedBy(const Bytes& gifFile, const std::string& command) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("amble-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.gif", out = dir / "out.gif";
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(gifFile.data()), static_cast<std::streamsize>(gifFile.size()));
  }
  Bytes saved;
  const std::string line = command + " '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
  if (std::system(line.c_str()) == 0) {
    std::ifstream file(out, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(file), {});
  }
  fs::remove_all(dir);
  if (saved.empty()) std::fprintf(stderr, "GIF benchmark: no file from %s\n", command.c_str());
  return saved;
}

const std::string kImageMagick = "/usr/bin/convert";
const std::string kPillow =
    "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])'";

BenchFile benchFile(std::string name, Bytes bytes) {
  const long pixels = bytes.size() < 13 ? 0 : (bytes[6] | bytes[7] << 8) * (bytes[8] | bytes[9] << 8);
  return {std::move(name), std::move(bytes), pixels};
}

const std::vector<BenchFile>& files() {
  static const std::vector<BenchFile> all = [] {
    std::vector<BenchFile> f;
    f.push_back(benchFile("photo", gif::writeWithGiflib(picture(image(320, 200, gif::photoPixels(320, 200, 256))))));
    f.push_back(benchFile("photo_interlaced",
                          gif::writeWithGiflib(picture(image(320, 200, gif::photoPixels(320, 200, 256), true)))));
    f.push_back(benchFile("noise_deferred_clear",
                          gif::writeOwn(picture(image(320, 200, gif::noisePixels(320, 200, 256))), 8,
                                        {.deferClear = true})));
    f.push_back(benchFile("flat", gif::writeWithGiflib(picture(image(320, 200, gif::flatPixels(320, 200, 42))))));
    const Bytes sprite = gif::writeWithGiflib(picture(image(40, 60, gif::photoPixels(40, 60, 256, 5))));
    // A pedestrian frame as the import meets it: a figure on a flat background.
    const Bytes figure =
        gif::writeWithGiflib(picture(image(40, 60, fixtures::walkingFigure("ZIM", 1, 40, 60, 0)[0].pixels)));
    f.push_back(benchFile("sprite_40x60", sprite));
    f.push_back(benchFile("figure_40x60", figure));
    f.push_back(benchFile("sprite_40x60_imagemagick", savedBy(sprite, kImageMagick)));
    f.push_back(benchFile("sprite_40x60_pillow", savedBy(sprite, kPillow)));
    f.push_back(benchFile("figure_40x60_imagemagick", savedBy(figure, kImageMagick)));
    f.push_back(benchFile("figure_40x60_pillow", savedBy(figure, kPillow)));
    // Tiny files of several images, where the cost per file and per image
    // outweighs the pixels: a frame of a few pixels with patches over it, as
    // an editor saves small edits.
    f.push_back(benchFile("tiny_2_images_1px", gif::writeWithGiflib(tinyPicture(1, 2, {{0, 0, 1, 1}, {0, 1, 1, 1}}))));
    f.push_back(benchFile("tiny_3_images_local",
                          gif::writeWithGiflib(tinyPicture(5, 4, {{0, 0, 5, 4}, {1, 1, 2, 2}, {4, 3, 1, 1}}, true))));
    f.back().oneTable = false;
    {
      // Each image after a graphic control extension (a delay, no
      // transparency), as an animation's frames.
      gif::Picture p = tinyPicture(20, 1, {{0, 0, 20, 1}, {0, 0, 10, 1}, {5, 0, 5, 1}, {19, 0, 1, 1}});
      for (std::size_t i = 0; i < p.images.size(); ++i) p.extensions.push_back({i, 0xF9, {0, 10, 0, 0}});
      f.push_back(benchFile("tiny_4_images_delays", gif::writeWithGiflib(p)));
    }
    std::erase_if(f, [](const BenchFile& b) { return b.pixels == 0; });
    // For a profiler run on one file: AMBLE_GIF_DUMP names a folder to write
    // each file to as <name>.gif.
    if (const char* dump = std::getenv("AMBLE_GIF_DUMP")) {
      for (const BenchFile& b : f) {
        std::ofstream out(std::filesystem::path(dump) / (b.name + ".gif"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
      }
    }
    return f;
  }();
  return all;
}

// --- giflib, the reference ---------------------------------------------------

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

// Decodes onto `screen`; `colours`, when given, receives the colour table in
// force at the last image (red, green, blue).
bool giflibDecode(const Bytes& bytes, std::uint8_t* screen, std::array<std::uint8_t, 768>* colours = nullptr) {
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
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (colours && map) {
        for (int c = 0; c < map->ColorCount && c < 256; ++c) {
          const auto k = static_cast<std::size_t>(c);
          (*colours)[3 * k] = map->Colors[c].Red;
          (*colours)[3 * k + 1] = map->Colors[c].Green;
          (*colours)[3 * k + 2] = map->Colors[c].Blue;
        }
      }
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

struct Reference {
  Screen screen{};
  std::array<std::uint8_t, 768> colours{};
  bool ok = false;
};

const Reference& reference(const BenchFile& file) {
  static std::map<std::string, Reference> references;
  auto [at, inserted] = references.try_emplace(file.name);
  if (inserted) at->second.ok = giflibDecode(file.bytes, at->second.screen.data(), &at->second.colours);
  return at->second;
}

// The first difference from giflib's indices on the visible screen, or "".
std::string differs(const BenchFile& file, const std::uint8_t* screen) {
  const Reference& r = reference(file);
  if (!r.ok) return "giflib refused the file";
  for (int i = 0; i < kGifScreenWidth * kGifScreenHeight; ++i) {
    if (screen[i] != r.screen[static_cast<std::size_t>(i)]) {
      return "differs from giflib at x " + std::to_string(i % 320) + " y " + std::to_string(i / 320);
    }
  }
  return "";
}

// --- timing ------------------------------------------------------------------

// One decoder's run over a file onto the screen: false when it fails.
struct Contender {
  std::string who;
  std::function<bool()> decode;
};

Screen& screen() {
  static Screen s;
  return s;
}

bool decodeOurs(const BenchFile& file, Screen& s) {
  const GifDecode d = decodeGif(file.bytes, s);
  benchmark::DoNotOptimize(s.data());
  return d.result == GifResult::complete;
}

bool decodeGiflib(const BenchFile& file, Screen& s) {
  const bool ok = giflibDecode(file.bytes, s.data());
  benchmark::DoNotOptimize(s.data());
  return ok;
}

#ifdef AMBLE_PEER_WUFFS
bool decodeWuffs(const BenchFile& file, Screen& s) {
  const bool ok = peerWuffsDecode(file.bytes.data(), file.bytes.size(), s.data()) == 0;
  benchmark::DoNotOptimize(s.data());
  return ok;
}
#endif

#ifdef AMBLE_PEER_NSGIF
struct NsgifOutput {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0, height = 0;
};

bool decodeNsgif(const BenchFile& file, Screen& s, NsgifOutput& out) {
  const bool ok =
      peerNsgifDecode(file.bytes.data(), file.bytes.size(), s.data(), &out.rgba, &out.width, &out.height) == 0;
  benchmark::DoNotOptimize(out.rgba);
  return ok;
}

// libnsgif's colours against those of giflib's indices, on the part of the
// logical screen that the 320 x 200 screen shows.
std::string nsgifDiffers(const BenchFile& file, const NsgifOutput& out) {
  const Reference& r = reference(file);
  if (!r.ok) return "giflib refused the file";
  for (std::uint32_t y = 0; y < std::min<std::uint32_t>(out.height, 200); ++y) {
    for (std::uint32_t x = 0; x < std::min<std::uint32_t>(out.width, 320); ++x) {
      const std::size_t index = r.screen[y * 320 + x];
      const std::uint8_t* got = out.rgba + 4 * (y * out.width + x);
      if (std::memcmp(got, r.colours.data() + 3 * index, 3) != 0) {
        return "colours differ from giflib's at x " + std::to_string(x) + " y " + std::to_string(y);
      }
    }
  }
  return "";
}
#endif

// The decoders that decode `file` as giflib does (an error text for each
// that does not, in `problems`).
std::vector<Contender> contenders(const BenchFile& file, std::string& problems) {
  std::vector<Contender> all;
  Screen& s = screen();
  // AMBLE_GIF_DECODERS, when set, names the decoders to time (ours,wuffs,giflib,nsgif).
  const char* only = std::getenv("AMBLE_GIF_DECODERS");
  const auto add = [&](std::string who, std::function<bool()> decode, const std::function<std::string()>& check) {
    if (only && std::string(only).find(who) == std::string::npos) return;
    const std::string problem = decode() ? check() : "decode failed";
    if (problem.empty()) {
      all.push_back({std::move(who), std::move(decode)});
    } else {
      problems += who + ": " + problem + "; ";
    }
  };
  const auto indices = [&] { return differs(file, s.data()); };
  add("ours", [&file, &s] { return decodeOurs(file, s); }, indices);
#ifdef AMBLE_PEER_WUFFS
  add("wuffs", [&file, &s] { return decodeWuffs(file, s); }, indices);
#endif
  add("giflib", [&file, &s] { return decodeGiflib(file, s); }, indices);
#ifdef AMBLE_PEER_NSGIF
  if (file.oneTable) {
    static NsgifOutput out;
    add("nsgif", [&file, &s] { return decodeNsgif(file, s, out); }, [&file] { return nsgifDiffers(file, out); });
  }
#endif
  return all;
}

// The figures of one decoder on one file, in ns per decode: its quickest
// batch, the 10th percentile (a tenth of its batches were quicker: one lucky
// batch does not make it) and the median.
struct Figures {
  double min = 0, low = 0, median = 0;
  std::size_t samples = 0;
};

std::map<std::string, Figures>& results() {
  static std::map<std::string, Figures> r;
  return r;
}

double secondsPerFile() {
  const char* text = std::getenv("AMBLE_GIF_SECONDS");
  return text ? std::atof(text) : 1.0;
}

double nanoseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Some decoders in turn on one file, many short batches each, in the same
// process: every round starts with the next decoder in the rotation, and
// each batch is preceded by one untimed decode of its own (so that every
// decoder starts warm, whatever ran before it). A batch is as many decodes
// as take about kBatch, at least one. Whatever disturbs the machine (other
// processes, the host's other guests) falls on the decoders alike over the
// run, and the quickest batches are the undisturbed ones: each decoder's
// minimum and 10th percentile, and its median beside them, go to results()
// as ns per decode.
// False when a decode failed.
bool interleave(const BenchFile& file, std::vector<Contender> group, double seconds) {
  constexpr double kBatch = 40e3;  // ns
  constexpr std::size_t kMinRounds = 5;
  if (group.empty()) return true;
  std::vector<std::size_t> batch;
  for (const Contender& c : group) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) c.decode();
    const double each = nanoseconds(std::chrono::steady_clock::now() - start) / 3;
    batch.push_back(static_cast<std::size_t>(std::max(1.0, std::ceil(kBatch / std::max(each, 1.0)))));
  }
  std::vector<std::vector<double>> samples(group.size());
  const double budget = seconds * 1e9;
  const auto begin = std::chrono::steady_clock::now();
  bool ok = true;
  for (std::size_t round = 0;
       round < kMinRounds || nanoseconds(std::chrono::steady_clock::now() - begin) < budget; ++round) {
    for (std::size_t j = 0; j < group.size(); ++j) {
      const std::size_t d = (round + j) % group.size();
      ok &= group[d].decode();
      const auto start = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < batch[d]; ++i) ok &= group[d].decode();
      samples[d].push_back(nanoseconds(std::chrono::steady_clock::now() - start) / static_cast<double>(batch[d]));
    }
  }
  for (std::size_t d = 0; d < group.size(); ++d) {
    std::vector<double>& v = samples[d];
    std::sort(v.begin(), v.end());
    results()[file.name + "/" + group[d].who] = Figures{v.front(), v[v.size() / 10], v[v.size() / 2], v.size()};
  }
  return ok;
}

// Ours and Wuffs interleaved for the ratios, then giflib and libnsgif the
// same way (for a fifth of the time) for the columns beside them. The pairs
// are timed apart because a giflib or libnsgif decode between Wuffs'
// batches made Wuffs up to 1.6 times slower on the 320 x 200 files on this
// machine (ours not), which would flatter the ratio.
void BM_GifInterleaved(benchmark::State& state, const BenchFile* file) {
  for (auto _ : state) {
  }
  std::string problems;
  std::vector<Contender> all = contenders(*file, problems);
  if (!problems.empty()) std::fprintf(stderr, "GIF benchmark, %s: %s\n", file->name.c_str(), problems.c_str());
  std::vector<Contender> pair, peers;
  for (Contender& c : all) (c.who == "ours" || c.who == "wuffs" ? pair : peers).push_back(std::move(c));
  if (pair.empty()) {
    state.SkipWithError("our decoder differs from giflib");
    return;
  }
  const double seconds = secondsPerFile();
  if (!interleave(*file, std::move(pair), seconds) || !interleave(*file, std::move(peers), seconds / 5)) {
    state.SkipWithError("decode failed");
  }
  for (const char* who : {"ours", "wuffs", "giflib", "nsgif"}) {
    const auto at = results().find(file->name + "/" + who);
    if (at == results().end()) continue;
    state.counters[std::string(who) + "_min_ns"] = at->second.min;
    state.counters[std::string(who) + "_p10_ns"] = at->second.low;
    state.counters[std::string(who) + "_median_ns"] = at->second.median;
  }
  const auto ours = results().find(file->name + "/ours"), wuffs = results().find(file->name + "/wuffs");
  if (ours != results().end() && wuffs != results().end()) {
    state.counters["ratio_of_minima"] = ours->second.min / wuffs->second.min;
    state.counters["ratio_of_p10"] = ours->second.low / wuffs->second.low;
    state.counters["ratio_of_medians"] = ours->second.median / wuffs->second.median;
  }
}

// Each decoder on its own, as Google Benchmark times it (a loop of decodes
// for --benchmark_min_time, repeated with --benchmark_repetitions): for
// profiling one decoder, or reading its spread. The summary does not use
// these.
void timeAlone(benchmark::State& state, const BenchFile& file, const std::string& who) {
  std::string problems;
  for (Contender& c : contenders(file, problems)) {
    if (c.who != who) continue;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      if (!c.decode()) state.SkipWithError("decode failed");
    }
    state.counters["ns_per_pixel"] = nanoseconds(std::chrono::steady_clock::now() - start) /
                                     static_cast<double>(state.iterations()) / static_cast<double>(file.pixels);
    return;
  }
  state.SkipWithError(problems.c_str());
}

void BM_GifOurs(benchmark::State& state, const BenchFile* file) { timeAlone(state, *file, "ours"); }
void BM_GifGiflib(benchmark::State& state, const BenchFile* file) { timeAlone(state, *file, "giflib"); }
#ifdef AMBLE_PEER_WUFFS
void BM_GifWuffs(benchmark::State& state, const BenchFile* file) { timeAlone(state, *file, "wuffs"); }
#endif
#ifdef AMBLE_PEER_NSGIF
void BM_GifNsgif(benchmark::State& state, const BenchFile* file) { timeAlone(state, *file, "nsgif"); }
#endif

// Registered after the decoders; prints the table of the interleaved runs.
void BM_GifSummary(benchmark::State& state) {
  for (auto _ : state) {
  }
  const auto text = [](const char* format, double value) {
    char out[32];
    std::snprintf(out, sizeof out, format, value);
    return std::string(out);
  };
  // ns per pixel for the larger files, us per file for the tiny ones, where
  // the cost per file and per image is what counts.
  const auto tiny = [](const BenchFile& f) { return f.pixels < 100; };
  const auto figure = [&](const BenchFile& f, const std::string& who, double Figures::*which) {
    const auto at = results().find(f.name + "/" + who);
    if (at == results().end()) return std::string("-");
    const double ns = at->second.*which;
    return tiny(f) ? text("%.3f", ns / 1000) : text("%.3f", ns / static_cast<double>(f.pixels));
  };
  std::printf(
      "\nGIF decoders interleaved in one process (ours with Wuffs, then giflib with libnsgif), many short batches\n"
      "each: each decoder's 10th percentile (p10: a tenth of its batches were quicker) and median (med) in ns per\n"
      "pixel (us per file for the tiny files), giflib's and libnsgif's medians; ours / Wuffs as the ratio of the\n"
      "minima (the quickest batches), of the 10th percentiles and of the medians\n"
      "%-26s %8s %8s %9s %9s %10s %10s %10s %8s %8s %7s\n",
      "GIF file", "ours p10", "ours med", "Wuffs p10", "Wuffs med", "ratio min", "ratio p10", "ratio med", "giflib",
      "nsgif", "batches");
  struct Worst {
    double min = 0, low = 0, median = 0;
  } larger, small;
  for (const BenchFile& f : files()) {
    const auto ours = results().find(f.name + "/ours"), wuffs = results().find(f.name + "/wuffs");
    std::string ratios[3] = {"-", "-", "-"};
    if (ours != results().end() && wuffs != results().end()) {
      const Figures& o = ours->second;
      const Figures& w = wuffs->second;
      Worst& worst = tiny(f) ? small : larger;
      const double r[3] = {o.min / w.min, o.low / w.low, o.median / w.median};
      worst.min = std::max(worst.min, r[0]);
      worst.low = std::max(worst.low, r[1]);
      worst.median = std::max(worst.median, r[2]);
      for (int i = 0; i < 3; ++i) ratios[i] = text("%.2f", r[i]);
    }
    const std::string batches = ours == results().end() ? "-" : std::to_string(ours->second.samples);
    std::printf("%-26s %8s %8s %9s %9s %10s %10s %10s %8s %8s %7s\n", f.name.c_str(),
                figure(f, "ours", &Figures::low).c_str(), figure(f, "ours", &Figures::median).c_str(),
                figure(f, "wuffs", &Figures::low).c_str(), figure(f, "wuffs", &Figures::median).c_str(),
                ratios[0].c_str(), ratios[1].c_str(), ratios[2].c_str(), figure(f, "giflib", &Figures::median).c_str(),
                figure(f, "nsgif", &Figures::median).c_str(), batches.c_str());
  }
  if (larger.min > 0) {
    std::printf(
        "largest ours / Wuffs, larger files: %.2f of the minima, %.2f of the 10th percentiles, %.2f of the medians\n"
        "largest ours / Wuffs, tiny files:   %.2f of the minima, %.2f of the 10th percentiles, %.2f of the medians\n",
        larger.min, larger.low, larger.median, small.min, small.low, small.median);
  }
  std::printf("\n");
}

const bool registered = [] {
  for (const BenchFile& f : files()) {
    benchmark::RegisterBenchmark(("BM_GifInterleaved/" + f.name).c_str(), BM_GifInterleaved, &f)
        ->Iterations(1)
        ->Repetitions(1);
  }
  for (const BenchFile& f : files()) {
    benchmark::RegisterBenchmark(("BM_GifOurs/" + f.name).c_str(), BM_GifOurs, &f);
    benchmark::RegisterBenchmark(("BM_GifGiflib/" + f.name).c_str(), BM_GifGiflib, &f);
#ifdef AMBLE_PEER_WUFFS
    benchmark::RegisterBenchmark(("BM_GifWuffs/" + f.name).c_str(), BM_GifWuffs, &f);
#endif
#ifdef AMBLE_PEER_NSGIF
    if (f.oneTable) benchmark::RegisterBenchmark(("BM_GifNsgif/" + f.name).c_str(), BM_GifNsgif, &f);
#endif
  }
  benchmark::RegisterBenchmark("BM_GifSummary", BM_GifSummary)->Iterations(1)->Repetitions(1);
  return true;
}();

}  // namespace
}  // namespace amble
