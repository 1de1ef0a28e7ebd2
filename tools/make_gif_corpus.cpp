// Writes the seed corpus of the GIF fuzz target (fuzz/corpus/gif/): small
// files from giflib's encoder and our own LZW writer, one per feature.
//   g++ -std=c++20 -I. tools/make_gif_corpus.cpp -lgif -o /tmp/make_gif_corpus
//   /tmp/make_gif_corpus fuzz/corpus/gif
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/gif_files.h"

using namespace amble::gif;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  auto save = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  Picture p;
  p.width = 8;
  p.height = 6;
  p.background = 1;
  p.global = greyPalette(4);
  p.images.push_back(image(0, 0, 8, 6, photoPixels(8, 6, 4)));
  save("giflib-4-colours.gif", writeWithGiflib(p));

  Picture two;
  two.width = 330;
  two.height = 205;
  two.global = greyPalette(16);
  two.images.push_back(image(2, 3, 12, 10, photoPixels(12, 10, 16), true));
  Image edge = image(315, 195, 9, 7, noisePixels(9, 7, 8));
  edge.local = greyPalette(8);
  two.images.push_back(edge);
  two.extensions.push_back({0, 0xF9, {0x01, 0x00, 0x00, 0x02}});
  two.extensions.push_back({1, 0xFE, {'h', 'i'}});
  two.extensions.push_back({2, 0xFF, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}});
  save("giflib-two-images-interlaced-extensions.gif", writeWithGiflib(two));
  save("giflib-one-byte-sub-blocks.gif", reblock(writeWithGiflib(p), 1));

  Picture flat = p;
  flat.global = greyPalette(256);
  flat.images[0] = image(0, 0, 30, 30, flatPixels(30, 30, 200));
  save("giflib-long-runs.gif", writeWithGiflib(flat));

  Picture full;
  full.width = full.height = 32;
  full.global = greyPalette(4);
  full.images.push_back(image(0, 0, 32, 32, noisePixels(32, 32, 4)));
  save("own-noise-no-clear-on-full-table.gif", writeOwn(full, 2, {.deferClear = true}));
  save("own-no-clear-no-end.gif", writeOwn(p, 3, {.clearFirst = false, .endCode = false}));
  // More pixels than the decoder holds at once: drawn a buffer at a time.
  Picture large;
  large.width = 330;
  large.height = 200;
  large.global = greyPalette(2);
  large.images.push_back(image(0, 0, 330, 200, photoPixels(330, 200, 2)));
  save("own-large-two-colours-no-clear-on-full-table.gif", writeOwn(large, 2, {.deferClear = true}));
  Picture bare = p;
  bare.global.reset();
  save("own-no-colour-table.gif", writeOwn(bare, 2));
  return 0;
}
