// Running outside readers and writers (Pillow, ImageMagick, pngcheck) from
// the codec tests: commands whose output is captured, Python programs handed
// over as text, the line-per-field dumps of tests/tools/read_image.py and
// the chunks of tests/tools/pix_chunks.py.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "peds/image.h"
#include "tests/support/test_support.h"

namespace amble::testing::outside {

// The command's standard output; throws when it does not exit with 0.
inline std::string commandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed: " + command);
  std::string out;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), got);
  if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
  return out;
}

// Runs a Python program (with the interpreter that has Pillow) given as
// text, with `args` appended to its command line, and returns its output.
// The modules of tests/tools (test_pictures) can be imported.
inline std::string runPython(const TempDir& dir, const std::string& program, const std::string& args = "") {
  const std::string path = dir / "program.py";
  std::ofstream(path) << program;
  return commandOutput("PYTHONPATH='" AMBLE_SOURCE_DIR "/tests/tools' /usr/bin/python3 '" + path + "' " + args);
}

// "key rest of line" lines as a map from key to the rest.
inline std::map<std::string, std::string> fields(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    out[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}

inline std::vector<int> numbers(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  for (int v; in >> v;) out.push_back(v);
  return out;
}

inline std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// What Pillow read from an image file (tests/tools/read_image.py).
struct PillowImage {
  std::string mode;
  int width = 0, height = 0;
  std::vector<int> palette;            // P: 768 numbers
  std::vector<int> alpha;              // P: 256 numbers
  std::vector<std::uint8_t> indices;   // P
  std::vector<std::uint8_t> rgba;      // every mode: the picture as RGBA
};

inline PillowImage readWithPillow(const std::string& path) {
  auto f = fields(commandOutput("/usr/bin/python3 '" AMBLE_SOURCE_DIR "/tests/tools/read_image.py' '" + path + "'"));
  PillowImage v;
  v.mode = f["mode"];
  const auto size = numbers(f["size"]);
  if (size.size() == 2) {
    v.width = size[0];
    v.height = size[1];
  }
  v.palette = numbers(f["palette"]);
  v.alpha = numbers(f["alpha"]);
  v.indices = fromHex(f["indices"]);
  v.rgba = fromHex(f["rgba"]);
  return v;
}

// The pixelmaps of a PIX file as tests/tools/pix_chunks.py reads them by
// the game's chunk layout: one map of its fields a frame (type, row, width,
// height, x, y, name, units, unit, and pixels in hex).
inline std::vector<std::map<std::string, std::string>> pixChunks(const std::string& pix) {
  // The reader's own failure (a chunk cut short) fails the command too.
  const std::string out = commandOutput(
      "/usr/bin/python3 -c \"import json, subprocess, sys; "
      "[print(' '.join('%s=%s' % kv for kv in sorted(json.loads(l).items()))) for l in "
      "subprocess.run(['/usr/bin/python3', '" AMBLE_SOURCE_DIR "/tests/tools/pix_chunks.py', '" +
      pix + "'], check=True, capture_output=True, text=True).stdout.splitlines()]\"");
  std::vector<std::map<std::string, std::string>> frames;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> f;
    std::istringstream words(line);
    for (std::string w; words >> w;) f[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
    frames.push_back(f);
  }
  return frames;
}

// A test palette whose 256 entries all differ, so a colour names its index.
inline std::array<Rgb8, 256> distinctPalette() {
  std::array<Rgb8, 256> p;
  for (int i = 0; i < 256; ++i) {
    p[static_cast<std::size_t>(i)] = Rgb8{static_cast<std::uint8_t>((i * 7) & 255), static_cast<std::uint8_t>(255 - i),
                                          static_cast<std::uint8_t>(i)};
  }
  return p;
}

// An image of the given size over that palette, every index used when it
// is large enough.
inline Image patternImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.palette = distinctPalette();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 17 + x * y) & 255));
  }
  return image;
}

}  // namespace amble::testing::outside
