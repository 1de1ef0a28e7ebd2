// The terminal's key decoder on arbitrary bytes arriving at arbitrary times.
// The input is a series of records: one control byte (low 3 bits + 1: how
// many bytes follow in this read; high 5 bits: milliseconds since the last
// read, in steps of 4), then those bytes. Every key the decoder yields must
// be a key text of the program: one character other than NUL, or NUL and
// the scan code of a cursor key; waiting never exceeds the delay of a control function; and a
// flush leaves nothing waiting.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/key_decoder.h"
#include "machine/pc.h"

namespace {

bool validKey(const std::string& k) {
  if (k.size() == 1) return k[0] != '\0';
  if (k.size() != 2 || k[0] != '\0') return false;
  using namespace amble::key;
  for (char scan : {up, down, left, right, home, end}) {
    if (k[1] == scan) return true;
  }
  return false;
}

void drain(amble::KeyDecoder& decoder) {
  while (decoder.hasKey()) {
    if (!validKey(decoder.takeKey())) std::abort();
  }
  if (!decoder.takeKey().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  amble::KeyDecoder decoder;
  std::int64_t now = 1000;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t count = std::min<std::size_t>((control & 7u) + 1u, size - at);
    now += (control >> 3) * 4;
    decoder.tick(now);
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), count), now);
    at += count;
    const int wait = decoder.waitMs(now);
    if (wait < -1 || wait > amble::KeyDecoder::kControlDelayMs) std::abort();
    drain(decoder);
  }
  decoder.tick(now + amble::KeyDecoder::kControlDelayMs);
  drain(decoder);
  decoder.flush();
  drain(decoder);
  if (decoder.waitMs(now) != -1) std::abort();
  return 0;
}
