#include "peds/pix_walk.h"

namespace amble {

PixWalk::FirstHeader PixWalk::readFirstHeader() {
  FirstHeader h;
  h.real = in_.read(h.bytes.data(), h.bytes.size());
  h.width = 2 * h.bytes[32];
  h.height = 2 * h.bytes[34];
  return h;
}

std::string PixWalk::nameOf(const std::uint8_t* field, std::size_t count) {
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    if (field[i] != 0) name += static_cast<char>(field[i]);
  }
  return name;
}

PixWalk::NameField PixWalk::readName() {
  NameField n;
  n.real = in_.read(n.bytes.data(), n.bytes.size());
  n.name = nameOf(n.bytes.data(), n.bytes.size());
  return n;
}

bool PixWalk::findMarker(std::uint8_t marker, DosFile* copy) {
  for (;;) {
    std::uint8_t byte = 0;
    const std::size_t real = in_.read(&byte, 1);
    if (real == 0) return false;
    if (copy) copy->writeByte(byte);
    if (byte == marker) return true;
  }
}

PixWalk::Header PixWalk::readHeader() {
  Header h;
  h.real = in_.read(h.bytes.data(), h.bytes.size());
  h.pastEnd = h.real < h.bytes.size();
  h.width = h.bytes[6];
  h.height = h.bytes[10];
  return h;
}

void PixWalk::skip(std::uint64_t count) {
  const std::uint64_t target = static_cast<std::uint64_t>(in_.position()) + count;
  in_.seek(static_cast<std::uint32_t>(target > 0xFFFFFFFFull ? 0xFFFFFFFFull : target));
}

}  // namespace amble
