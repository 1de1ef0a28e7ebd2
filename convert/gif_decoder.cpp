// The GIF decoder: block structure, colour tables, and the LZW image data
// drawn straight into the Framebuffer as it is decoded.
//
// Malformed files are handled as follows (each case has a test):
//   - a code above the next free code, image data (or the file) ending before
//     the image's last pixel, an end-of-information code before it, a minimum
//     code size above 11, header or descriptor words of 32768 and above:
//     invalidData, returned at once, leaving what was drawn;
//   - an image that does not begin with a clear code: its first code is taken
//     as if a clear code came before it;
//   - pixels after the image's last pixel: dropped; the rest of the image's
//     sub-blocks is skipped up to their terminator;
//   - a block introducer of unknown type: the message, and unknownBlock.
// Every table index is below the next free code, so prefix chains always
// lead down to a root and no string is longer than the output stack.
#include "convert/gif_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace amble {

namespace {

constexpr std::uint32_t kTableSize = 4096;
constexpr std::uint32_t kMaxCodeSize = 12;
constexpr std::uint32_t kMaxMinimumCodeSize = 11;
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kDataWindow = 16 * 1024;
constexpr std::uint32_t kLargestWord = 32767;

// ---------------------------------------------------------------------------
// The GIF file, read through DosFile a large chunk at a time. Each read keeps
// the raw-read rule: bytes beyond the end of the file read as 0 and set the
// end condition, which a complete read clears.
class GifInput {
 public:
  explicit GifInput(DosFile& file) : file_(file) {}

  bool pastEnd() const { return pastEnd_; }

  std::uint8_t byte() {
    if (pos_ == len_ && !refill()) {
      pastEnd_ = true;
      return 0;
    }
    pastEnd_ = false;
    return buffer_[pos_++];
  }

  std::uint32_t word() {
    std::uint8_t b[2];
    read(b, 2);
    return static_cast<std::uint32_t>(b[0] | b[1] << 8);
  }

  void read(std::uint8_t* out, std::size_t count) {
    const std::size_t got = take(out, count);
    if (got < count) std::memset(out + got, 0, count - got);
  }

  // Copies up to `count` bytes and returns how many the file still had.
  std::size_t take(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (pos_ == len_ && !refill()) break;
      const std::size_t n = std::min(count - done, len_ - pos_);
      std::memcpy(out + done, buffer_.data() + pos_, n);
      pos_ += n;
      done += n;
    }
    pastEnd_ = done < count;
    return done;
  }

  void skip(std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (pos_ == len_ && !refill()) break;
      const std::size_t n = std::min(count - done, len_ - pos_);
      pos_ += n;
      done += n;
    }
    pastEnd_ = done < count;
  }

  // Skips sub-blocks (a length byte, then that many bytes) up to and
  // including the zero length that ends them.
  void skipSubBlocks() {
    for (;;) {
      const std::uint8_t length = byte();
      if (length == 0) return;  // also at the end of the file
      skip(length);
      if (pastEnd_) return;
    }
  }

 private:
  bool refill() {
    if (fileEnded_) return false;
    len_ = file_.readSome(buffer_.data(), kChunkSize);
    pos_ = 0;
    if (len_ < kChunkSize) fileEnded_ = true;
    return len_ > 0;
  }

  DosFile& file_;
  std::array<std::uint8_t, kChunkSize> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool fileEnded_ = false;
  bool pastEnd_ = false;
};

// ---------------------------------------------------------------------------
// One image's data sub-blocks joined into a window of plain bytes, followed
// by 8 zero bytes so that the code reader can always load 8 bytes at once.
class ImageData {
 public:
  explicit ImageData(GifInput& input) : input_(input) { next = end = window_.data(); }

  const std::uint8_t* next;
  const std::uint8_t* end;

