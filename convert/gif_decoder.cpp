// The GIF decoder: block structure, colour tables, and the LZW image data,
// decoded into a linear buffer of pixels in file order and copied onto the
// screen's rows in bulk.
//
// Malformed files are handled as follows (each case has a test):
//   - a code above the next free code, image data (or the file) ending before
//     the image's last pixel, an end-of-information code before it, a minimum
//     code size above 11, header or descriptor words of 32768 and above:
//     invalidData, returned at once, leaving what was drawn (every string
//     decoded before the fault);
//   - an image that does not begin with a clear code: its first code is taken
//     as if a clear code came before it;
//   - pixels after the image's last pixel: dropped; the rest of the image's
//     sub-blocks is skipped up to their terminator;
//   - a block introducer of unknown type: unknownBlock.
// Every table index is below the next free code, so prefix chains always
// lead down to a root, and every string stands in the buffer before the
// place it is copied to.
#include "convert/gif_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define AMBLE_GIF_WIDE_FILL 1
#endif

namespace amble {

namespace {

constexpr std::uint32_t kTableSize = 4096;
constexpr std::uint32_t kMaxCodeSize = 12;
constexpr std::uint32_t kMaxMinimumCodeSize = 11;
constexpr std::size_t kDataWindow = 16 * 1024;
constexpr std::uint32_t kLargestWord = 32767;
constexpr std::uint8_t kGraphicControl = 0xF9;  // the extension label
constexpr std::size_t kVisibleBytes = static_cast<std::size_t>(kGifScreenWidth) * kGifScreenHeight;

// ---------------------------------------------------------------------------
// The screen as the mode switch and the background fill leave it: the
// visible part in the background index, the unseen rest 0. The 64 KiB of
// stores are the largest fixed cost of a small file; where the processor
// has 64-byte stores they take about two thirds of the time of memset's
// (measured on AMD Zen 5), so they are used when it has them.
#ifdef AMBLE_GIF_WIDE_FILL
[[gnu::target("avx512f")]] void clearScreenWide(std::uint8_t* screen, std::uint8_t background) {
  const __m512i fill = _mm512_set1_epi32(static_cast<int>(background * 0x01010101u));
  for (std::size_t i = 0; i < kVisibleBytes; i += 64) _mm512_storeu_si512(screen + i, fill);
  const __m512i zero = _mm512_setzero_si512();
  for (std::size_t i = kVisibleBytes; i < kGifScreenBytes; i += 64) _mm512_storeu_si512(screen + i, zero);
}
#endif

void clearScreen(std::uint8_t* screen, std::uint8_t background) {
  static_assert(kVisibleBytes % 64 == 0 && kGifScreenBytes % 64 == 0);
#ifdef AMBLE_GIF_WIDE_FILL
  static const bool wide = __builtin_cpu_supports("avx512f");
  if (wide) {
    clearScreenWide(screen, background);
    return;
  }
#endif
  std::memset(screen, background, kVisibleBytes);
  std::memset(screen + kVisibleBytes, 0, kGifScreenBytes - kVisibleBytes);
}

// ---------------------------------------------------------------------------
// The file's bytes. Each read keeps the raw-read rule: bytes beyond the end
// read as 0 and set the end condition, which a complete read clears.
class GifInput {
 public:
  explicit GifInput(std::span<const std::uint8_t> file) : data_(file.data()), size_(file.size()) {}

  bool pastEnd() const { return pastEnd_; }

  std::uint8_t byte() {
    if (pos_ == size_) {
      pastEnd_ = true;
      return 0;
    }
    pastEnd_ = false;
    return data_[pos_++];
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
    const std::size_t n = std::min(count, size_ - pos_);
    if (n > 0) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    pastEnd_ = n < count;
    return n;
  }

