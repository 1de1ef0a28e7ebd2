// The GIF decoder: a function of a file's bytes that draws its images onto a
// 320 x 200 screen of palette indices and tells what the caller needs to show
// that screen as the PC does (the mode switch, the colours, the sizes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace amble {

enum class GifResult {
  complete,      // every image decoded (or the file held none)
  notGif,        // the signature is not "GIF"
  unknownBlock,  // a block introducer of unknown type
  invalidData,   // a bad code, data ending before the image's last pixel, a bad size
};

// The screen the images are drawn onto: 320 x 200 indices, row after row, in
// a 65,536-byte window whose bytes from 64,000 on are never seen.
constexpr int kGifScreenWidth = 320;
constexpr int kGifScreenHeight = 200;
constexpr std::size_t kGifScreenBytes = 65536;
using GifScreen = std::span<std::uint8_t, kGifScreenBytes>;

// The colour tables loaded for the images, each from entry 0, as the file
// gives them (8 bits a component): `bytes` holds what the last table loaded
// to each entry put there.
struct GifColours {
  std::array<std::uint8_t, 3 * 256> bytes{};
  int entries = 0;      // entries some table reached; 0 when none was loaded
  int lastEntries = 0;  // entries of the last table loaded
};

struct GifDecode {
  GifResult result = GifResult::complete;
  // The logical screen's size, when the header held a valid one.
  bool sizeKnown = false;
  int width = 0;
  int height = 0;
  // Whether an image reached the screen, and how many did. Before the first
  // one the screen was cleared as the graphics mode switch clears it and its
  // visible part filled with `background`; a file without one leaves the
  // screen as it was.
  bool drewImage = false;
  int imagesDrawn = 0;
  std::uint8_t background = 0;
  // The transparent index that a graphic control extension gave an image
  // drawn (the first such image's), or -1. Its pixels are drawn like any.
  int transparent = -1;
  GifColours colours;
};

// Decodes `file` onto `screen`. Nothing is read outside `file` and nothing
// written outside the screen's first 64,000 bytes but the clearing; all of
// the decoder's state lives on the stack for the one call.
GifDecode decodeGif(std::span<const std::uint8_t> file, GifScreen screen);

}  // namespace amble
