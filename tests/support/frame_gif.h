// GIF files made with giflib's encoder from palette indices, which it writes
// as given: the pictures the user would save from a paint program.
#pragma once

#include <gif_lib.h>

#include <stdexcept>
#include <vector>

#include "tools/fixtures/pix_builder.h"

namespace amble::testing {

using Bytes = std::vector<std::uint8_t>;

namespace gif_detail {
inline int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}
}  // namespace gif_detail

// A GIF89a of a logical screen of screenW x screenH holding one image of
// imageW x imageH at (left, top), its pixels as palette indices, with the
// demo game's palette as its colour table (a paint program that kept the
// palette), or `colours`.
inline Bytes encodeGif(int screenW, int screenH, const Bytes& pixels, int imageW, int imageH, int left = 0,
                       int top = 0, int background = 0, bool interlace = false,
                       const fixtures::Palette& palette = fixtures::demoPalette()) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_detail::appendBytes, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    const fixtures::Colour& c = palette[static_cast<std::size_t>(i)];
    colours[i] = GifColorType{c[0], c[1], c[2]};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, screenW, screenH, 8, background, map) == GIF_OK &&
            EGifPutImageDesc(gif, left, top, imageW, imageH, interlace, nullptr) == GIF_OK;
  // Interlaced images are given in their pass order.
  std::vector<int> order;
  if (interlace) {
    for (int start : {0, 4, 2, 1}) {
      const int step = start == 0 ? 8 : (start == 4 ? 8 : (start == 2 ? 4 : 2));
      for (int y = start; y < imageH; y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < imageH; ++y) order.push_back(y);
  }
  for (int y : order) {
    Bytes row(pixels.begin() + y * imageW, pixels.begin() + (y + 1) * imageW);
    ok = ok && EGifPutLine(gif, row.data(), imageW) == GIF_OK;
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("EGif failed");
  return out;
}

inline Bytes gifOf(const fixtures::Frame& f) { return encodeGif(f.width, f.height, f.pixels, f.width, f.height); }


}  // namespace amble::testing
