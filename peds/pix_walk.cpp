/*
 * Steps through a PIX file one frame per call, passing over pixel bytes by seeking and leaving
 * their reading to readFramePixels. Each call of next() also reads the following frame's 15-byte
 * header into next_, which decides whether another call will yield a frame. position_ carries the
 * place from call to call, so the caller may move the file in between.
 */
#include "peds/pix_walk.h"

#include <cstring>

namespace amble {

namespace {

void nameOf(const std::array<std::uint8_t, 12>& field, std::string& name) {
  const std::uint8_t* bytes = field.data();
  std::size_t head = 0;
  while (head < field.size() && bytes[head] != 0) ++head;
  name.assign(reinterpret_cast<const char*>(bytes), head);
  // Bytes behind the first 0 are kept too: a field of A, B, 0, C and then zeros gives ABC.
  for (std::size_t i = head + 1; i < field.size(); ++i) {
    if (bytes[i] != 0) name += static_cast<char>(bytes[i]);
  }
}

}  // namespace

std::uint32_t PixFrame::pixelsEnd() const {
  // The sum is taken in 64 bits, since in 32 it could wrap and send the seek backwards.
  const std::uint64_t end = static_cast<std::uint64_t>(pixels) + pixelLength();
  return static_cast<std::uint32_t>(end > 0xFFFFFFFFull ? 0xFFFFFFFFull : end);
}

std::size_t readFramePixels(DosFile& file, const PixFrame& frame, std::vector<std::uint8_t>& pixels) {
  pixels.resize(static_cast<std::size_t>(frame.pixelLength()));
  if (pixels.empty()) return 0;
  return file.read(pixels.data(), pixels.size(), frame.pixels);
}

bool PixWalk::findMarker(std::uint8_t marker) { return file_.readUntil(marker); }

bool PixWalk::readNextHeader() {
  next_.start = file_.position();
  next_.real = file_.read(next_.bytes.data(), next_.bytes.size());
  lastWidth_ = next_.bytes[6];
  lastHeight_ = next_.bytes[10];
  return next_.real == next_.bytes.size();
}

std::optional<PixFrame> PixWalk::next() {
  std::optional<PixFrame> frame(std::in_place);
  if (!next(*frame)) frame.reset();
  return frame;
}

bool PixWalk::next(PixFrame& f) {
  if (ended_) return false;
  f.number = ++number_;
  file_.seek(position_);
  if (f.isFirst()) {
    f.start = 1;
    f.headerLength = 35;
    f.headerReal = file_.read(f.header.data(), f.headerLength);
    f.width = 2 * f.header[32];
    f.height = 2 * f.header[34];
    lastWidth_ = f.width;
    lastHeight_ = f.height;
  } else {
    f.start = next_.start;
    f.headerLength = next_.bytes.size();
    f.headerReal = next_.real;
    std::memcpy(f.header.data(), next_.bytes.data(), next_.bytes.size());
    // A reused frame may still hold a first frame's 35 bytes, so the 20 behind these 15 are
    // cleared.
    std::memset(f.header.data() + next_.bytes.size(), 0, f.header.size() - next_.bytes.size());
    f.width = next_.bytes[6];
    f.height = next_.bytes[10];
  }
  f.nameReal = file_.read(f.nameField.data(), f.nameField.size());
  nameOf(f.nameField, f.name);
  f.pixelMarker = findMarker(1);
  f.pixels = file_.position();
  // The pixel data is passed over, not read.
  file_.seek(f.pixelsEnd());
  findMarker(3);
  // A header cut short by the end of the file starts no further frame.
  if (!readNextHeader()) ended_ = true;
  // This is just behind the header read ahead, where the next frame's name field begins.
  position_ = file_.position();
  return true;
}

}  // namespace amble
