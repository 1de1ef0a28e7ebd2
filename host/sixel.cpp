#include "host/sixel.h"

#include <algorithm>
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
  out.reserve(out.size() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2 + 4096);
  // P2 = 1: pixels the image does not paint keep what was there (it paints
  // all of them). Raster attributes: 1:1 aspect, the size.
  out += "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);

  // A register for each colour the image uses. Entries that look alike in
  // the format's precision (percent) share one: a terminal could not tell
  // them apart. Each register is defined where it is first selected.
  std::array<long, 256> pixels{};
  for (std::uint8_t index : image.indices) ++pixels[index];
  std::array<int, 256> regOf{};
  std::vector<std::array<int, 3>> percents;
  std::vector<long> weight;
  for (int i = 0; i < 256; ++i) {
    if (pixels[static_cast<std::size_t>(i)] == 0) continue;
    const Rgb8 rgb = image.palette[static_cast<std::size_t>(i)];
    const std::array<int, 3> p{sixelPercent(rgb.r), sixelPercent(rgb.g), sixelPercent(rgb.b)};
    std::size_t r = 0;
    while (r < percents.size() && percents[r] != p) ++r;
    if (r == percents.size()) {
      percents.push_back(p);
      weight.push_back(0);
    }
    weight[r] += pixels[static_cast<std::size_t>(i)];
    regOf[static_cast<std::size_t>(i)] = static_cast<int>(r);
  }
  // The most used colours get the shortest numbers.
  std::vector<int> order(percents.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
  });
  std::vector<int> rank(order.size());
  std::vector<std::array<int, 3>> sortedPercents(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    rank[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    sortedPercents[k] = percents[static_cast<std::size_t>(order[k])];
  }
  for (int i = 0; i < 256; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (pixels[at] != 0) regOf[at] = rank[static_cast<std::size_t>(regOf[at])];
  }
  percents = sortedPercents;
  std::array<bool, 256> defined{};
  int current = -1;  // the register selected
  auto select = [&](int c) {
    if (c == current) return;
    out += '#';
    appendNumber(out, c);
    if (!defined[static_cast<std::size_t>(c)]) {
      const std::array<int, 3>& p = percents[static_cast<std::size_t>(c)];
      out += ";2;";
      appendNumber(out, p[0]);
      out += ';';
      appendNumber(out, p[1]);
      out += ';';
      appendNumber(out, p[2]);
      defined[static_cast<std::size_t>(c)] = true;
    }
    current = c;
  };

  // The six bits of each register in each column of the band being encoded,
  // and the columns where each register has any, in order; only those are
  // cleared between bands.
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> bits(256 * w, 0);
  std::array<std::vector<int>, 256> columnsOf;
  std::vector<int> colours;
  colours.reserve(256);
  // A band's runs of one colour, each from a column with sixels of it to the
  // last such column before a gap of kGap columns without; bucketed by the
  // column they start at.
  struct Segment {
    int colour, start, end;
  };
  constexpr int kGap = 3;
  std::vector<Segment> segments;
  std::vector<int> bucketStart(w + 1), bucketFill(w + 1);
  std::vector<Segment> sorted;

  for (int top = 0; top < height; top += 6) {
    const int rows = height - top < 6 ? height - top : 6;
    colours.clear();
    const std::uint8_t* band = image.indices.data() + static_cast<std::size_t>(top) * w;
    const auto full = static_cast<std::uint8_t>((1u << rows) - 1);
    for (int x = 0; x < width; ++x) {
      // A column of one colour (the black around a frame, mostly) at once.
      const std::uint8_t* column = band + x;
      const int first = regOf[column[0]];
      int r = 1;
      while (r < rows && regOf[column[static_cast<std::size_t>(r) * w]] == first) ++r;
      if (r == rows) {
        std::vector<int>& at = columnsOf[static_cast<std::size_t>(first)];
        if (at.empty()) colours.push_back(first);
        at.push_back(x);
        bits[static_cast<std::size_t>(first) * w + static_cast<std::size_t>(x)] = full;
        continue;
      }
      for (r = 0; r < rows; ++r) {
        const auto c = static_cast<std::size_t>(regOf[band[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(x)]]);
        std::uint8_t& b = bits[c * w + static_cast<std::size_t>(x)];
        if (b == 0) {
          std::vector<int>& at = columnsOf[c];
          if (at.empty()) colours.push_back(static_cast<int>(c));
          at.push_back(x);
        }
        b = static_cast<std::uint8_t>(b | 1u << r);
      }
    }

    segments.clear();
    for (int c : colours) {
      const std::vector<int>& at = columnsOf[static_cast<std::size_t>(c)];
      int start = at[0], end = at[0];
      for (std::size_t i = 1; i < at.size(); ++i) {
        if (at[i] - end > kGap) {
          segments.push_back({c, start, end});
          start = at[i];
        }
        end = at[i];
      }
      segments.push_back({c, start, end});
    }
    std::fill(bucketStart.begin(), bucketStart.end(), 0);
    for (const Segment& s : segments) ++bucketStart[static_cast<std::size_t>(s.start) + 1];
    for (std::size_t i = 1; i <= w; ++i) bucketStart[i] += bucketStart[i - 1];
    std::copy(bucketStart.begin(), bucketStart.end(), bucketFill.begin());
    sorted.resize(segments.size());
    for (const Segment& s : segments) sorted[static_cast<std::size_t>(bucketFill[static_cast<std::size_t>(s.start)]++)] = s;
    // bucketFill[x] now marks the end of column x's bucket; bucketStart[x]
    // its first segment not yet painted.

    if (top > 0) out += '-';
    std::size_t remaining = sorted.size();
    bool firstPass = true;
    while (remaining > 0) {
      if (!firstPass) out += '$';
      firstPass = false;
      // One pass over the band: from the left, the segment that starts
      // first at or after the end of the last one painted, one of the
      // selected colour where there is a choice.
      int pos = 0;
      for (int x = 0; x < width && remaining > 0;) {
        const auto column = static_cast<std::size_t>(x);
        int from = bucketStart[column];
        const int to = bucketFill[column];
        if (from == to) {
          ++x;
          continue;
        }
        for (int k = from; k < to; ++k) {
          if (sorted[static_cast<std::size_t>(k)].colour == current) {
            std::swap(sorted[static_cast<std::size_t>(k)], sorted[static_cast<std::size_t>(from)]);
            break;
          }
        }
        const Segment seg = sorted[static_cast<std::size_t>(from)];
        ++bucketStart[column];
        --remaining;
        if (seg.start > pos) appendRun(out, '?', seg.start - pos);
        select(seg.colour);
        const std::uint8_t* b = bits.data() + static_cast<std::size_t>(seg.colour) * w;
        for (int i = seg.start; i <= seg.end;) {
          const std::uint8_t v = b[i];
          int run = 1;
          while (i + run <= seg.end && b[i + run] == v) ++run;
          appendRun(out, static_cast<char>('?' + v), run);
          i += run;
        }
        pos = seg.end + 1;
        x = pos;
      }
    }
    for (int c : colours) {
      std::vector<int>& at = columnsOf[static_cast<std::size_t>(c)];
      std::uint8_t* b = bits.data() + static_cast<std::size_t>(c) * w;
      for (int x : at) b[x] = 0;
      at.clear();
    }
  }
  out += "\x1b\\";
}

}  // namespace amble
