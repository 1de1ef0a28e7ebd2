#include "peds/pix_walk.h"

namespace amble {

namespace {

std::string nameOf(const std::array<std::uint8_t, 12>& field) {
  std::string name;
  for (const std::uint8_t byte : field) {
    if (byte != 0) name += static_cast<char>(byte);
  }
  return name;
}

}  // namespace

std::uint32_t PixFrame::pixelsEnd() const {
  const std::uint64_t end = static_cast<std::uint64_t>(pixels) + pixelLength();
  return static_cast<std::uint32_t>(end > 0xFFFFFFFFull ? 0xFFFFFFFFull : end);
}

bool PixWalk::findMarker(std::uint8_t marker) {
  for (;;) {
    std::uint8_t byte = 0;
    if (file_.read(&byte, 1) == 0) return false;
    if (byte == marker) return true;
  }
}

bool PixWalk::readNextHeader() {
  const int number = next_.number + 1;
  next_ = PixFrame{};
  next_.number = number;
  next_.start = file_.position();
  next_.headerLength = 15;
  next_.headerReal = file_.read(next_.header.data(), next_.headerLength);
  next_.width = next_.header[6];
  next_.height = next_.header[10];
  lastWidth_ = next_.width;
  lastHeight_ = next_.height;
  return next_.headerReal == next_.headerLength;
}

std::optional<PixFrame> PixWalk::next() {
  if (ended_) return std::nullopt;
  file_.seek(position_);
  if (!started_) {
    started_ = true;
    next_.number = 1;
    next_.start = 1;
    next_.headerLength = 35;
    next_.headerReal = file_.read(next_.header.data(), next_.headerLength);
    next_.width = 2 * next_.header[32];
    next_.height = 2 * next_.header[34];
    lastWidth_ = next_.width;
    lastHeight_ = next_.height;
  }
  PixFrame frame = next_;
  frame.nameReal = file_.read(frame.nameField.data(), frame.nameField.size());
  frame.name = nameOf(frame.nameField);
  frame.pixelMarker = findMarker(1);
  frame.pixels = file_.position();
  // The pixel data is passed over, not read.
  file_.seek(frame.pixelsEnd());
  findMarker(3);
  // A header cut short by the end of the file starts no further frame.
  if (!readNextHeader()) ended_ = true;
  position_ = file_.position();
  return frame;
}

}  // namespace amble
