// GIF files for tests and benchmarks: written by giflib's encoder or by a
// small LZW writer of our own (for the code streams giflib never writes),
// and decoded by giflib as the reference. Header-only so that the tests, the
// benchmarks and the corpus maker can share it.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace amble::gif {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::vector<Rgb>;  // 2, 4, ..., 256 entries

struct Image {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::optional<Palette> local;
  Bytes pixels;  // width x height, rows top to bottom
};

// An extension block placed before image `beforeImage` (images.size() for
// after the last one).
struct Extension {
  std::size_t beforeImage = 0;
  int label = 0xFE;
  Bytes data;
};

struct Picture {
  int width = 0, height = 0;
  int background = 0;
  std::optional<Palette> global;
  std::vector<Image> images;
  std::vector<Extension> extensions;
};

// An image at (left, top) of the given size.
inline Image image(int left, int top, int width, int height, Bytes pixels, bool interlaced = false) {
  Image i;
  i.left = left;
  i.top = top;
  i.width = width;
  i.height = height;
  i.interlaced = interlaced;
  i.pixels = std::move(pixels);
  return i;
}

inline Palette greyPalette(int entries) {
  Palette p(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<std::uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    p[static_cast<std::size_t>(i)] = Rgb{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
  }
  return p;
}

// --- pixel patterns ---------------------------------------------------------

// A smooth picture with some texture, like a photo reduced to `colours`.
inline Bytes photoPixels(int width, int height, int colours, unsigned seed = 1) {
  Bytes px(static_cast<std::size_t>(width * height));
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 3);
      const int v = (x * 3 + y * 2 + ((x / 7 + y / 5) % 4) * 9) / 4 + noise;
      px[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(v % colours);
    }
  }
  return px;
}

inline Bytes noisePixels(int width, int height, int colours, unsigned seed = 7) {
  Bytes px(static_cast<std::size_t>(width * height));
  unsigned state = seed;
  for (auto& p : px) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>((state >> 20) % static_cast<unsigned>(colours));
  }
  return px;
}

inline Bytes flatPixels(int width, int height, int colour) {
  return Bytes(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(colour));
}

// Rows in the order they are stored in the file.
inline std::vector<int> fileRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  }
  return rows;
}

// --- giflib's encoder -------------------------------------------------------

namespace detail {
inline int writeToBytes(GifFileType* file, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(file->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct MapObject {
  explicit MapObject(const std::optional<Palette>& palette) {
    if (!palette) return;
    std::vector<GifColorType> colours;
    for (const Rgb& c : *palette) colours.push_back(GifColorType{c.r, c.g, c.b});
    map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (!map) throw std::runtime_error("GifMakeMapObject failed");
  }
  ~MapObject() { GifFreeMapObject(map); }
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;
  ColorMapObject* map = nullptr;
};
}  // namespace detail

// Writes the picture with EGifPutScreenDesc / EGifPutImageDesc / EGifPutLine.
inline Bytes writeWithGiflib(const Picture& picture) {
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, detail::writeToBytes, &error);
  if (!file) throw std::runtime_error("EGifOpen failed");
  auto check = [&](int result, const char* what) {
    if (result == GIF_ERROR) {
      EGifCloseFile(file, &error);
      throw std::runtime_error(what);
    }
  };
  EGifSetGifVersion(file, true);
  {
    detail::MapObject global(picture.global);
    check(EGifPutScreenDesc(file, picture.width, picture.height, 8, picture.background, global.map),
          "EGifPutScreenDesc");
  }
  auto extensionsBefore = [&](std::size_t index) {
    for (const Extension& e : picture.extensions) {
      if (e.beforeImage != index) continue;
      check(EGifPutExtension(file, e.label, static_cast<int>(e.data.size()), e.data.data()),
            "EGifPutExtension");
    }
  };
  for (std::size_t i = 0; i < picture.images.size(); ++i) {
    extensionsBefore(i);
    const Image& image = picture.images[i];
    detail::MapObject local(image.local);
    if (!local.map && file->Image.ColorMap) {
      // giflib drops the previous image's table here without freeing it.
      GifFreeMapObject(file->Image.ColorMap);
      file->Image.ColorMap = nullptr;
    }
    check(EGifPutImageDesc(file, image.left, image.top, image.width, image.height, image.interlaced,
                           local.map),
          "EGifPutImageDesc");
    for (int y : fileRowOrder(image.height, image.interlaced)) {
      Bytes row(image.pixels.begin() + y * image.width, image.pixels.begin() + (y + 1) * image.width);
      check(EGifPutLine(file, row.data(), image.width), "EGifPutLine");
    }
  }
  extensionsBefore(picture.images.size());
  if (EGifCloseFile(file, &error) == GIF_ERROR) throw std::runtime_error("EGifCloseFile failed");
  return out;
}

// --- our own LZW writer -----------------------------------------------------

// Packs codes least significant bit first and tracks the code size exactly as
// a decoder does, so hand-made code streams stay in step.
class CodeWriter {
 public:
  explicit CodeWriter(int minimumCodeSize) : m_(minimumCodeSize) { reset(); }