  // Keeps the unread bytes and appends as many further data bytes as fit.
  void gather() {
    const std::size_t kept = static_cast<std::size_t>(end - next);
    std::memmove(window_.data(), next, kept);
    std::size_t filled = kept;
    while (filled < kDataWindow && !ended_) {
      if (blockLeft_ == 0) {
        const std::uint8_t length = input_.byte();
        if (length == 0) {  // the terminator, or the end of the file
          ended_ = true;
          break;
        }
        blockLeft_ = length;
      }
      const std::size_t want = std::min(blockLeft_, kDataWindow - filled);
      const std::size_t got = input_.take(window_.data() + filled, want);
      filled += got;
      blockLeft_ -= got;
      if (got < want) ended_ = true;
    }
    std::memset(window_.data() + filled, 0, 8);
    next = window_.data();
    end = window_.data() + filled;
  }

  bool ended() const { return ended_; }

  // Passes over whatever is left of the data, terminator included.
  void skipRest() {
    if (ended_) return;
    input_.skip(blockLeft_);
    blockLeft_ = 0;
    ended_ = true;
    if (!input_.pastEnd()) input_.skipSubBlocks();
  }

 private:
  GifInput& input_;
  std::size_t blockLeft_ = 0;  // bytes of the current sub-block still in the file
  bool ended_ = false;
  std::array<std::uint8_t, kDataWindow + 8> window_;
};

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void store64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// ---------------------------------------------------------------------------
// The drawing position of one image: rows in order, or in the four passes of
// an interlaced image; every index into the Framebuffer is checked against
// the 320 x 200 screen, and nothing is drawn once the last row is complete.
struct Raster {
  std::uint8_t* framebuffer;
  int left, top, rowEnd, bottom;
  bool interlaced;
  int x, y;
  int pass = 0, step = 8;
  long rowsLeft;
  // Columns below fastLimit of the current row may be written directly.
  int fastLimit = 0;
  bool done = false;
  // The current row's visible part as it was before this image reached it.
  std::array<std::uint8_t, kScreenWidth> saved;

  void startRow() {
    fastLimit = (y < kScreenHeight) ? std::min(rowEnd, kScreenWidth) : 0;
    if (fastLimit > x) {
      std::memcpy(saved.data(), framebuffer + rowOffset() + x, static_cast<std::size_t>(fastLimit - x));
    }
  }

  int rowOffset() const { return y * kScreenWidth; }

  // The fast path writes up to 15 bytes beyond a string's end inside the
  // current row, which later strings overwrite. When decoding stops early
  // they are put back.
  void restoreAhead(int from) {
    if (fastLimit > from && from >= left) {
      std::memcpy(framebuffer + rowOffset() + from, saved.data() + (from - left),
                  static_cast<std::size_t>(fastLimit - from));
    }
  }

  void advanceRow() {
    x = left;
    if (--rowsLeft <= 0) {
      done = true;
      fastLimit = 0;
      return;
    }
    if (!interlaced) {
      ++y;
    } else {
      static constexpr int kPassStart[4] = {0, 4, 2, 1};
      static constexpr int kPassStep[4] = {8, 8, 4, 2};
      y += step;
      // A pass whose first row is already past the image holds no rows. The
      // row count ends the image before the passes can run out.
      while (y >= bottom && pass < 3) {
        ++pass;
        y = top + kPassStart[pass];
        step = kPassStep[pass];
      }
    }
    startRow();
  }

  // Draws a string of pixels across row ends, dropping what falls outside the
  // screen and whatever comes after the image's last pixel.
  void emit(const std::uint8_t* pixels, int count) {
    while (count > 0 && !done) {
      const int n = std::min(count, rowEnd - x);
      if (y < kScreenHeight && x < kScreenWidth) {
        const int visible = std::min(n, kScreenWidth - x);
        std::memcpy(framebuffer + rowOffset() + x, pixels, static_cast<std::size_t>(visible));
      }
      x += n;
      pixels += n;
      count -= n;
      if (x == rowEnd) advanceRow();
    }
  }
};

constexpr std::uint32_t kNoSource = 0xFFFFFFFF;
constexpr std::uint32_t kRootSource = 0x10000;  // sources from here on are in kRootColours

