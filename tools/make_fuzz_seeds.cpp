// Writes the seed corpora of the PIX, palette, configuration and key fuzz
// targets (fuzz/corpus/pix, palette, config, keys): a few realistic files
// from the fixture builder and typical key sequences, all small.
//   g++ -std=c++20 -I. tools/make_fuzz_seeds.cpp tools/fixtures/pix_builder.cpp -o /tmp/make_fuzz_seeds
//   /tmp/make_fuzz_seeds fuzz/corpus
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixtures/pix_builder.h"

using namespace amble::fixtures;

namespace {

std::string root;
int failures = 0;

void put(const std::string& name, const Bytes& bytes) {
  if (!writeFile(root + "/" + name, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    ++failures;
  }
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Key reads for keys_fuzz: each read is a control byte (bytes - 1 in the low
// 3 bits, milliseconds since the last read / 4 in the high 5) and the bytes.
Bytes reads(const std::vector<std::pair<int, std::string>>& list) {
  Bytes out;
  for (const auto& [delay, bytes] : list) {
    out.push_back(static_cast<std::uint8_t>((delay / 4) << 3 | (static_cast<int>(bytes.size()) - 1)));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  root = argv[1];

  // PIX files whose first frame is 24 x 40, the size of the fuzz target's GIF.
  const auto three = walkingFigure("ZIM", 3, 24, 40, 0);
  put("pix/three-frames-24x40.pix", pixFile(three));
  auto tall = three;
  tall[1] = walkingFigure("ZIM", 3, 26, 44, 0)[1];
  put("pix/later-frame-taller.pix", pixFile(tall));
  auto odd = walkingFigure("ZIM", 2, 24, 40, 1);
  odd.push_back(walkingFigure("ZIM", 3, 23, 41, 1)[2]);
  put("pix/odd-later-frame.pix", pixFileAsIs(odd));
  put("pix/one-frame.pix", pixFile(walkingFigure("ZIM", 1, 24, 40, 2)));
  put("pix/empty.pix", {});

  put("palette/demo.pal", paletteFile(demoPalette()));
  Bytes cut = paletteFile(demoPalette());
  cut.resize(66 + 4 * 10 + 2);
  put("palette/cut-short.pal", cut);

  put("config/game-dir.cfg", configFile("C:\\CARMA\\DATA\\PIXELMAP\\"));
  put("config/cd.cfg", configFile("C:\\CARMA\\DATA\\PIXELMAP\\", "CD"));
  put("config/other-dir.cfg", configFile("C:\\GAMES\\CARMA\\DATA\\PIXELMAP\\"));
  put("config/half-record.cfg", text(std::string("\x09\x00" "C:\\CARMA\\", 11)));

  put("keys/letters-and-enter.keys", reads({{0, "e"}, {40, "I"}, {8, "\r"}, {4, "\x05\x09"}}));
  put("keys/cursor-keys.keys",
      reads({{0, "\x1b[A"}, {4, "\x1b[B\x1b[C"}, {4, "\x1bOH"}, {4, "\x1b[4~"}, {4, "\x1b[1;5D"}}));
  put("keys/split-sequence.keys", reads({{0, "\x1b"}, {8, "["}, {8, "A"}, {60, "\x1b"}, {60, "y"}}));
  put("keys/utf8-and-alt.keys", reads({{0, "\xc3\xa9"}, {4, "\xe2\x96"}, {4, "\x88"}, {4, "\x1bx"}, {4, "\x7f"}}));
  return failures == 0 ? 0 : 1;
}
