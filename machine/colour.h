// Colours as a screen or an image file holds them: 8 bits a component.
#pragma once

#include <cstdint>

namespace amble {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

// A DAC component (0-63) on the 0-255 scale, v * 255 / 63 rounded: 63 becomes
// 255, 42 becomes 170, 12 becomes 49.
constexpr std::uint8_t dacTo8(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

}  // namespace amble