// The string table and the output stack. Besides its prefix and suffix, an
// entry holds its string itself when it is at most 8 colours long, and else
// remembers where the whole string already stands in one row of the
// Framebuffer (the previous string and the first colour after it), so it
// can be copied from there instead of walking the prefix chain.
struct LzwTable {
  struct Entry {
    std::uint32_t source;  // Framebuffer offset, kRootSource + colour, or kNoSource
    std::uint16_t length;  // of the string; 0 marks the clear and end codes
    std::uint8_t first;    // first colour of the string
    std::uint8_t unused;
  };
  Entry entry[kTableSize];
  std::uint64_t shortString[kTableSize];  // colours, first in the low byte; for length <= 8
  std::uint32_t link[kTableSize];  // prefix code | suffix colour << 16
  std::uint8_t stack[kTableSize];
};

// The root entries of every colour, copied into the table at each image: a
// code below the clear code stands for its low 8 bits. `kRootColours` is
// where a root's one-colour string stands, with room for 16-byte reads.
struct RootEntries {
  LzwTable::Entry entry[256];
  std::uint64_t shortString[256];
  std::uint32_t link[256];
};

constexpr RootEntries makeRootEntries() {
  RootEntries r{};
  for (std::uint32_t colour = 0; colour < 256; ++colour) {
    r.entry[colour] = {kRootSource + colour, 1, static_cast<std::uint8_t>(colour), 0};
    r.shortString[colour] = colour;
    r.link[colour] = colour << 16;
  }
  return r;
}

constexpr RootEntries kRootEntries = makeRootEntries();

constexpr std::array<std::uint8_t, 256 + 16> makeRootColours() {
  std::array<std::uint8_t, 256 + 16> r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i);
  return r;
}

constexpr std::array<std::uint8_t, 256 + 16> kRootColours = makeRootColours();

inline void copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, 16);
  std::memcpy(to, chunk, 16);
}

enum class ImageEnd { complete, invalid };

