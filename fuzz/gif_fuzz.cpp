// decodeGif on arbitrary bytes. Besides what the sanitizers catch, the
// decoder must never write to the unseen part of the video window, must
// return one of its results and must leave the file open.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testkit/test_files.h"
#include "convert/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  MemoryFileSystem disk;
  disk.setFile("FUZZ.GIF", std::vector<std::uint8_t>(data, data + size));
  Pc pc;
  Program program(pc, disk);
  DosFile gif = program.file();
  const GifResult result = decodeGif(program, "FUZZ.GIF", gif);
  if (result != GifResult::complete && result != GifResult::notGif && result != GifResult::unknownBlock &&
      result != GifResult::invalidData) {
    std::abort();
  }
  for (std::size_t i = kScreenWidth * kScreenHeight; i < kFramebufferSize; ++i) {
    if (pc.framebuffer[i] != 0) std::abort();
  }
  if (!gif.isOpen() || program.state.gifWidth < 0 || program.state.gifHeight < 0) std::abort();
  return 0;
}