  void skip(std::size_t count) {
    const std::size_t n = std::min(count, size_ - pos_);
    pos_ += n;
    pastEnd_ = n < count;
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
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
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

// ---------------------------------------------------------------------------
// The drawing position of one image: rows in order, or in the four passes of
// an interlaced image. Every index into the screen is checked against the
// 320 x 200 visible part, and nothing is drawn once the last row is complete.
struct Raster {
  std::uint8_t* screen;
  int left, top, rowEnd, bottom;
  bool interlaced;
  int x, y;
  int pass = 0, step = 8;
  long rowsLeft;
  bool done = false;

  void nextRow() {
    x = left;
    if (--rowsLeft <= 0) {
      done = true;
      return;
    }
    if (!interlaced) {
      ++y;
      return;
    }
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

  // Draws pixels in file order across row ends, dropping what falls outside
  // the screen and whatever comes after the image's last pixel.
  void emit(const std::uint8_t* pixels, std::size_t count) {
    while (count > 0 && !done) {
      const std::size_t n = std::min(count, static_cast<std::size_t>(rowEnd - x));
      if (y < kGifScreenHeight && x < kGifScreenWidth) {
        const std::size_t visible = std::min(n, static_cast<std::size_t>(kGifScreenWidth - x));
        std::memcpy(screen + static_cast<std::size_t>(y) * kGifScreenWidth + static_cast<std::size_t>(x), pixels,
                    visible);
      }
      x += static_cast<int>(n);
      pixels += n;
      count -= n;
      if (x == rowEnd) nextRow();
    }
  }
};

// ---------------------------------------------------------------------------
// The LZW strings. Pixels are decoded in file order into one linear buffer:
// its first kRootArea bytes hold every colour once (the strings of the root
// codes), the image's pixels follow. A table entry remembers where its
// string already stands in the buffer (the previous string and the first
// colour after it) and its length, so each string is one copy in 16-byte
// steps, whatever its length, and a new entry is one 4-byte store.
//
// An image of up to kLinearPixels pixels is decoded whole before it is
// drawn. A larger one is drawn each time the buffer fills, and the entries
// whose strings were in it are then marked stale: their strings are built
// from the prefix chain instead.

constexpr std::uint32_t kRootArea = 256 + 16;  // a root's 16-byte read stays inside
constexpr std::uint32_t kLinearPixels = 65000;  // starts fit 16 bits: kRootArea + 65000 < 65536
constexpr std::uint32_t kMaxString = kTableSize;
constexpr std::size_t kOutputSize = kRootArea + kLinearPixels + kMaxString + 16;
constexpr std::uint32_t kStale = 0x80000000;
constexpr std::uint32_t kLengthMask = 0x7FFF;
// The length the clear and end codes' entries give: above any string's, so
// that the test for a string longer than one 16-byte step also finds them.
constexpr std::uint32_t kNoString = kLengthMask;

struct LzwTable {
  // start | length << 16 (| kStale); length kNoString marks the clear and
  // end codes. The spare last slot takes the entries of a full table.
  std::uint32_t entry[kTableSize + 1];
  // prefix code | last colour << 16; kept for large images only.
  std::uint32_t link[kTableSize + 1];
  alignas(16) std::uint8_t out[kOutputSize];
};

struct RootEntries {
  std::uint32_t entry[256];
  std::uint32_t link[256];
};

constexpr RootEntries makeRootEntries() {
  RootEntries r{};
  for (std::uint32_t colour = 0; colour < 256; ++colour) {
    r.entry[colour] = colour | 1u << 16;
    r.link[colour] = colour << 16;
  }
  return r;
}

constexpr RootEntries kRootEntries = makeRootEntries();

// The root codes (a code below the clear code stands for its low 8 bits)
// and the clear and end codes.
void resetRoots(LzwTable& t, std::uint32_t clearCode, bool links) {
  for (std::uint32_t root = 0; root < clearCode; root += 256) {
    const std::uint32_t n = std::min(clearCode - root, 256u);
    std::memcpy(t.entry + root, kRootEntries.entry, n * sizeof(std::uint32_t));
    if (links) std::memcpy(t.link + root, kRootEntries.link, n * sizeof(std::uint32_t));
  }
  t.entry[clearCode] = kNoString << 16;
  t.entry[clearCode + 1] = kNoString << 16;
}

inline void copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, 16);
  std::memcpy(to, chunk, 16);
}

// Copies a string from its earlier place. The earlier place ends at or
// before `to` (one past it only for a string not yet in the table, whose
// last colour the caller writes), and a string longer than 16 colours lies
// at least 16 bytes before `to`: so 16-byte steps copy it correctly. (Right
// after a large image's buffer was drawn, the previous string lies wholly
// beyond what is written here.) The bytes written after the string are
// overwritten by later strings.
inline void copyString(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length) {
  copy16(to, from);
  for (std::uint32_t k = 16; k < length; k += 16) copy16(to + k, from + k);
}

// Builds a string from its prefix chain, last colour first.
inline void walkString(const LzwTable& t, std::uint8_t* to, std::uint32_t code, std::uint32_t length) {
  for (std::uint32_t k = length; k-- > 0;) {
    const std::uint32_t e = t.link[code];
    to[k] = static_cast<std::uint8_t>(e >> 16);
    code = e & 0xFFFF;
  }
}

enum class ImageEnd { complete, invalid };

// The code stream of one image, least significant bit first, across
// sub-blocks: plain values, which the decoding loops keep in registers.
struct BitStream {
  std::uint64_t bits;
  std::uint32_t count;  // of the bits held
  const std::uint8_t* next;
  const std::uint8_t* end;
};

// Tops the bits up to at least 56 from the window's next 8 bytes, which must
// be there. Bytes already held are loaded again and change nothing.
inline void topUp(BitStream& s) {
  s.bits |= load64(s.next) << s.count;
  s.next += (63 - s.count) >> 3;
  s.count |= 56;
}

// The same near the window's end: more data is gathered first, and at the
// end of the data the bits are topped up as far as it goes.
BitStream topUpAtEnd(BitStream s, ImageData& data) {
  data.next = s.next;
  data.gather();
  s.next = data.next;
  s.end = data.end;
  const auto left = static_cast<std::uint32_t>(s.end - s.next);
  if (left >= 8) {
    topUp(s);
    return s;
  }
  // The 8 zero bytes after the data make the load safe and add nothing.
  s.bits |= load64(s.next) << s.count;
  const std::uint32_t taken = std::min(left, (63 - s.count) >> 3);
  s.next += taken;
  s.count += 8 * taken;
  return s;
}

// Reads one code of `codeSize` bits; false when the data ends first.
[[gnu::always_inline]] inline bool readCode(BitStream& s, ImageData& data, std::uint32_t codeSize, std::uint32_t mask,
                                            std::uint32_t& code) {
  if (s.count < codeSize) {
    if (s.end - s.next >= 8) [[likely]] {
      topUp(s);
    } else if ((s = topUpAtEnd(s, data)).count < codeSize) {
      return false;
    }
  }
  code = static_cast<std::uint32_t>(s.bits) & mask;
  s.bits >>= codeSize;
  s.count -= codeSize;
  return true;
}

// Where the decoded pixels stand: the next string goes to out + o; at limit
// the image is complete or (for a large image) the buffer is drawn.
struct Output {
  std::uint32_t o;
  std::uint32_t limit;
  std::uint64_t drawn;   // pixels drawn before the buffer's
  std::uint64_t pixels;  // of the whole image
  std::uint32_t stale;   // kStale for the entry made next, when the buffer was just drawn