// `inside`: the image is drawn row after row wholly inside the screen, so
// every pixel it decoded still stands in the Framebuffer and every string
// can be copied from where it stood before, even across row ends.
template <bool inside>
ImageEnd decodeImageData(LzwTable& t, ImageData& data, Raster& raster, std::uint32_t minimumCodeSize) {
  const std::uint32_t clearCode = 1u << minimumCodeSize;
  const std::uint32_t endCode = clearCode + 1;
  const std::uint32_t firstFree = clearCode + 2;
  for (std::uint32_t root = 0; root < clearCode; root += 256) {
    const std::uint32_t n = std::min(clearCode - root, 256u);
    std::memcpy(t.entry + root, kRootEntries.entry, n * sizeof(LzwTable::Entry));
    std::memcpy(t.shortString + root, kRootEntries.shortString, n * sizeof(std::uint64_t));
    std::memcpy(t.link + root, kRootEntries.link, n * sizeof(std::uint32_t));
  }
  t.entry[clearCode] = {kNoSource, 0, 0, 0};
  t.entry[endCode] = {kNoSource, 0, 0, 0};

  if (raster.done) {  // an image without pixels
    data.skipRest();
    return ImageEnd::complete;
  }

  std::uint64_t bits = 0;
  std::uint32_t bitCount = 0;
  const std::uint8_t* next = data.next;
  const std::uint8_t* end = data.end;

  std::uint32_t codeSize = minimumCodeSize + 1;
  std::uint32_t mask = (1u << codeSize) - 1;
  std::uint32_t nextFree = firstFree;
  std::uint32_t prev = 0;
  std::uint32_t prevSource = kNoSource;  // where the previous string was copied to, if it was
  // Where the previous string starts in an inside image, in this row or not.
  std::uint32_t prevStart = kNoSource;

  std::uint8_t* const fb = raster.framebuffer;
  int x = raster.x;
  int rowOffset = raster.rowOffset();
  int fastLimit = raster.fastLimit;
  const int rowEnd = raster.rowEnd;
  const int rowSkip = kScreenWidth - (raster.rowEnd - raster.left);

  // Reads one code, least significant bit first, across sub-blocks; false
  // when the data ends first.
  auto readCode = [&](std::uint32_t& code) {
    if (bitCount < codeSize) {
      if (end - next < 8) {
        data.next = next;
        data.gather();
        next = data.next;
        end = data.end;
      }
      if (end - next >= 8) {
        bits |= load64(next) << bitCount;
        next += (63 - bitCount) >> 3;
        bitCount |= 56;
      } else {
        while (bitCount <= 56 && next < end) {
          bits |= static_cast<std::uint64_t>(*next++) << bitCount;
          bitCount += 8;
        }
        if (bitCount < codeSize) return false;
      }
    }
    code = static_cast<std::uint32_t>(bits) & mask;
    bits >>= codeSize;
    bitCount -= codeSize;
    return true;
  };
  auto invalid = [&] {
    raster.restoreAhead(x);
    raster.x = x;
    return ImageEnd::invalid;
  };
  // After the raster has drawn something itself.
  auto reload = [&] {
    x = raster.x;
    rowOffset = raster.rowOffset();
    fastLimit = raster.fastLimit;
    prevSource = kNoSource;
  };

  // An image's first code is taken as if a clear code came before it.
  bool afterClear = true;
  for (;;) {
    std::uint32_t code;
    if (!readCode(code)) return invalid();  // the data ended before the last pixel

    if (afterClear) {
      if (code == clearCode) continue;
      if (code >= clearCode) return invalid();  // the end code, or a code with no entry yet
      afterClear = false;
      prev = code;
      const std::uint8_t pixel = static_cast<std::uint8_t>(code);
      if (x < fastLimit) {
        prevSource = static_cast<std::uint32_t>(rowOffset + x);
        prevStart = prevSource;
        fb[prevSource] = pixel;
        if (++x == rowEnd) {
          raster.x = x;
          raster.advanceRow();
          if (raster.done) break;
          reload();
        }
      } else {
        raster.x = x;
        raster.emit(&pixel, 1);
        if (raster.done) break;
        reload();
      }
      continue;
    }

    std::uint32_t length;
    std::uint32_t source;
    std::uint8_t suffix;
    const LzwTable::Entry p = t.entry[prev];
    if (code < nextFree) {
      const LzwTable::Entry e = t.entry[code];
      length = e.length;
      if (length == 0) {
        if (code == clearCode) {
          codeSize = minimumCodeSize + 1;
          mask = (1u << codeSize) - 1;
          nextFree = firstFree;
          afterClear = true;
          continue;
        }
        return invalid();  // the end code before the last pixel
      }
      suffix = e.first;
      source = e.source;
    } else if (code == nextFree) {
      // Not in the table yet: the previous string and its own first colour.
      length = p.length + 1u;
      suffix = p.first;
      source = inside ? prevStart : prevSource;
    } else {
      return invalid();
    }

    const bool inRow = x + static_cast<int>(length) <= fastLimit;
    // Whether a long string stands in one row at `source`.
    const auto oneRow = [&] {
      if constexpr (inside) return static_cast<int>(source % kScreenWidth + length) <= rowEnd;
      return source != kNoSource;
    };
    // The new entry: the previous string and the first colour of this one.
    // It stands in the Framebuffer when both strings are drawn into this
    // row, and in an inside image in any case, in one row or across rows.
    // With the table full no entry is made until the next clear code.
    if (nextFree < kTableSize) {
      t.link[nextFree] = prev | static_cast<std::uint32_t>(suffix) << 16;
      t.entry[nextFree] = {inside ? prevStart : inRow ? prevSource : kNoSource,
                           static_cast<std::uint16_t>(p.length + 1u), p.first, 0};
      if (p.length < 8) {
        t.shortString[nextFree] = t.shortString[prev] | static_cast<std::uint64_t>(suffix) << (8 * p.length);
      }
      ++nextFree;
      if (nextFree > mask && codeSize < kMaxCodeSize) {
        ++codeSize;
        mask = mask * 2 + 1;
      }
    }
    prev = code;

    if (length <= 8 && x + 8 <= fastLimit) {
      // The string from the table, straight into the visible part of this
      // row; the bytes after it are overwritten later.
      store64(fb + rowOffset + x, t.shortString[code]);
      prevSource = static_cast<std::uint32_t>(rowOffset + x);
      prevStart = prevSource;
      x += static_cast<int>(length);
      if (x == rowEnd) {
        raster.x = x;
        raster.advanceRow();
        if (raster.done) break;
        reload();
      }
    } else if (inRow && (!inside || (length > 8 && x + static_cast<int>(length) + 16 <= fastLimit && oneRow()))) {
      // Straight into the visible part of this row. The 16-byte writes may
      // run past the string, never past the row's visible part.
      std::uint8_t* out = fb + rowOffset + x;
      if (length > 8 && x + static_cast<int>(length) + 16 <= fastLimit && oneRow()) {
        const std::uint8_t* from = source >= kRootSource ? kRootColours.data() + (source - kRootSource) : fb + source;
        // The source ends before `out` (or, for a string not yet in the
        // table, right at it), so 16-byte steps copy it correctly; reading
        // past its end stays inside the Framebuffer (sources lie below
        // 64000) and only feeds the bytes after the string.
        copy16(out, from);
        for (std::uint32_t k = 16; k < length; k += 16) copy16(out + k, from + k);
        out[length - 1] = static_cast<std::uint8_t>(t.link[code] >> 16);
      } else {
        std::uint32_t c = code;
        for (std::uint32_t k = length; k-- > 0;) {
          const std::uint32_t e = t.link[c];
          out[k] = static_cast<std::uint8_t>(e >> 16);
          c = e & 0xFFFF;
        }
      }
      prevSource = static_cast<std::uint32_t>(rowOffset + x);
      prevStart = prevSource;
      x += static_cast<int>(length);
      if (x == rowEnd) {
        raster.x = x;
        raster.advanceRow();
        if (raster.done) break;
        reload();
      }
    } else if constexpr (inside) {
      // From the string's earlier place, a row piece at a time: all but its
      // last colour, which comes from the table. The earlier place ends at
      // or before the first pixel written here (right at it for a string
      // not yet in the table), so no piece overlaps the one it is copied to.
      const int start = rowOffset + x;
      const int startRow = rowOffset;
      std::uint32_t from = source;
      int fromColumn = static_cast<int>(from % kScreenWidth);
      for (std::uint32_t remaining = length - 1; remaining > 0;) {
        const std::uint32_t n = std::min({remaining, static_cast<std::uint32_t>(rowEnd - x),
                                          static_cast<std::uint32_t>(rowEnd - fromColumn)});
        std::memcpy(fb + rowOffset + x, fb + from, n);
        remaining -= n;
        x += static_cast<int>(n);
        from += n;
        fromColumn += static_cast<int>(n);
        if (fromColumn == rowEnd) {
          from += static_cast<std::uint32_t>(rowSkip);
          fromColumn = raster.left;
        }
        if (x == rowEnd) {
          raster.x = x;
          raster.advanceRow();
          if (raster.done) break;
          x = raster.x;
          rowOffset = raster.rowOffset();
          fastLimit = raster.fastLimit;
        }
      }
      if (raster.done) break;
      fb[rowOffset + x] = static_cast<std::uint8_t>(t.link[code] >> 16);
      prevStart = static_cast<std::uint32_t>(start);
      prevSource = rowOffset == startRow ? prevStart : kNoSource;
      if (++x == rowEnd) {
        raster.x = x;
        raster.advanceRow();
        if (raster.done) break;
        reload();
      }
    } else {
      // Through the output stack, which the raster draws row by row.
      std::uint32_t c = code;
      for (std::uint32_t k = length; k-- > 0;) {
        const std::uint32_t e = t.link[c];
        t.stack[k] = static_cast<std::uint8_t>(e >> 16);
        c = e & 0xFFFF;
      }
      raster.x = x;
      raster.emit(t.stack, static_cast<int>(length));
      if (raster.done) break;
      reload();
    }
  }
  // The last pixel has arrived; whatever data follows is not drawn.
  data.next = next;
  data.skipRest();
  return ImageEnd::complete;
}

