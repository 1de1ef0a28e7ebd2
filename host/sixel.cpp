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

constexpr std::array<int, 3> kBlack{0, 0, 0};

std::array<int, 3> percentsOf(Rgb8 rgb) { return {sixelPercent(rgb.r), sixelPercent(rgb.g), sixelPercent(rgb.b)}; }

// A band's runs of one colour, each from a column with sixels of it to the
// last such column before a gap of more than kGap columns without.
struct Segment {
  int colour, start, end;
};
constexpr int kGap = 8;

// The bytes of a run of `count` sixels.
int runBytes(int count) {
  if (count <= 0) return 0;
  if (count <= 3) return count;
  return count < 10 ? 3 : count < 100 ? 4 : count < 1000 ? 5 : 6;
}

// The bytes of `#c`.
int selectBytes(int c) { return c < 10 ? 2 : c < 100 ? 3 : 4; }

// The encoder's state for one image: the registers, and the band being
// encoded.
class SixelEncoder {
 public:
  SixelEncoder(const Image& image, std::string& out, SixelOptions options)
      : image_(image), out_(out), options_(options), w_(static_cast<std::size_t>(image.width)), bits_(256 * w_, 0),
        need_(options.shown != nullptr ? 256 * w_ : 0, 0), pending_(w_, 0), pendingNeed_(w_, 0), damaged_(w_, 0) {
    colours_.reserve(256);
  }

  void run() {
    const int width = image_.width;
    const int height = image_.height;
    out_.reserve(out_.size() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2 + 4096);
    assignRegisters();
    // P2 = 1: pixels the image does not paint keep what was there (it paints
    // all of them); P2 = 0: they show register 0, black. Raster attributes:
    // 1:1 aspect, the size.
    out_ += skipBlack_ ? "\x1bP0;0;0q\"1;1;" : "\x1bP0;1;0q\"1;1;";
    appendNumber(out_, width);
    out_ += ';';
    appendNumber(out_, height);
    defineRegisters();
    for (int top = 0; top < height; top += 6) {
      collectBand(top);
      collectSegments(top + 6 >= height);
      buildPasses();
      if (top > 0) out_ += '-';
      paintBand();
      clearBand();
    }
    out_ += "\x1b\\";
  }

