// A PIX file in the bare layout the walk reads, with the bytes an import
// rewrites set to something else: a non-zero byte 34, non-zero bytes at p+8
// and p+10 behind each header marker, and name fields with zero bytes inside
// the name ("ZIM" 0 0 "W0n.PIX", names of 10 characters).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fixtures/pix_builder.h"

namespace amble::testing {

inline std::vector<std::uint8_t> walkLayout(const std::vector<fixtures::Frame>& frames) {
  std::vector<std::uint8_t> out;
  for (int i = 1; i <= 32; ++i) out.push_back(static_cast<std::uint8_t>(0x40 + i));
  out.push_back(static_cast<std::uint8_t>(frames[0].width / 2));
  out.push_back(0x77);
  out.push_back(static_cast<std::uint8_t>(frames[0].height / 2));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const fixtures::Frame& f = frames[k];
    if (k > 0) {
      out.push_back(3);
      const std::uint8_t h[15] = {9, 9, 9, 9, 3, 0, static_cast<std::uint8_t>(f.width), 0x55,
                                  static_cast<std::uint8_t>(f.width), 0x66, static_cast<std::uint8_t>(f.height),
                                  0, 4, 0, 5};
      out.insert(out.end(), h, h + 15);
    }
    // The name split by zero bytes: "ZIM" 0 0 "WLK0n.PIX".
    std::vector<std::uint8_t> field(f.name.begin(), f.name.begin() + 3);
    field.insert(field.end(), {0, 0});
    for (std::size_t c = 3; c < f.name.size() && field.size() < 12; ++c) field.push_back(f.name[c]);
    field.resize(12, 0);
    out.insert(out.end(), field.begin(), field.end());
    out.insert(out.end(), {0x20, 0x22, 1});
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    out.insert(out.end(), {0x10, 0x11});
  }
  return out;
}

}  // namespace amble::testing