// ---------------------------------------------------------------------------

struct ColourTable {
  std::array<std::uint8_t, 3 * 256> bytes{};
  std::size_t size = 0;
  bool present = false;

  void read(GifInput& input, std::uint8_t flags) {
    size = 3 * (std::size_t{2} << (flags & 7));
    input.read(bytes.data(), size);
    present = true;
  }
};

class Decoder {
 public:
  Decoder(Program& program, GifInput& input) : program_(program), pc_(program.pc), input_(input) {}

  // Whether an image reached the screen (the mode switch and background
  // fill happen with the first one).
  bool drewImage() const { return screenSetUp_; }

  GifResult run() {
    std::uint8_t signature[6];
    input_.read(signature, 6);
    if (std::memcmp(signature, "GIF", 3) != 0) {
      pc_.printText("Not a GIF file.", true);
      return GifResult::notGif;
    }
    const std::uint32_t width = input_.word();
    const std::uint32_t height = input_.word();
    if (width > kLargestWord || height > kLargestWord) return GifResult::invalidData;
    const std::uint8_t flags = input_.byte();
    program_.state.gifWidth = static_cast<int>(width);
    program_.state.gifHeight = static_cast<int>(height);
    background_ = input_.byte();
    input_.byte();  // pixel aspect ratio
    if (flags & 128) colours_.read(input_, flags);

    for (;;) {
      if (input_.pastEnd()) return GifResult::complete;
      const std::uint8_t introducer = input_.byte();
      switch (introducer) {
        case 0:
          break;
        case 59:
          return GifResult::complete;
        case 33:
          input_.byte();  // the label: every kind of extension is skipped
          input_.skipSubBlocks();
          break;
        case 44:
          if (!decodeImage()) return GifResult::invalidData;
          break;
        default:
          pc_.printText("Unknown GIF extension type.", true);
          return GifResult::unknownBlock;
      }
    }
  }

