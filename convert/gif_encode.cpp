#include "convert/gif_encode.h"

#include <array>
#include <memory>

namespace amble {

namespace {

constexpr int kMinCodeSize = 8;
constexpr unsigned kClear = 1u << kMinCodeSize;  // 256
constexpr unsigned kEnd = kClear + 1;            // 257
constexpr unsigned kFirstFree = kClear + 2;      // 258
constexpr unsigned kCodeLimit = 4096;            // codes are at most 12 bits
constexpr int kMaxWidth = 12;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Codes packed from the low bit up, in data sub-blocks of up to 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(unsigned code, int width) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  // The last partial byte, the last sub-block and the block terminator.
  void finish() {
    if (count_ > 0) byte(static_cast<std::uint8_t>(bits_));
    flushBlock();
    out_.push_back(0);
  }

 private:
  void byte(std::uint8_t b) {
    block_[blockLength_++] = b;
    if (blockLength_ == block_.size()) flushBlock();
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

// The code table: (prefix code, next index) -> code, open addressing over a
// table at most half full.
class CodeTable {
 public:
  CodeTable() { clear(); }
  void clear() { keys_.fill(kEmpty); }

  // The code of the string `prefix` + `index`, or -1.
  int find(unsigned prefix, std::uint8_t index) const {
    const std::uint32_t key = prefix << 8 | index;
    for (std::size_t at = slot(key);; at = (at + 1) % kSlots) {
      if (keys_[at] == kEmpty) return -1;
      if (keys_[at] == key) return codes_[at];
    }
  }

  void add(unsigned prefix, std::uint8_t index, unsigned code) {
    const std::uint32_t key = prefix << 8 | index;
    std::size_t at = slot(key);
    while (keys_[at] != kEmpty) at = (at + 1) % kSlots;
    keys_[at] = key;
    codes_[at] = static_cast<std::uint16_t>(code);
  }

 private:
  static constexpr std::size_t kSlots = 8192;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  static std::size_t slot(std::uint32_t key) { return (key * 2654435761u >> 19) % kSlots; }

  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint16_t, kSlots> codes_{};
};

// The image data: LZW minimum code size, then the codes. A code is written
// in as many bits as the decoder will be reading by then: it widens its
// codes once its next free code reaches 2^width, one code after the encoder
// made that entry.
void writeImageData(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out) {
  out.push_back(kMinCodeSize);
  CodeWriter codes(out);
  auto table = std::make_unique<CodeTable>();
  int width = kMinCodeSize + 1;
  unsigned next = kFirstFree;
  codes.put(kClear, width);
  unsigned prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint8_t index = indices[i];
    if (const int code = table->find(prefix, index); code >= 0) {
      prefix = static_cast<unsigned>(code);
      continue;
    }
    codes.put(prefix, width);
    if (next < kCodeLimit) {
      table->add(prefix, index, next++);
      if (next - 1 == 1u << width && width < kMaxWidth) ++width;
    } else {
      codes.put(kClear, width);
      table->clear();
      next = kFirstFree;
      width = kMinCodeSize + 1;
    }
    prefix = index;
  }
  codes.put(prefix, width);
  if (next == 1u << width && width < kMaxWidth) ++width;
  codes.put(kEnd, width);
  codes.finish();
}

void putScreen(std::vector<std::uint8_t>& out, const Image& image) {
  out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
  // Logical screen: the image's size; a global table of 256 entries, 8 bits
  // a primary; background 0; no aspect ratio.
  put16(out, static_cast<unsigned>(image.width));
  put16(out, static_cast<unsigned>(image.height));
  out.insert(out.end(), {0xF7, 0, 0});
  for (const Rgb8& c : image.palette) out.insert(out.end(), {c.r, c.g, c.b});
}

// Image descriptor at (0, 0), no local table, not interlaced, and the data.
void putImage(std::vector<std::uint8_t>& out, const Image& image) {
  out.push_back(0x2C);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(image.width));
  put16(out, static_cast<unsigned>(image.height));
  out.push_back(0);
  writeImageData(image.indices, out);
}

bool encodable(const Image& image) {
  return image.width >= 1 && image.height >= 1 && image.width <= 0xFFFF && image.height <= 0xFFFF &&
         image.indices.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

}  // namespace

EncodedGif encodeAnimatedGif(const std::vector<Image>& frames, int delay) {
  EncodedGif result;
  if (frames.empty() || delay < 0 || delay > 0xFFFF) return result;
  for (const Image& f : frames) {
    if (!encodable(f) || f.width != frames.front().width || f.height != frames.front().height) return result;
  }
  std::vector<std::uint8_t>& out = result.bytes;
  putScreen(out, frames.front());
  // Loop for ever.
  out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  for (const Image& f : frames) {
    // Graphic Control Extension: restore to the background, the delay,
    // index 0 transparent.
    out.insert(out.end(), {0x21, 0xF9, 4, 0x09, static_cast<std::uint8_t>(delay & 0xFF),
                           static_cast<std::uint8_t>(delay >> 8), 0, 0});
    putImage(out, f);
  }
  out.push_back(0x3B);
  result.result = GifEncodeResult::written;
  return result;
}

EncodedGif encodeGif(const Image& image) {
  EncodedGif result;
  if (!encodable(image)) return result;
  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(800 + image.indices.size() * 3 / 2);
  putScreen(out, image);
  if (image.transparent >= 0 && image.transparent <= 255) {
    // Graphic Control Extension: no disposal, no delay, transparent index.
    out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(image.transparent), 0});
  }
  putImage(out, image);
  out.push_back(0x3B);
  result.result = GifEncodeResult::written;
  return result;
}

}  // namespace amble