  void setLimit() {
    limit = kRootArea + static_cast<std::uint32_t>(std::min<std::uint64_t>(pixels - drawn, kLinearPixels));
  }
};

// At the limit: true when the last pixel has arrived (whatever follows it is
// not drawn). Otherwise the image is large and its buffer is full: it is
// drawn, and the entries whose strings were in it go stale.
template <bool large>
[[gnu::always_inline]] inline bool reachedLimit(Output& b, LzwTable& t, Raster& raster, std::uint32_t firstFree,
                                                std::uint32_t nextFree) {
  const std::uint64_t decoded = b.drawn + (b.o - kRootArea);
  if (decoded >= b.pixels) {
    b.o = kRootArea + static_cast<std::uint32_t>(b.pixels - b.drawn);
    return true;
  }
  if constexpr (large) {
    raster.emit(t.out + kRootArea, b.o - kRootArea);
    b.drawn = decoded;
    b.o = kRootArea;
    for (std::uint32_t c = firstFree; c < nextFree; ++c) t.entry[c] |= kStale;
    b.stale = kStale;
    b.setLimit();
  }
  return false;
}

// A table code's string into the buffer at `to`; false for the clear and
// end codes, which have none. A string of up to 16 colours (nearly all of
// them in most images) is one 16-byte copy and one test. The first copy is
// harmless for the codes without a string: their entries point at the root
// area, and what it writes lies past the output, where the next string goes.
template <bool large>
[[gnu::always_inline]] inline bool putString(LzwTable& t, std::uint8_t* to, std::uint32_t code,
                                             std::uint32_t& length) {
  const std::uint32_t e = t.entry[code];
  // The stale mark is only ever set on a large image's entries.
  length = large ? (e >> 16) & kLengthMask : e >> 16;
  if (large && (e & kStale)) {  // never the clear and end codes' entries
    walkString(t, to, code, length);
    return true;
  }
  const std::uint8_t* const from = t.out + (e & 0xFFFF);
  copy16(to, from);
  if (length > 16) [[unlikely]] {
    if (length == kNoString) return false;
    for (std::uint32_t k = 16; k < length; k += 16) copy16(to + k, from + k);
  }
  return true;
}

enum class Run { clear, complete, invalid, going };

// With the table full (in a stream that goes on without clearing it): codes
// of 12 bits and no new entries, up to the next clear code. While the
// window has 8 bytes left, one top-up gives the bits of 4 codes, written out
// one after another: as a loop of 4 (or one code a top-up) its speed
// changed by up to 1.3 x with where the linker placed the code, written out
// it stays within a few per cent wherever it lands.
template <bool large>
Run decodeFullTable(LzwTable& t, BitStream& s, ImageData& data, Raster& raster, Output& b, std::uint32_t clearCode) {
  const auto one = [&](std::uint32_t code) {
    std::uint32_t length;
    if (!putString<large>(t, t.out + b.o, code, length)) return code == clearCode ? Run::clear : Run::invalid;
    b.o += length;
    if (b.o >= b.limit && reachedLimit<large>(b, t, raster, clearCode + 2, kTableSize)) return Run::complete;
    return Run::going;
  };
  for (;;) {
    if (s.end - s.next >= 8) [[likely]] {
      topUp(s);
      std::uint64_t bits = s.bits;
      s.bits >>= 4 * kMaxCodeSize;
      s.count -= 4 * kMaxCodeSize;
      // Gives back the bits of the codes after the k-th, not taken.
      const auto stop = [&](std::uint32_t k, Run r) {
        const std::uint32_t left = (3 - k) * kMaxCodeSize;
        s.bits = s.bits << left | ((bits >> (k + 1) * kMaxCodeSize) & ((std::uint64_t{1} << left) - 1));
        s.count += left;
        return r;
      };
      Run r = one(static_cast<std::uint32_t>(bits) & (kTableSize - 1));
      if (r != Run::going) [[unlikely]] return stop(0, r);
      r = one(static_cast<std::uint32_t>(bits >> kMaxCodeSize) & (kTableSize - 1));
      if (r != Run::going) [[unlikely]] return stop(1, r);
      r = one(static_cast<std::uint32_t>(bits >> 2 * kMaxCodeSize) & (kTableSize - 1));
      if (r != Run::going) [[unlikely]] return stop(2, r);
      r = one(static_cast<std::uint32_t>(bits >> 3 * kMaxCodeSize) & (kTableSize - 1));
      if (r != Run::going) [[unlikely]] return stop(3, r);
      continue;
    }
    std::uint32_t code;
    if (!readCode(s, data, kMaxCodeSize, kTableSize - 1, code)) return Run::invalid;
    const Run r = one(code);
    if (r != Run::going) return r;
  }
}

// Decodes one image's codes into the buffer and draws them; `large` for an
// image of more than kLinearPixels pixels. Every value the loop changes is
// a local (or a member of a local that the compiler splits into locals), so
// that the byte stores of the strings, which may alias anything, do not send
// them through memory. The code after a clear code (or the image's first)
// is taken apart from the loop: it must be a root, and makes no entry. In
// the loop there is always a previous string, every code makes an entry,
// and the table has room for it (a full table goes to decodeFullTable), so
// the loop carries no flag and no test for either.
template <bool large>
ImageEnd decodeCodes(LzwTable& t, ImageData& data, Raster& raster, std::uint32_t minimumCodeSize,
                     std::uint64_t pixels) {
  const std::uint32_t clearCode = 1u << minimumCodeSize;
  resetRoots(t, clearCode, large);
  BitStream s{0, 0, data.next, data.end};
  Output b{kRootArea, 0, 0, pixels, 0};
  b.setLimit();
  Run run = Run::invalid;
  for (;;) {
    // After a clear code; an image's first code is taken as if one came
    // before it.
    std::uint32_t codeSize = minimumCodeSize + 1;
    std::uint32_t mask = (1u << codeSize) - 1;
    std::uint32_t nextFree = clearCode + 2;
    std::uint32_t prev;
    if (!readCode(s, data, codeSize, mask, prev)) break;  // the data ended before the last pixel
    if (prev == clearCode) continue;
    if (prev > clearCode) break;  // the end code before the last pixel, or a table code right after a clear
    // A root: its colour is its low 8 bits.
    t.out[b.o] = static_cast<std::uint8_t>(prev);
    std::uint32_t prevStart = b.o, prevLength = 1;
    b.stale = 0;
    ++b.o;
    if (b.o >= b.limit && reachedLimit<large>(b, t, raster, clearCode + 2, nextFree)) {
      run = Run::complete;
      break;
    }
    bool cleared = false;
    for (;;) {
      std::uint32_t code, length;
      if (!readCode(s, data, codeSize, mask, code)) break;
      std::uint8_t* const to = t.out + b.o;
      if (code < nextFree) [[likely]] {
        if (!putString<large>(t, to, code, length)) {
          cleared = code == clearCode;  // else the end code before the last pixel
          break;
        }
      } else if (code == nextFree) {
        // Not in the table yet: the previous string and its own first
        // colour. The previous string still stands where it was decoded,
        // also when a large image's buffer has just been drawn.
        length = prevLength + 1;
        copyString(to, t.out + prevStart, prevLength);
        to[prevLength] = to[0];
      } else {
        break;  // a code above the next free one
      }
      // The new entry: the previous string and the first colour of this one.
      t.entry[nextFree] = prevStart | (prevLength + 1) << 16 | b.stale;
      if constexpr (large) t.link[nextFree] = prev | static_cast<std::uint32_t>(to[0]) << 16;
      ++nextFree;
      if (nextFree > mask && codeSize < kMaxCodeSize) [[unlikely]] {
        ++codeSize;
        mask = mask * 2 + 1;
      }
      prev = code;
      prevStart = b.o;
      prevLength = length;
      b.stale = 0;
      b.o += length;
      if (b.o >= b.limit && reachedLimit<large>(b, t, raster, clearCode + 2, nextFree)) {
        run = Run::complete;
        break;
      }
      if (nextFree == kTableSize) [[unlikely]] {
        run = decodeFullTable<large>(t, s, data, raster, b, clearCode);
        cleared = run == Run::clear;
        break;
      }
    }
    if (!cleared) break;
    run = Run::invalid;
  }
  data.next = s.next;
  // The pixels decoded before the end or the fault.
  raster.emit(t.out + kRootArea, b.o - kRootArea);
  if (run == Run::complete) data.skipRest();
  return run == Run::complete ? ImageEnd::complete : ImageEnd::invalid;
}

// ---------------------------------------------------------------------------

// The table read last; only its first `size` bytes are ever read.
struct ColourTable {
  std::array<std::uint8_t, 3 * 256> bytes;
  std::size_t size = 0;
  bool fresh = false;  // read since the last image took it

