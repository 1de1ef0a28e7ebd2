// Sixel graphics: an indexed image as one device control string that a
// sixel terminal paints at the cursor. Pure: bytes out, no terminal.
#pragma once

#include <string>

#include "peds/image.h"

namespace amble {

// The colour of a sixel register: each component in percent, as the format
// holds it (v * 100 / 255, rounded).
int sixelPercent(std::uint8_t v);

struct SixelOptions {
  // Black pixels are left to the terminal, but for one: register 0 is black
  // and the image asks for what it leaves unpainted to show the background
  // (P2 = 0). xterm paints register 0 there; foot and mlterm take away what
  // the cells showed before and show their own background, so the cells
  // beneath must be black. The bottom-right pixel is painted all the same,
  // so that the image covers its whole size in terminals that size an image
  // by what it paints.
  bool blackUnpainted = false;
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
