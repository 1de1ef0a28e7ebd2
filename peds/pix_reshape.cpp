/*
 * Changes a frame's size, pixels or origin inside a model, keeping header bytes, pixel chunk and
 * decoded fields in step. The start of the pixels is looked for as a byte 1, so a size that would
 * put one into the chunk's count or length is refused, and the nearest allowed size can be
 * searched for. Edits work on their own copy and finish their checks before the first write. The
 * byte helpers index without a bounds test, so the layout checks must come before them.
 */
#include "peds/pix_reshape.h"

#include <algorithm>
#include <cstdlib>

namespace amble {

namespace {

// Half a side has to fit one byte: 2 x 255.
constexpr int kFirstMax = 510;
constexpr int kLaterMax = 255;
constexpr int kOriginMax = 65535;

// Where the words the game reads lie in a frame's header: behind the
// pixelmap chunk's id and length, its type, row length, width, height,
// origin x and origin y, each 16 bits (big-endian) but the type.
struct HeaderLayout {
  std::size_t size;  // the header's bytes in the model
  // Index of the type byte. The five words start at `type` + 1, 3, 5, 7 and 9, so the last one
  // ends with the header: 24 + 11 = 35 and 4 + 11 = 15.
  std::size_t type;
};
// The first frame's header holds the file header chunk (positions 1-16) and
// the pixelmap chunk's id and length; a later one's starts behind its marker,
// the id's last byte, with the length.
constexpr HeaderLayout kFirstHeader{35, 24};
constexpr HeaderLayout kLaterHeader{15, 4};

constexpr std::uint8_t kPixelsId = 0x21;

// Looks at the four bytes one by one: 256 is 00 00 01 00 and holds a one.
bool holdsOne(std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (((word >> shift) & 0xFF) == 1) return true;
  }
  return false;
}

std::uint32_t word32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// High byte first: 300 becomes 01 2C. The caller makes sure that `at` + 1 lies inside.
void put16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The frame's header and pixel chunk are the game's: a header whole, and a
// lead that ends with the pixel chunk's id, length, unit count and a unit
// size of 1 (whose last byte is the pixel-data marker), the count being the
// frame's pixels.
bool laidOut(const PixModelFrame& f) {
  const HeaderLayout& h = f.isFirst() ? kFirstHeader : kLaterHeader;
  // The test on `lead` must pass before the pointer steps back 16 bytes from its end.
  if (f.header.size() != h.size || !f.nameWhole() || !f.pixelMarker || f.lead.size() < 16) return false;
  const std::uint8_t* chunk = f.lead.data() + f.lead.size() - 16;
  const std::uint32_t units = word32(chunk + 8);
  // The length also covers the count and unit-size words, 8 bytes: a 10 x 20 frame needs count 200
  // and length 208.
  return word32(chunk) == kPixelsId && word32(chunk + 12) == 1 && word32(chunk + 4) == units + 8 &&
         units == static_cast<std::uint32_t>(f.width) * static_cast<std::uint32_t>(f.height);
}

bool originFits(int x, int y) { return x >= 0 && x <= kOriginMax && y >= 0 && y <= kOriginMax; }

}  // namespace

// Expects sides that are not negative. 31 x 8 shows why both numbers are tested: 248 is F8, but
// 248 + 8 is 256, which holds a byte 1.
ShapeRefusal sizeRefusal(bool first, int width, int height) {
  if (first) {
    if (width > kFirstMax || height > kFirstMax) return ShapeRefusal::firstTooLarge;
    if (width % 2 != 0 || height % 2 != 0) return ShapeRefusal::firstOdd;
  } else if (width > kLaterMax || height > kLaterMax) {
    return ShapeRefusal::tooLarge;
  }
  const auto pixels = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  if (holdsOne(pixels) || holdsOne(pixels + 8)) return ShapeRefusal::markerInCount;
  return ShapeRefusal::none;
}

// Tries the sizes in range and prefers the smallest sum of both side changes, then the larger
// area, then the smaller width. For a later frame of 16 x 16, itself refused, 17 x 16 and 16 x 17
// give 272 (01 10) and are refused too; 15 x 16 and 16 x 15 tie at 240, and 15 x 16 wins because
// it is met first.
Size nearestSize(bool first, int width, int height) {
  const int most = first ? kFirstMax : kLaterMax;
  const int least = first ? 2 : 1;
  Size best{};
  int bestSteps = -1;
  long bestArea = -1;
  for (int w = least; w <= most; ++w) {
    for (int h = least; h <= most; ++h) {
      const int steps = std::abs(w - width) + std::abs(h - height);
      if (bestSteps >= 0 && steps > bestSteps) continue;
      const long area = static_cast<long>(w) * h;
      if (bestSteps >= 0 && steps == bestSteps && area <= bestArea) continue;
      // Tested last, for sizes that would otherwise win; it also drops the odd sides of a first
      // frame.
      if (sizeRefusal(first, w, h) != ShapeRefusal::none) continue;
      best = {w, h};
      bestSteps = steps;
      bestArea = area;
    }
  }
  return best;
}