 private:
  // A register for each colour the image uses. Entries that look alike in
  // the format's precision (percent) share one: a terminal could not tell
  // them apart. The most used colours get the shortest numbers; with
  // registers the terminal keeps, the colours it holds keep theirs and the
  // others take the next free ones, the most used first.
  void assignRegisters() {
    std::array<long, 256> pixels{};
    for (std::uint8_t index : image_.indices) ++pixels[index];
    std::vector<std::array<int, 3>> percents;
    std::vector<long> weight;
    for (std::size_t i = 0; i < 256; ++i) {
      if (pixels[i] == 0) continue;
      const std::array<int, 3> p = percentsOf(image_.palette[i]);
      std::size_t r = 0;
      while (r < percents.size() && percents[r] != p) ++r;
      if (r == percents.size()) {
        percents.push_back(p);
        weight.push_back(0);
      }
      weight[r] += pixels[i];
      regOf_[i] = static_cast<int>(r);
    }
    std::vector<int> order(percents.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Black first when it is left unpainted: register 0 is what the
    // terminal shows there.
    auto first = [&](int r) { return percents[static_cast<std::size_t>(r)] == kBlack; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (options_.blackUnpainted && first(a) != first(b)) return first(a);
      return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
    });
    std::vector<int> rank(order.size());
    SixelRegisters* shared = options_.registers;
    if (shared == nullptr) {
      percents_.resize(order.size());
      for (std::size_t k = 0; k < order.size(); ++k) {
        rank[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
        percents_[k] = percents[static_cast<std::size_t>(order[k])];
      }
      firstDefined_ = 0;
      skipBlack_ = options_.blackUnpainted && !order.empty() && first(order[0]);
    } else {
      // Register 0 is black from the first image on.
      firstDefined_ = shared->held();
      if (shared->colours().empty()) shared->hold(kBlack);
      for (int r : order) {
        const std::array<int, 3>& p = percents[static_cast<std::size_t>(r)];
        if (const int at = shared->find(p); at >= 0) {
          rank[static_cast<std::size_t>(r)] = at;
        } else {
          rank[static_cast<std::size_t>(r)] = shared->held();
          shared->hold(p);
        }
      }
      // Black (in register 0) may be left unpainted only where the image
      // asks the terminal to show register 0 where it paints nothing.
      skipBlack_ = options_.blackUnpainted && std::any_of(order.begin(), order.end(), first);
      percents_ = shared->colours();
    }
    if (options_.shown != nullptr) skipBlack_ = false;
    for (std::size_t i = 0; i < 256; ++i) {
      if (pixels[i] != 0) regOf_[i] = rank[static_cast<std::size_t>(regOf_[i])];
    }
  }

  // Every register is defined before any pixel. Terminals differ on whether
  // a definition also selects the register (some do, xterm and foot do
  // not), so no pixel relies on it: each colour is selected by `#n` alone.
  void defineRegisters() {
    for (std::size_t c = static_cast<std::size_t>(firstDefined_); c < percents_.size(); ++c) {
      const std::array<int, 3>& p = percents_[c];
      out_ += '#';
      appendNumber(out_, static_cast<int>(c));
      out_ += ";2;";
      appendNumber(out_, p[0]);
      out_ += ';';
      appendNumber(out_, p[1]);
      out_ += ';';
      appendNumber(out_, p[2]);
    }
    current_ = -1;  // which one is selected now depends on the terminal
  }

  void select(int c) {
    if (c == current_) return;
    out_ += '#';
    appendNumber(out_, c);
    current_ = c;
  }

  // Marks `x` as a column where register `c` has sixels.
  void noteColumn(std::size_t c, int x) {
    std::vector<int>& at = columnsOf_[c];
    if (at.empty()) colours_.push_back(static_cast<int>(c));
    at.push_back(x);
  }

  // The six bits of each register in each column of the band from row
  // `top`, and the columns where each register has any, in order; where
  // the terminal shows some pixels already, also the bits of those it does
  // not, which must be painted.
  void collectBand(int top) {
    const int rows = image_.height - top < 6 ? image_.height - top : 6;
    colours_.clear();
    const std::size_t offset = static_cast<std::size_t>(top) * w_;
    const std::uint8_t* band = image_.indices.data() + offset;
    const std::uint8_t* shown = options_.shown != nullptr ? options_.shown->data() + offset : nullptr;
    const auto full = static_cast<std::uint8_t>((1u << rows) - 1);
    for (int x = 0; x < image_.width; ++x) {
      // A column of one colour (the black around a frame, mostly) at once.
      const std::uint8_t* column = band + x;
      const int first = regOf_[column[0]];
      int r = 1;
      while (r < rows && regOf_[column[static_cast<std::size_t>(r) * w_]] == first) ++r;
      if (r == rows) {
        noteColumn(static_cast<std::size_t>(first), x);
        const std::size_t at = static_cast<std::size_t>(first) * w_ + static_cast<std::size_t>(x);
        bits_[at] = full;
        if (shown != nullptr) need_[at] = unshown(shown + x, rows);
        continue;
      }
      for (r = 0; r < rows; ++r) {
        const std::size_t pixel = static_cast<std::size_t>(r) * w_;
        const std::size_t at = static_cast<std::size_t>(regOf_[column[pixel]]) * w_ + static_cast<std::size_t>(x);
        std::uint8_t& b = bits_[at];
        if (b == 0) noteColumn(static_cast<std::size_t>(regOf_[column[pixel]]), x);
        b = static_cast<std::uint8_t>(b | 1u << r);
        if (shown != nullptr && shown[pixel + static_cast<std::size_t>(x)] == 0) {
          need_[at] = static_cast<std::uint8_t>(need_[at] | 1u << r);
        }
      }
    }
  }

  // The bits of the `rows` pixels down from `shown` that the terminal does
  // not show yet.
  std::uint8_t unshown(const std::uint8_t* shown, int rows) const {
    unsigned bits = 0;
    for (int r = 0; r < rows; ++r) {
      if (shown[static_cast<std::size_t>(r) * w_] == 0) bits |= 1u << r;
    }
    return static_cast<std::uint8_t>(bits);
  }

  // The band's segments, in the order of the column they start at (the
  // longer first where two start together), and the pixels of each column
  // that a segment not yet painted holds. Black left unpainted has none,
  // but in the last column of the last band.
  void collectSegments(bool lastBand) {
    segments_.clear();
    const std::uint8_t* need = needBits();
    for (int c : colours_) {
      const std::vector<int>& at = columnsOf_[static_cast<std::size_t>(c)];
      if (c == 0 && skipBlack_) {
        const int last = image_.width - 1;
        if (lastBand && at.back() == last) segments_.push_back({c, last, last});
        continue;
      }
      const std::uint8_t* n = need + static_cast<std::size_t>(c) * w_;
      int start = -1, end = -1;
      for (int x : at) {
        if (n[x] == 0) continue;
        if (start < 0) {
          start = x;
        } else if (x - end > kGap) {
          segments_.push_back({c, start, end});
          start = x;
        }
        end = x;
      }
      if (start >= 0) segments_.push_back({c, start, end});
    }
    // By a count of the segments that start in each column; of those that
    // start together (few), the longer first.
    startAt_.assign(w_ + 1, 0);
    for (const Segment& seg : segments_) ++startAt_[static_cast<std::size_t>(seg.start) + 1];
    for (std::size_t x = 1; x <= w_; ++x) startAt_[x] += startAt_[x - 1];
    sorted_.resize(segments_.size());
    for (const Segment& seg : segments_) sorted_[static_cast<std::size_t>(startAt_[static_cast<std::size_t>(seg.start)]++)] = seg;
    for (std::size_t i = 1; i < sorted_.size(); ++i) {
      const Segment seg = sorted_[i];
      std::size_t j = i;
      for (; j > 0 && sorted_[j - 1].start == seg.start && sorted_[j - 1].end < seg.end; --j) sorted_[j] = sorted_[j - 1];
      sorted_[j] = seg;
    }
    segments_.swap(sorted_);
    for (const Segment& s : segments_) {
      const std::size_t row = static_cast<std::size_t>(s.colour) * w_;
      const std::uint8_t* own = bits_.data() + row;
      const std::uint8_t* n = need + row;
      for (int x = s.start; x <= s.end; ++x) {
        pending_[static_cast<std::size_t>(x)] |= own[x];
        pendingNeed_[static_cast<std::size_t>(x)] |= n[x];
      }
    }
  }

  // The segments shared among passes over the band, each pass from the
  // left: a segment goes into the pass where it costs the fewest bytes (the
  // skip to it, and the select where the pass's last segment is of another
  // colour) among those it comes after; into a new pass where it comes after
  // none.
  void buildPasses() {
    passOf_.resize(segments_.size());
    passEnd_.clear();
    passColour_.clear();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const Segment& s = segments_[i];
      int best = -1, bestCost = 0;
      for (std::size_t p = 0; p < passEnd_.size(); ++p) {
        if (passEnd_[p] >= s.start) continue;
        const int cost = runBytes(s.start - passEnd_[p] - 1) + (passColour_[p] == s.colour ? 0 : selectBytes(s.colour));
        if (best < 0 || cost < bestCost) {
          best = static_cast<int>(p);
          bestCost = cost;
          if (cost == 0) break;
        }
      }
      if (best < 0) {
        best = static_cast<int>(passEnd_.size());
        passEnd_.push_back(0);
        passColour_.push_back(0);
      }
      passOf_[i] = best;
      passEnd_[static_cast<std::size_t>(best)] = s.end;
      passColour_[static_cast<std::size_t>(best)] = s.colour;
    }
  }

