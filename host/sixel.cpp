#include "host/sixel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace amble {

namespace {

void appendNumber(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out += digits[--length];
}

// `count` copies of the sixel `ch`, as a repeat when that is shorter.
void appendRun(std::string& out, char ch, int count) {
  if (count > 3) {
    out += '!';
    appendNumber(out, count);
    out += ch;
  } else {
    out.append(static_cast<std::size_t>(count), ch);
  }
}

}  // namespace

int sixelPercent(std::uint8_t v) { return (v * 100 + 127) / 255; }

void encodeSixel(const Image& image, std::string& out) {
  const int width = image.width;
  const int height = image.height;
  // P2 = 1: pixels the image does not paint keep what was there (it paints
  // all of them). Raster attributes: 1:1 aspect, the size.
  out += "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);

  std::array<bool, 256> used{};
  for (std::uint8_t index : image.indices) used[index] = true;
  std::array<int, 256> reg{};
  int registers = 0;
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    reg[static_cast<std::size_t>(i)] = registers;
    const Rgb8 c = image.palette[static_cast<std::size_t>(i)];
    out += '#';
    appendNumber(out, registers++);
    out += ";2;";
    appendNumber(out, sixelPercent(c.r));
    out += ';';
    appendNumber(out, sixelPercent(c.g));
    out += ';';
    appendNumber(out, sixelPercent(c.b));
  }

  // The six bits of each colour in each column of the band being encoded,
  // and the columns each colour spans there. Only the spans are cleared
  // between bands.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(256) * static_cast<std::size_t>(width), 0);
  std::array<int, 256> first{};
  std::array<int, 256> last{};
  std::array<std::uint8_t, 256> inBand{};
  std::vector<int> colours;
  colours.reserve(256);

  for (int top = 0; top < height; top += 6) {
    const int rows = height - top < 6 ? height - top : 6;
    colours.clear();
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = image.indices.data() + static_cast<std::size_t>(top + r) * static_cast<std::size_t>(width);
      const auto bit = static_cast<std::uint8_t>(1u << r);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t c = row[x];
        if (!inBand[c]) {
          inBand[c] = 1;
          colours.push_back(c);
          first[c] = x;
          last[c] = x;
        } else {
          if (x < first[c]) first[c] = x;
          if (x > last[c]) last[c] = x;
        }
        bits[static_cast<std::size_t>(c) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] |= bit;
      }
    }
    if (top > 0) out += '-';
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const int c = colours[k];
      if (k > 0) out += '$';
      out += '#';
      appendNumber(out, reg[static_cast<std::size_t>(c)]);
      std::uint8_t* b = bits.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(width);
      if (first[static_cast<std::size_t>(c)] > 0) appendRun(out, '?', first[static_cast<std::size_t>(c)]);
      const int end = last[static_cast<std::size_t>(c)];
      int x = first[static_cast<std::size_t>(c)];
      while (x <= end) {
        const std::uint8_t v = b[x];
        int run = 1;
        while (x + run <= end && b[x + run] == v) ++run;
        appendRun(out, static_cast<char>('?' + v), run);
        x += run;
      }
      for (int i = first[static_cast<std::size_t>(c)]; i <= end; ++i) b[i] = 0;
      inBand[static_cast<std::size_t>(c)] = 0;
    }
  }
  out += "\x1b\\";
}

}  // namespace amble