std::string refusalWords(ShapeRefusal refusal) {
  switch (refusal) {
    case ShapeRefusal::none:
      return "";
    case ShapeRefusal::noSuchFrame:
      return "no such frame";
    case ShapeRefusal::notLaidOut:
      return "the frame is not laid out as the game's files are";
    case ShapeRefusal::firstOdd:
      return "the first frame's size is stored halved, so it is even";
    case ShapeRefusal::firstTooLarge:
      return "the first frame's size is stored halved, so it is at most 510 x 510";
    case ShapeRefusal::firstOrigin:
      return "the first frame's origin is half its size and cannot be set";
    case ShapeRefusal::tooLarge:
      return "a frame after the first is at most 255 x 255";
    case ShapeRefusal::markerInCount:
      return "its pixel count would put a byte 1 in the pixel chunk's length or count, where readers of the file "
             "look for the start of the pixels";
    case ShapeRefusal::originRange:
      return "an origin is 0 to 65535";
  }
  return "";
}

// Scales the origin with the side and rounds halves to the even number: from side 10 to side 5,
// origin 5 gives 2.5 and so 2, origin 7 gives 3.5 and so 4.
int keptOrigin(int origin, int oldSide, int newSide) {
  if (oldSide <= 0) return newSide / 2;
  const long long scaled = static_cast<long long>(origin) * newSide;
  long long q = scaled / oldSide;
  const long long twice = 2 * (scaled % oldSide);
  if (twice > oldSide || (twice == oldSide && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

ShapeEdit reshapeFrame(PixModel model, int number, int width, int height, std::vector<std::uint8_t> indices,
                       int originX, int originY) {
  ShapeEdit edit;
  if (number < 1 || static_cast<std::size_t>(number) > model.frames.size()) {
    edit.refusal = ShapeRefusal::noSuchFrame;
    return edit;
  }
  PixModelFrame& f = model.frames[static_cast<std::size_t>(number) - 1];
  const bool first = f.isFirst();
  // Negative sides must go first: converted to unsigned, here and in sizeRefusal, they would
  // become huge numbers.
  if (width < 0 || height < 0 ||
      indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    edit.refusal = ShapeRefusal::notLaidOut;
    return edit;
  }
  if (const ShapeRefusal size = sizeRefusal(first, width, height); size != ShapeRefusal::none) {
    edit.refusal = size;
    return edit;
  }
  if (!laidOut(f)) {
    edit.refusal = ShapeRefusal::notLaidOut;
    return edit;
  }
  if (first) {
    // The first frame's size is read back from these halves, so the caller's origin is ignored:
    // 400 x 300 stores 200 and 150.
    originX = width / 2;
    originY = height / 2;
  } else if (!originFits(originX, originY)) {
    edit.refusal = ShapeRefusal::originRange;
    return edit;
  }
  const HeaderLayout& h = first ? kFirstHeader : kLaterHeader;
  put16(f.header, h.type + 1, width);  // row length: one byte a pixel
  put16(f.header, h.type + 3, width);
  put16(f.header, h.type + 5, height);
  put16(f.header, h.type + 7, originX);
  put16(f.header, h.type + 9, originY);
  std::fill(f.nameField.begin(), f.nameField.end(), std::uint8_t{0});
  std::copy_n(f.name.begin(), std::min(f.name.size(), f.nameField.size()), f.nameField.begin());
  // Taken before `indices` is moved away. The chunk's id and unit size keep their bytes, and with
  // them the pixel-data marker.
  const auto pixels = static_cast<std::uint32_t>(indices.size());
  std::uint8_t* chunk = f.lead.data() + f.lead.size() - 16;
  put32(chunk + 4, pixels + 8);
  put32(chunk + 8, pixels);
  // The decoded fields must follow the bytes: laidOut compares width x height with the stored
  // count at the next reshape.
  f.width = width;
  f.height = height;
  f.originX = originX;
  f.originY = originY;
  f.image.width = width;
  f.image.height = height;
  f.image.indices = std::move(indices);
  f.pixelsInFile = f.image.indices.size();
  edit.model = std::move(model);
  return edit;
}

ShapeEdit moveOrigin(PixModel model, int number, int x, int y) {
  ShapeEdit edit;
  if (number < 1 || static_cast<std::size_t>(number) > model.frames.size()) {
    edit.refusal = ShapeRefusal::noSuchFrame;
    return edit;
  }
  PixModelFrame& f = model.frames[static_cast<std::size_t>(number) - 1];
  if (f.isFirst()) {
    edit.refusal = ShapeRefusal::firstOrigin;
    return edit;
  }
  if (!originFits(x, y)) {
    edit.refusal = ShapeRefusal::originRange;
    return edit;
  }
  // Only header words change here, so a whole header is enough; the name field and pixel chunk are
  // not checked.
  if (f.header.size() != kLaterHeader.size) {
    edit.refusal = ShapeRefusal::notLaidOut;
    return edit;
  }
  put16(f.header, kLaterHeader.type + 7, x);
  put16(f.header, kLaterHeader.type + 9, y);
  f.originX = x;
  f.originY = y;
  edit.model = std::move(model);
  return edit;
}

}  // namespace amble