 private:
  bool decodeImage() {
    const std::uint32_t left = input_.word();
    bool truncated = input_.pastEnd();
    const std::uint32_t top = input_.word();
    truncated |= input_.pastEnd();
    const std::uint32_t width = input_.word();
    truncated |= input_.pastEnd();
    const std::uint32_t height = input_.word();
    truncated |= input_.pastEnd();
    const std::uint8_t flags = input_.byte();
    truncated |= input_.pastEnd();
    if (flags & 128) {
      colours_.read(input_, flags);
      truncated |= input_.pastEnd();
    }
    const std::uint32_t minimumCodeSize = input_.byte();
    truncated |= input_.pastEnd();
    if (truncated || left > kLargestWord || top > kLargestWord || width > kLargestWord ||
        height > kLargestWord || minimumCodeSize > kMaxMinimumCodeSize) {
      return false;
    }

    if (!screenSetUp_) pc_.setGraphicsMode();
    if (colours_.present) {
      pc_.dacSetIndex(0);
      pc_.dacWriteColours(colours_.bytes.data(), colours_.size);
    }
    if (!screenSetUp_) {
      pc_.fillRect(0, 0, kScreenWidth - 1, kScreenHeight - 1, background_);
      screenSetUp_ = true;
    }

    Raster raster{};
    raster.framebuffer = pc_.framebuffer.data();
    raster.left = static_cast<int>(left);
    raster.top = static_cast<int>(top);
    raster.rowEnd = static_cast<int>(left + width);
    raster.bottom = static_cast<int>(top + height);
    raster.interlaced = (flags & 64) != 0;
    raster.x = raster.left;
    raster.y = raster.top;
    raster.rowsLeft = static_cast<long>(height);
    raster.done = width == 0 || height == 0;
    if (!raster.done) raster.startRow();

    ImageData data(input_);
    const bool inside = !raster.interlaced && raster.rowEnd <= kScreenWidth && raster.bottom <= kScreenHeight;
    const ImageEnd end = inside ? decodeImageData<true>(table_, data, raster, minimumCodeSize)
                                : decodeImageData<false>(table_, data, raster, minimumCodeSize);
    return end == ImageEnd::complete;
  }

  Program& program_;
  Pc& pc_;
  GifInput& input_;
  ColourTable colours_;
  std::uint8_t background_ = 0;
  bool screenSetUp_ = false;
  // Not cleared: only entries below the next free code are ever read.
  LzwTable table_;
};

}  // namespace

// All of the decoder's state lives on the stack for the one call: no heap
// traffic per file, which for small files would cost more than decoding.
GifResult decodeGif(Program& program, std::string_view path, DosFile& gif, bool* drewImage) {
  gif.openRead(path);
  GifInput input(gif);
  Decoder decoder(program, input);
  const GifResult result = decoder.run();
  if (drewImage) *drewImage = decoder.drewImage();
  return result;
}

}  // namespace amble