  void read(GifInput& input, std::uint8_t flags) {
    size = 3 * (std::size_t{2} << (flags & 7));
    input.read(bytes.data(), size);
    fresh = true;
  }
};

class Decoder {
 public:
  Decoder(GifInput& input, GifScreen screen, GifDecode& result) : input_(input), screen_(screen), result_(result) {
    for (std::uint32_t i = 0; i < kRootArea; ++i) table_.out[i] = static_cast<std::uint8_t>(i);
  }

  GifResult run() {
    std::uint8_t signature[6];
    input_.read(signature, 6);
    if (std::memcmp(signature, "GIF", 3) != 0) return GifResult::notGif;
    const std::uint32_t width = input_.word();
    const std::uint32_t height = input_.word();
    if (width > kLargestWord || height > kLargestWord) return GifResult::invalidData;
    const std::uint8_t flags = input_.byte();
    result_.sizeKnown = true;
    result_.width = static_cast<int>(width);
    result_.height = static_cast<int>(height);
    result_.background = input_.byte();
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
          // Every kind of extension is skipped; a graphic control extension
          // first tells the next image's transparent index.
          if (input_.byte() != kGraphicControl || readGraphicControl()) input_.skipSubBlocks();
          break;
        case 44:
          if (!decodeImage()) return GifResult::invalidData;
          break;
        default:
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
    setUpScreen();
    if (result_.transparent < 0) result_.transparent = pendingTransparent_;
    pendingTransparent_ = -1;

    Raster raster{};
    raster.screen = screen_.data();
    raster.left = static_cast<int>(left);
    raster.top = static_cast<int>(top);
    raster.rowEnd = static_cast<int>(left + width);
    raster.bottom = static_cast<int>(top + height);
    raster.interlaced = (flags & 64) != 0;
    raster.x = raster.left;
    raster.y = raster.top;
    raster.rowsLeft = static_cast<long>(height);

    ImageData data(input_);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels == 0) {  // an image without pixels
      data.skipRest();
      return true;
    }
    const ImageEnd end = pixels <= kLinearPixels ? decodeCodes<false>(table_, data, raster, minimumCodeSize, pixels)
                                                 : decodeCodes<true>(table_, data, raster, minimumCodeSize, pixels);
    return end == ImageEnd::complete;
  }

