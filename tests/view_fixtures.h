// Fixture helpers shared by the viewer and export tests: frames with a known
// pattern, the pixel chunks of a PIX file, PIX bytes as the walk sees them,
// and a BMP as Pillow reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "peds/program.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {

using fixtures::Bytes;
using fixtures::Frame;

inline void putBig(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A frame of `width` x `height` whose pixels differ from row to row and
// column to column. They include the marker values 1 and 3, which must not
// matter inside pixel data.
inline Frame patternFrame(const std::string& name, int width, int height, int seed) {
  Frame f{name, width, height, {}};
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) f.pixels.push_back(static_cast<std::uint8_t>((seed * 37 + r * 11 + c * 3) & 255));
  }
  return f;
}

// Byte offsets (0-based) of the pixels of each image in a PIX file, found by
// following its chunks (not by the program's marker walk).
inline std::vector<std::size_t> pixelStarts(const Bytes& pix) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 8 <= pix.size()) {
    const std::uint32_t id = (pix[at] << 24) | (pix[at + 1] << 16) | (pix[at + 2] << 8) | pix[at + 3];
    const std::uint32_t length = (pix[at + 4] << 24) | (pix[at + 5] << 16) | (pix[at + 6] << 8) | pix[at + 7];
    if (id == 0x21) starts.push_back(at + 8 + 8);
    at += 8 + length;
  }
  return starts;
}

// PIX bytes as the walk reads them, for edge cases the game's layout cannot
// express: the first frame's half size at positions 33 and 35 and its name
// field at 36; then for each frame a pixel-data marker, the pixel bytes, and
// (except after the last) a header marker and 15 header bytes with the width
// at +7 and the height at +11, followed by the next name field.
struct WalkFrame {
  std::string nameField;  // exactly the 12 bytes of the field (padded with 0)
  int width = 0;          // for the first frame: half of it goes to byte 33
  int height = 0;
  Bytes pixels;
};

inline Bytes walkPix(const std::vector<WalkFrame>& frames) {
  Bytes out(32, 0);
  out.push_back(static_cast<std::uint8_t>(frames.at(0).width / 2));
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(frames.at(0).height / 2));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const WalkFrame& f = frames[i];
    if (i > 0) {
      out.push_back(3);
      Bytes header(15, 0);
      header[6] = static_cast<std::uint8_t>(f.width);
      header[10] = static_cast<std::uint8_t>(f.height);
      out.insert(out.end(), header.begin(), header.end());
    }
    std::string field = f.nameField;
    field.resize(12, '\0');
    out.insert(out.end(), field.begin(), field.end());
    out.push_back(1);
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  }
  return out;
}

inline Bytes bytesOf(int count, int seed) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>((seed + i * 7) % 250 + 4));
  return b;
}

// What Pillow makes of a BMP.
struct PillowView {
  std::string error;
  int width = -1, height = -1;
  std::vector<int> palette;  // red, green, blue of 256 entries
  Bytes pixels;              // indices, top row first
};

inline PillowView failure(const std::string& why) {
  PillowView v;
  v.error = why;
  return v;
}

inline PillowView readWithPillow(const std::string& path) {
  PillowView v;
  const std::string command =
      "/usr/bin/python3 " AMBLE_SOURCE_DIR "/tests/tools/read_bmp.py '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return failure("popen failed");
  std::string out;
  char buffer[65536];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (::pclose(pipe) != 0) return failure("pillow: " + out);
  std::istringstream in(out);
  std::string word, hex;
  in >> word >> v.width >> v.height >> word;
  for (int i = 0; i < 768; ++i) {
    int value = -1;
    in >> value;
    v.palette.push_back(value);
  }
  in >> word;
  if (word != "pixels") return failure("pillow output: " + out.substr(0, 200));
  in >> hex;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    v.pixels.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return v;
}

}  // namespace amble::testing
