#include "app/cli_gif.h"

#include <array>

namespace amble {

namespace {

constexpr int kMinCodeSize = 8;
constexpr int kClear = 1 << kMinCodeSize;  // 256
constexpr int kEnd = kClear + 1;           // 257
constexpr int kFirstFree = kClear + 2;     // 258
constexpr int kMaxCodes = 4096;

// Codes packed least significant bit first into sub-blocks of up to 255
// bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(int code, int size) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      byte(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void finish() {
    if (count_ > 0) byte(static_cast<std::uint8_t>(bits_ & 0xFF));
    flushBlock();
    out_.push_back(0);  // block terminator
  }

 private:
  void byte(std::uint8_t b) {
    block_[blockLength_++] = b;
    if (blockLength_ == 255) flushBlock();
  }
  void flushBlock() {
    if (blockLength_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(blockLength_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(blockLength_));
    blockLength_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
  std::array<std::uint8_t, 255> block_{};
  std::size_t blockLength_ = 0;
};

void put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// LZW over the indices. The string table maps (prefix code, next index) to
// its code; it starts afresh with a clear code whenever it is full.
void compress(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out) {
  std::vector<std::int16_t> table(static_cast<std::size_t>(kMaxCodes) * 256, -1);
  CodeWriter writer(out);
  int codeSize = kMinCodeSize + 1;
  int next = kFirstFree;
  const auto restart = [&] {
    std::fill(table.begin(), table.end(), std::int16_t{-1});
    next = kFirstFree;
    codeSize = kMinCodeSize + 1;
  };
  writer.put(kClear, codeSize);
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::size_t key = static_cast<std::size_t>(prefix) * 256 + indices[i];
    if (table[key] >= 0) {
      prefix = table[key];
      continue;
    }
    writer.put(prefix, codeSize);
    table[key] = static_cast<std::int16_t>(next++);
    // The decoder adds its entries one code later, so it widens its codes
    // when the encoder's next code passes the current width.
    if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
    if (next == kMaxCodes) {
      writer.put(kClear, codeSize);
      restart();
    }
    prefix = indices[i];
  }
  writer.put(prefix, codeSize);
  writer.put(kEnd, codeSize);
  writer.finish();
}

}  // namespace

std::vector<std::uint8_t> encodeIndexedGif(const Image& image) {
  std::vector<std::uint8_t> out;
  if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
      image.indices.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    return out;
  }
  const char* signature = "GIF87a";
  out.insert(out.end(), signature, signature + 6);
  put16(out, image.width);
  put16(out, image.height);
  out.push_back(0xF7);  // a global table of 256 entries, 8 bits a colour
  out.push_back(0);     // background index
  out.push_back(0);     // no aspect ratio
  for (const Rgb8& c : image.palette) out.insert(out.end(), {c.r, c.g, c.b});
  out.push_back(0x2C);  // image descriptor
  put16(out, 0);
  put16(out, 0);
  put16(out, image.width);
  put16(out, image.height);
  out.push_back(0);  // no local table, not interlaced
  out.push_back(kMinCodeSize);
  compress(image.indices, out);
  out.push_back(0x3B);  // trailer
  return out;
}

}  // namespace amble
