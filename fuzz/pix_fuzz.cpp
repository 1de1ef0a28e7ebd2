// Every use of a PIX file on arbitrary bytes: the file model (which writes
// the bytes back as they were), the scan, the viewer for several frames, the
// BMP export of each, and an import of frame 1 from a small valid GIF. Besides what the sanitizers catch, every rule that
// tests/support/pix_exercise.h checks must hold (counts and sizes within
// their tables, no file left open or behind, the backup the original, the
// PIX file afterwards old or scanning the same).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "peds/pix_model.h"
#include "tests/support/gif_files.h"
#include "tests/support/pix_exercise.h"
#include "tools/fixtures/pix_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 24 x 40 GIF: the size of the seeds' first frames, so that their imports
// go all the way through the rewrite.
const Bytes& frameGif() {
  static const Bytes gif = [] {
    amble::gif::Image image;
    image.width = 24;
    image.height = 40;
    for (int i = 0; i < 24 * 40; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7 % 251));
    amble::gif::Picture picture;
    picture.width = 24;
    picture.height = 40;
    picture.global = amble::gif::greyPalette(256);
    picture.images.push_back(image);
    return amble::gif::writeOwn(picture, 8);
  }();
  return gif;
}

const Bytes& palette() {
  static const Bytes p = amble::fixtures::paletteFile(amble::fixtures::demoPalette());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  if (amble::writePixModel(amble::readPixModel(bytes)) != bytes) {
    std::fprintf(stderr, "pix_fuzz: the file model does not write the bytes back as they were\n");
    std::abort();
  }
  const amble::testing::PixOutcome out =
      amble::testing::exercisePix({bytes, palette(), frameGif(), "ZIMWLK01.GIF"});
  if (!out.problem.empty()) {
    std::fprintf(stderr, "pix_fuzz: %s\n", out.problem.c_str());
    std::abort();
  }
  return 0;
}
