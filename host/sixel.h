// Sixel graphics: an indexed image as one device control string that a
// sixel terminal paints at the cursor. Pure: bytes out, no terminal.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "peds/image.h"

namespace amble {

// The colour of a sixel register: each component in percent, as the format
// holds it (v * 100 / 255, rounded).
int sixelPercent(std::uint8_t v);

// The colour registers of a terminal that keeps them from one image to the
// next (shared registers): the colour, in percent, that each holds. An
// image encoded with them defines only the colours not held yet, each in
// the next free register, and selects the others by number. A register is
// never given another colour while the table holds it: the terminal could
// repaint what it showed earlier in the register's new colour. Register 0
// is black.
class SixelRegisters {
 public:
  explicit SixelRegisters(int count = 256) : count_(count) {}
  // Whether the colours of `image` are held, or there are free registers
  // enough for those that are not.
  bool fits(const Image& image) const;
  // The terminal shows no image any more: every register is free.
  void clear() {
    held_.clear();
    index_.clear();
  }
  // The colours held, by register.
  const std::vector<std::array<int, 3>>& colours() const { return held_; }
  int held() const { return static_cast<int>(held_.size()); }
  // `colour` is defined in the next free register.
  void hold(const std::array<int, 3>& colour) {
    index_.emplace(key(colour), held());
    held_.push_back(colour);
  }
  // The register that holds `colour`, or -1.
  int find(const std::array<int, 3>& colour) const {
    const auto at = index_.find(key(colour));
    return at == index_.end() ? -1 : at->second;
  }

 private:
  static int key(const std::array<int, 3>& c) { return c[0] << 16 | c[1] << 8 | c[2]; }
  int count_;
  std::vector<std::array<int, 3>> held_;
  std::unordered_map<int, int> index_;  // by colour
};

struct SixelOptions {
  // Black pixels are left to the terminal, but for one: register 0 is black
  // and the image asks for what it leaves unpainted to show the background
  // (P2 = 0). xterm paints register 0 there; foot and mlterm take away what
  // the cells showed before and show their own background, so the cells
  // beneath must be black. The bottom-right pixel is painted all the same,
  // so that the image covers its whole size in terminals that size an image
  // by what it paints.
  bool blackUnpainted = false;
  // The registers the terminal keeps between images; none: the image
  // defines its own.
  SixelRegisters* registers = nullptr;
  // Per pixel, nonzero where the terminal shows the pixel's colour already:
  // the image is then sent with P2 = 1 (what it does not paint keeps what
  // the terminal showed) and paints only the other pixels, and perhaps some
  // of these where that makes a run longer. Black is then painted like any
  // colour. None: every pixel is painted.
  const std::vector<std::uint8_t>* shown = nullptr;
};

// The image at 1:1 pixel aspect, every pixel painted (black ones perhaps
// not, see `blackUnpainted`), with a colour register for each colour the
// image uses (and no other; palette entries that are alike in percent share
// one), numbered from 0 with the most used colour first (the shortest
// numbers for the most selected), ties in palette order, all defined at the
// start and each selected by number alone where it is used (a definition
// selects in some terminals, not in others). Each band of six rows is
// painted in passes from left to right; a pass paints runs of one colour
// after another (each run starting where the previous one left off or
// later), so that several colours share a pass; repeated sixels are
// run-length encoded, and a run may also paint pixels that a colour painted
// later in the band paints over, where that makes it longer. `out` is
// appended to.
void encodeSixel(const Image& image, std::string& out, SixelOptions options = {});

}  // namespace amble