  int clearCode() const { return 1 << m_; }
  int endCode() const { return (1 << m_) + 1; }
  int nextFree() const { return nextFree_; }
  int codeSize() const { return size_; }

  // Writes a code; every code but the first after a clear makes an entry.
  void put(int code) {
    putBits(code, size_);
    if (code == clearCode()) {
      reset();
      return;
    }
    if (code == endCode()) return;
    if (!first_ && nextFree_ < 4096) {
      ++nextFree_;
      if (nextFree_ > (1 << size_) - 1 && size_ < 12) ++size_;
    }
    first_ = false;
  }
  void putBits(int value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (bitCount_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1 << bitCount_);
      bitCount_ = (bitCount_ + 1) & 7;
    }
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void reset() {
    nextFree_ = (1 << m_) + 2;
    size_ = m_ + 1;
    first_ = true;
  }
  int m_;
  int nextFree_ = 0, size_ = 0;
  bool first_ = true;
  Bytes bytes_;
  int bitCount_ = 0;
};

struct LzwOptions {
  bool clearFirst = true;
  bool deferClear = false;  // with the table full, go on without clearing
  // With deferClear: a clear code once this many codes went out with the
  // table full (0: none until the image ends).
  int clearAfterFull = 0;
  bool endCode = true;
};

// Compresses pixels the textbook way; with deferClear the table, once full,
// is used as it stands until the image ends.
inline Bytes lzwCompress(const Bytes& pixels, int m, LzwOptions options = {}) {
  CodeWriter w(m);
  const int clear = w.clearCode();
  std::vector<std::uint16_t> dict(4096 * 256, 0);  // (prefix, colour) -> code, 0 = none
  int nextFree = clear + 2;
  int fullCodes = 0;
  auto resetDict = [&] {
    std::fill(dict.begin(), dict.end(), 0);
    nextFree = clear + 2;
  };
  if (options.clearFirst) w.put(clear);
  if (!pixels.empty()) {
    int cur = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
      const int p = pixels[i];
      const std::uint16_t found = dict[static_cast<std::size_t>(cur) * 256 + static_cast<std::size_t>(p)];
      if (found) {
        cur = found;
        continue;
      }
      w.put(cur);
      if (nextFree < 4096) {
        dict[static_cast<std::size_t>(cur) * 256 + static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(nextFree++);
      } else if (!options.deferClear || (options.clearAfterFull > 0 && ++fullCodes == options.clearAfterFull)) {
        w.put(clear);
        resetDict();
        fullCodes = 0;
      }
      cur = p;
    }
    w.put(cur);
  }
  if (options.endCode) w.put(w.endCode());
  return w.bytes();
}

// Sub-blocks of at most `blockSize` bytes, and the zero that ends them.
inline Bytes subBlocks(const Bytes& data, std::size_t blockSize = 255) {
  Bytes out;
  for (std::size_t i = 0; i < data.size(); i += blockSize) {
    const std::size_t n = std::min(blockSize, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  return out;
}

inline void putWord(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline int tableBits(std::size_t entries) {
  int n = 0;
  while ((std::size_t{2} << n) < entries) ++n;
  return n;
}

inline void putTable(Bytes& out, const Palette& p) {
  const std::size_t entries = std::size_t{2} << tableBits(p.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const Rgb c = i < p.size() ? p[i] : Rgb{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
}

inline Bytes header(int width, int height, int background, const std::optional<Palette>& global) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  putWord(out, width);
  putWord(out, height);
  out.push_back(static_cast<std::uint8_t>(global ? 0x80 | 0x70 | tableBits(global->size()) : 0x70));
  out.push_back(static_cast<std::uint8_t>(background));
  out.push_back(0);
  if (global) putTable(out, *global);
  return out;
}

// An image block: descriptor, optional local table, code size, data.
inline Bytes imageBlock(const Image& image, int m, const Bytes& codes, std::size_t blockSize = 255) {
  Bytes out = {0x2C};
  putWord(out, image.left);
  putWord(out, image.top);
  putWord(out, image.width);
  putWord(out, image.height);
  int flags = image.interlaced ? 0x40 : 0;
  if (image.local) flags |= 0x80 | tableBits(image.local->size());
  out.push_back(static_cast<std::uint8_t>(flags));
  if (image.local) putTable(out, *image.local);
  out.push_back(static_cast<std::uint8_t>(m));
  const Bytes data = subBlocks(codes, blockSize);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The picture written by our own LZW writer (pixels in file row order as the
// image flags say).
inline Bytes writeOwn(const Picture& picture, int m, LzwOptions options = {}, std::size_t blockSize = 255) {
  Bytes out = header(picture.width, picture.height, picture.background, picture.global);
  for (const Image& image : picture.images) {
    Bytes stored;
    for (int y : fileRowOrder(image.height, image.interlaced)) {
      stored.insert(stored.end(), image.pixels.begin() + y * image.width,
                    image.pixels.begin() + (y + 1) * image.width);
    }
    const Bytes block = imageBlock(image, m, lzwCompress(stored, m, options), blockSize);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.push_back(0x3B);
  return out;
}

// The same file with every image's data cut into sub-blocks of `blockSize`
// bytes (the structure is walked; the codes are left as they are).
inline Bytes reblock(const Bytes& gif, std::size_t blockSize) {
  Bytes out(gif.begin(), gif.begin() + 13);
  std::size_t at = 13;
  if (gif[10] & 0x80) {
    const std::size_t n = 3 * (std::size_t{2} << (gif[10] & 7));
    out.insert(out.end(), gif.begin() + 13, gif.begin() + static_cast<long>(13 + n));
    at += n;
  }
  auto copySubBlocks = [&](Bytes* joined) {
    for (;;) {
      const std::size_t n = gif.at(at++);
      if (n == 0) break;
      if (joined) joined->insert(joined->end(), gif.begin() + static_cast<long>(at), gif.begin() + static_cast<long>(at + n));
      else out.insert(out.end(), gif.begin() + static_cast<long>(at - 1), gif.begin() + static_cast<long>(at + n));
      at += n;
    }
    if (!joined) out.push_back(0);
  };
  while (at < gif.size()) {
    const std::uint8_t introducer = gif[at++];
    out.push_back(introducer);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      out.push_back(gif.at(at++));
      copySubBlocks(nullptr);
    } else if (introducer == 0x2C) {
      const std::uint8_t flags = gif.at(at + 8);
      std::size_t n = 9 + 1;  // descriptor and code size
      if (flags & 0x80) n += 3 * (std::size_t{2} << (flags & 7));
      out.insert(out.end(), gif.begin() + static_cast<long>(at), gif.begin() + static_cast<long>(at + n));
      at += n;
      Bytes joined;
      copySubBlocks(&joined);
      const Bytes blocks = subBlocks(joined, blockSize);
      out.insert(out.end(), blocks.begin(), blocks.end());
    }
  }
  return out;
}

// --- giflib's decoder as the reference ----------------------------------------

struct Screen {
  int width = 0, height = 0;
  int images = 0;
  std::array<std::uint8_t, kFramebufferSize> framebuffer{};
  std::array<Rgb6, 256> dac{};
  int lastTableEntries = 0;  // of the colour table in force at the last image; 0 with none
};

namespace detail {
struct MemoryInput {
  const Bytes* bytes;
  std::size_t at = 0;
};
inline int readFromBytes(GifFileType* file, GifByteType* out, int length) {
  auto* in = static_cast<MemoryInput*>(file->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(length), in->bytes->size() - in->at);
  std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}
}  // namespace detail

// What the screen should show after decoding `gif` with giflib: the images
// drawn over the background index in the 320 x 200 mode, and the DAC loaded
// from the colour table in force at each image. Empty when giflib refuses it.
inline std::optional<Screen> referenceScreen(const Bytes& gif) {
  detail::MemoryInput in{&gif};
  int error = 0;
  GifFileType* file = DGifOpen(&in, detail::readFromBytes, &error);
  if (!file) return std::nullopt;
  if (DGifSlurp(file) == GIF_ERROR) {
    DGifCloseFile(file, &error);
    return std::nullopt;
  }
  auto screen = std::make_optional<Screen>();
  screen->width = file->SWidth;
  screen->height = file->SHeight;
  screen->images = file->ImageCount;
  screen->dac = defaultVgaPalette();
  std::fill(screen->framebuffer.begin(), screen->framebuffer.begin() + kScreenWidth * kScreenHeight,
            static_cast<std::uint8_t>(file->SBackGroundColor));
  const ColorMapObject* table = file->SColorMap;
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    if (image.ImageDesc.ColorMap) table = image.ImageDesc.ColorMap;
    if (table) {
      screen->lastTableEntries = table->ColorCount;
      for (int c = 0; c < table->ColorCount; ++c) {
        const GifColorType& colour = table->Colors[c];
        screen->dac[static_cast<std::size_t>(c)] = Rgb6{static_cast<std::uint8_t>(colour.Red / 4),
                                                         static_cast<std::uint8_t>(colour.Green / 4),
                                                         static_cast<std::uint8_t>(colour.Blue / 4)};
      }
    }
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x, sy = d.Top + y;
        if (sx < kScreenWidth && sy < kScreenHeight) {
          screen->framebuffer[static_cast<std::size_t>(sy * kScreenWidth + sx)] =
              image.RasterBits[y * d.Width + x];
        }
      }
    }
  }
  DGifCloseFile(file, &error);
  return screen;
}

}  // namespace amble::gif