  // The graphic control extension's first sub-block: 4 bytes of flags,
  // delay and transparent index. It holds for the next image only. Whether
  // sub-blocks are left to skip (not after an empty first one, the end).
  bool readGraphicControl() {
    const std::uint8_t length = input_.byte();
    if (length == 0) return false;
    std::array<std::uint8_t, 255> block;  // read zero-fills what the file lacks
    input_.read(block.data(), length);
    pendingTransparent_ = -1;
    if (length >= 4 && !input_.pastEnd() && (block[0] & 1) != 0) pendingTransparent_ = block[3];
    return true;
  }

  // With the first image, the screen as the mode switch and the background
  // fill leave it; with every image, the colour table read since the last
  // one (if any) is loaded.
  void setUpScreen() {
    ++result_.imagesDrawn;
    if (!result_.drewImage) {
      clearScreen(screen_.data(), result_.background);
      result_.drewImage = true;
    }
    if (colours_.fresh) {
      GifColours& c = result_.colours;
      std::memcpy(c.bytes.data(), colours_.bytes.data(), colours_.size);
      c.lastEntries = static_cast<int>(colours_.size / 3);
      c.entries = std::max(c.entries, c.lastEntries);
      colours_.fresh = false;
    }
  }

  GifInput& input_;
  GifScreen screen_;
  GifDecode& result_;
  ColourTable colours_;
  int pendingTransparent_ = -1;  // the transparent index the next image gets, or -1
  // Not cleared: only entries below the next free code are ever read, and
  // only buffer bytes that a string was copied to.
  LzwTable table_;
};

}  // namespace

// All of the decoder's state lives on the stack for the one call: no heap
// traffic per file, which for small files would cost more than decoding.
GifDecode decodeGif(std::span<const std::uint8_t> file, GifScreen screen) {
  GifDecode result;
  GifInput input(file);
  Decoder decoder(input, screen, result);
  result.result = decoder.run();
  return result;
}

}  // namespace amble
