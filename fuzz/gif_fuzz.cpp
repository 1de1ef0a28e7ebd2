// decodeGif on arbitrary bytes. Besides what the sanitizers catch, the
// decoder must return one of its results, must touch the screen only when it
// says an image reached it, and must never draw into the unseen part of the
// video window (which only the clearing before the first image sets to 0).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "testkit/test_files.h"
#include "convert/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  static std::array<std::uint8_t, kGifScreenBytes> screen;
  constexpr std::uint8_t kBefore = 0xA5;
  screen.fill(kBefore);
  const GifDecode d = decodeGif(std::span<const std::uint8_t>(data, size), screen);
  if (d.result != GifResult::complete && d.result != GifResult::notGif && d.result != GifResult::unknownBlock &&
      d.result != GifResult::invalidData) {
    std::abort();
  }
  constexpr std::size_t kVisible = static_cast<std::size_t>(kGifScreenWidth) * kGifScreenHeight;
  for (std::size_t i = 0; i < kGifScreenBytes; ++i) {
    if (!d.drewImage && screen[i] != kBefore) std::abort();
    if (d.drewImage && i >= kVisible && screen[i] != 0) std::abort();
  }
  if (d.sizeKnown && (d.width < 0 || d.width > 32767 || d.height < 0 || d.height > 32767)) std::abort();
  if (d.colours.entries < 0 || d.colours.entries > 256 || d.colours.lastEntries > d.colours.entries) std::abort();
  if (d.result == GifResult::notGif && (d.sizeKnown || d.drewImage)) std::abort();
  if (d.transparent < -1 || d.transparent > 255 || (d.transparent >= 0 && !d.drewImage)) std::abort();
  return 0;
}