  void paintBand() {
    // The segments by pass, each pass's in order.
    const std::size_t passes = passEnd_.size();
    passFrom_.assign(passes + 1, 0);
    for (int p : passOf_) ++passFrom_[static_cast<std::size_t>(p) + 1];
    for (std::size_t p = 1; p <= passes; ++p) passFrom_[p] += passFrom_[p - 1];
    byPass_.resize(segments_.size());
    passFill_.assign(passFrom_.begin(), passFrom_.end() - 1);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      byPass_[static_cast<std::size_t>(passFill_[static_cast<std::size_t>(passOf_[i])]++)] = static_cast<int>(i);
    }
    for (std::size_t p = 0; p < passes; ++p) {
      if (p > 0) out_ += '$';
      int pos = 0;
      for (int k = passFrom_[p]; k < passFrom_[p + 1]; ++k) {
        const int nextStart = k + 1 < passFrom_[p + 1]
                                  ? segments_[static_cast<std::size_t>(byPass_[static_cast<std::size_t>(k) + 1])].start
                                  : -1;
        pos = paintSegment(segments_[static_cast<std::size_t>(byPass_[static_cast<std::size_t>(k)])], pos, nextStart);
      }
    }
  }

  // A segment's sixels may also paint pixels that other colours paint
  // later in the band (they paint them again), or pixels of its own colour
  // that the terminal shows already, where that makes a run of one sixel
  // longer: each run goes on while one sixel holds the pixels of the
  // segment's colour still to paint in every column of it and, in none of
  // them, a pixel painted already, left black, or shown in a colour that no
  // later segment over the column paints. A pixel shown already that such a
  // run paints over is painted again by its own colour's segment. The first
  // and last runs may also reach into the skips before and after the
  // segment, over pixels of the colour or pixels another colour still has
  // to paint, where that takes fewer bytes. `pos` is where the pass is,
  // `nextStart` where its next segment starts (-1: none); returns where the
  // pass is after the segment.
  int paintSegment(const Segment& seg, int pos, int nextStart) {
    const std::size_t row = static_cast<std::size_t>(seg.colour) * w_;
    const std::uint8_t* b = needBits() + row;
    const std::uint8_t* own = bits_.data() + row;
    std::uint8_t* pending = pending_.data();
    std::uint8_t* pendingNeed = pendingNeed_.data();
    std::uint8_t* damaged = damaged_.data();
    for (int x = seg.start; x <= seg.end; ++x) {
      pending[x] = static_cast<std::uint8_t>(pending[x] & ~own[x]);
      pendingNeed[x] = static_cast<std::uint8_t>(pendingNeed[x] & ~b[x]);
    }
    runs_.clear();
    for (int i = seg.start; i <= seg.end;) {
      // At least the pixels to paint in this colour, at most those still to
      // paint and those of this colour.
      std::uint8_t least = static_cast<std::uint8_t>(b[i] | (own[i] & damaged[i]));
      std::uint8_t most = static_cast<std::uint8_t>(pending[i] | own[i]);
      int end = i + 1;
      while (end <= seg.end) {
        const auto l = static_cast<std::uint8_t>(least | b[end] | (own[end] & damaged[end]));
        const auto m = static_cast<std::uint8_t>(most & (pending[end] | own[end]));
        if ((l & ~m) != 0) break;
        least = l;
        most = m;
        ++end;
      }
      runs_.push_back({least, i, end});
      i = end;
    }
    // Into the skip before.
    Run& first = runs_.front();
    int from = first.from;
    while (from > pos && (first.sixel & ~(own[from - 1] | pendingNeed[from - 1])) == 0) --from;
    if (from < first.from &&
        runBytes(from - pos) + runBytes(first.to - from) < runBytes(first.from - pos) + runBytes(first.to - first.from)) {
      first.from = from;
    }
    // Into the skip after.
    Run& last = runs_.back();
    if (nextStart >= 0) {
      int to = last.to;
      while (to < nextStart && (last.sixel & ~(own[to] | pendingNeed[to])) == 0) ++to;
      if (to > last.to &&
          runBytes(to - last.from) + runBytes(nextStart - to) < runBytes(last.to - last.from) + runBytes(nextStart - last.to)) {
        last.to = to;
      }
    }
    if (runs_.front().from > pos) appendRun(out_, '?', runs_.front().from - pos);
    select(seg.colour);
    for (const Run& r : runs_) {
      appendRun(out_, static_cast<char>('?' + r.sixel), r.to - r.from);
      for (int x = r.from; x < r.to; ++x) {
        damaged[x] = static_cast<std::uint8_t>((damaged[x] & ~own[x]) | (r.sixel & ~own[x]));
      }
    }
    return runs_.back().to;
  }

  // Only the columns that were used are cleared between bands.
  void clearBand() {
    for (int c : colours_) {
      std::vector<int>& at = columnsOf_[static_cast<std::size_t>(c)];
      const std::size_t row = static_cast<std::size_t>(c) * w_;
      std::uint8_t* b = bits_.data() + row;
      for (int x : at) b[x] = 0;
      if (options_.shown != nullptr) {
        std::uint8_t* n = need_.data() + row;
        for (int x : at) n[x] = 0;
      }
      at.clear();
    }
    for (std::vector<std::uint8_t>* v : {&pending_, &pendingNeed_, &damaged_}) std::fill(v->begin(), v->end(), 0);
  }

  const Image& image_;
  std::string& out_;
  SixelOptions options_;
  bool skipBlack_ = false;  // register 0 is black, left unpainted
  int firstDefined_ = 0;    // the registers from this one on are defined in the image
  std::size_t w_;
  std::array<int, 256> regOf_{};
  std::vector<std::array<int, 3>> percents_;  // by register
  int current_ = -1;  // the register selected
  std::vector<std::uint8_t> bits_;
  // The bits of those pixels that must be painted, where the terminal shows
  // some already; else all are (bits_).
  std::vector<std::uint8_t> need_;
  const std::uint8_t* needBits() const { return options_.shown != nullptr ? need_.data() : bits_.data(); }
  // The pixels of each column of the band of the colours of segments not
  // yet painted over it; of those, the ones that must be painted.
  std::vector<std::uint8_t> pending_, pendingNeed_;
  // The pixels of each column painted in another colour than their own.
  std::vector<std::uint8_t> damaged_;
  std::array<std::vector<int>, 256> columnsOf_;
  std::vector<int> colours_;  // the registers the band uses, in order of first use
  std::vector<Segment> segments_, sorted_;
  std::vector<int> startAt_;
  // A run of one sixel over the columns [from, to).
  struct Run {
    std::uint8_t sixel;
    int from, to;
  };
  std::vector<Run> runs_;
  std::vector<int> passOf_;                 // by segment
  std::vector<int> passEnd_, passColour_;  // by pass: its last segment's end and colour
  std::vector<int> passFrom_, passFill_, byPass_;  // the segments by pass
};

}  // namespace

int sixelPercent(std::uint8_t v) { return (v * 100 + 127) / 255; }

bool SixelRegisters::fits(const Image& image) const {
  std::array<bool, 256> used{};
  for (std::uint8_t index : image.indices) used[index] = true;
  // Black takes register 0 in an empty table.
  int wanted = held_.empty() ? 1 : held();
  std::vector<int> added;
  for (std::size_t i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const std::array<int, 3> p = percentsOf(image.palette[i]);
    if ((held_.empty() && p == kBlack) || find(p) >= 0) continue;
    const int k = key(p);
    if (std::find(added.begin(), added.end(), k) != added.end()) continue;
    added.push_back(k);
    if (++wanted > count_) return false;
  }
  return true;
}

void encodeSixel(const Image& image, std::string& out, SixelOptions options) {
  SixelEncoder(image, out, options).run();
}

}  // namespace amble
