/*
 * Converts a decoded picture's pixels to game palette indices, choosing a path by the picture's
 * kind. The indexed path returns the file's indices untouched when they already agree with the
 * game palette or the mode asks for it; otherwise it works out one target per used index and
 * rewrites the pixels through that table. The true-colour path looks up each opaque pixel. Both
 * build a fresh PaletteLookup per picture, so its count of approximated colours is read only after
 * the last lookup.
 */
#include "convert/colour_match.h"

#include <bitset>
#include <unordered_map>
#include <unordered_set>

namespace amble {

namespace {

std::uint32_t packed(Rgb8 c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// The redmean distance times 512, squared: (1024 + r1 + r2) dR^2 + 2048 dG^2
// + (1534 - r1 - r2) dB^2.
std::int64_t redmean(Rgb8 a, Rgb8 b) {
  const std::int64_t reds = std::int64_t{a.r} + b.r;
  const std::int64_t dr = std::int64_t{a.r} - b.r;
  const std::int64_t dg = std::int64_t{a.g} - b.g;
  const std::int64_t db = std::int64_t{a.b} - b.b;
  // The red sum runs from 0 to 510, so the red and blue weights both stay within 1024 to 1534 and
  // no term can be negative.
  return (1024 + reds) * dr * dr + 2048 * dg * dg + (1534 - reds) * db * db;
}

// Looks colours up in the game palette, remembering the colours it had to
// approximate.
class PaletteLookup {
 public:
  // `hasClear`: the picture has pixels that stand for "no pixel", so an
  // opaque pixel of index 0's colour is drawn with another index of that
  // colour where the palette has one.
  PaletteLookup(const GamePalette& game, bool hasClear) : game_(game), hasClear_(hasClear) {
    // Counting down lets a lower index overwrite a higher one: a colour at 7 and 40 ends up as 7.
    for (int i = 255; i >= 1; --i) lowest_[packed(game[static_cast<std::size_t>(i)])] = static_cast<std::uint8_t>(i);
  }

  // The game index for colour c, which the file held at index `own` (-1 for
  // true colour).
  std::uint8_t indexOf(Rgb8 c, int own = -1) {
    if (own >= 0 && game_[static_cast<std::size_t>(own)] == c) return static_cast<std::uint8_t>(own);
    const std::uint32_t key = packed(c);
    const auto exact = lowest_.find(key);
    // Tested before anything is recorded, so the background colour never counts as approximated.
    // With black at 0 and 16, black gives 16 if the picture has clear pixels, else 0.
    if (c == game_[0]) return hasClear_ && exact != lowest_.end() ? exact->second : 0;
    if (exact != lowest_.end()) return exact->second;
    approximated_.insert(key);
    if (auto known = nearest_.find(key); known != nearest_.end()) return known->second;
    return nearest_[key] = nearest(c);
  }

  int approximated() const { return static_cast<int>(approximated_.size()); }

 private:
  std::uint8_t nearest(Rgb8 c) const {
    int best = 1;
    std::int64_t bestDistance = redmean(c, game_[1]);
    for (int i = 2; i < 256; ++i) {
      const std::int64_t d = redmean(c, game_[static_cast<std::size_t>(i)]);
      // Strictly less, so the lower index wins a tie.
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return static_cast<std::uint8_t>(best);
  }

  const GamePalette& game_;
  bool hasClear_;
  std::unordered_map<std::uint32_t, std::uint8_t> lowest_;  // the lowest index but 0 of each colour
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_;
  std::unordered_set<std::uint32_t> approximated_;
};

MatchedImage matchIndexed(const DecodedImage& image, const GamePalette& game, MatchMode mode) {
  const Image& picture = image.image;
  MatchedImage out;
  out.indices = picture.indices;
  if (mode == MatchMode::keepIndices) {
    out.outcome = MatchOutcome::keptIndices;
    return out;
  }
  std::bitset<256> used;
  for (std::uint8_t i : picture.indices) used.set(i);

  bool agrees = true;
  for (std::size_t i = 0; i < 256 && agrees; ++i) {
    if (!used.test(i)) continue;
    // A clear index agrees only if it is 0, whatever colour the file gives it. A picture without
    // pixels agrees trivially.
    agrees = image.clear.test(i) ? i == 0 : picture.palette[i] == game[i];
  }
  if (agrees) {
    out.outcome = MatchOutcome::unchanged;
    return out;
  }

  // Only clear indices that pixels really use count here; one merely declared by the file does
  // not.
  PaletteLookup lookup(game, (used & image.clear).any());
  // Clear indices are never filled in, so their zero sends them to the background.
  std::array<std::uint8_t, 256> to{};
  for (std::size_t i = 0; i < 256; ++i) {
    if (used.test(i) && !image.clear.test(i)) to[i] = lookup.indexOf(picture.palette[i], static_cast<int>(i));
  }
  for (std::uint8_t& index : out.indices) {
    // Must test the file's own index, before the next line replaces it.
    if (image.clear.test(index)) ++out.clearPixels;
    index = to[index];
  }
  out.outcome = MatchOutcome::matched;
  out.approximated = lookup.approximated();
  return out;
}

MatchedImage matchTrueColour(const DecodedImage& image, const GamePalette& game) {
  MatchedImage out;
  out.outcome = MatchOutcome::matched;
  const std::vector<std::uint8_t>& rgba = image.rgba;
  bool anyClear = false;
  // A separate pass, because the lookup needs the answer before the first pixel is matched.
  for (std::size_t at = 3; at < rgba.size() && !anyClear; at += 4) anyClear = rgba[at] < 128;
  PaletteLookup lookup(game, anyClear);
  out.indices.reserve(rgba.size() / 4);
  for (std::size_t at = 0; at + 3 < rgba.size(); at += 4) {
    if (rgba[at + 3] < 128) {
      out.indices.push_back(0);
      ++out.clearPixels;
    } else {
      out.indices.push_back(lookup.indexOf(Rgb8{rgba[at], rgba[at + 1], rgba[at + 2]}));
    }
  }
  out.approximated = lookup.approximated();
  return out;
}

}  // namespace

GamePalette paletteFromBmpTable(std::span<const std::uint8_t> table) {
  GamePalette palette{};
  // An entry needs only its first three bytes: 7 bytes give two colours, 6 give one.
  for (std::size_t i = 0; i < 256 && i * 4 + 2 < table.size(); ++i) {
    palette[i] = Rgb8{table[i * 4 + 2], table[i * 4 + 1], table[i * 4]};
  }
  return palette;
}

MatchedImage matchToPalette(const DecodedImage& image, const GamePalette& game, MatchMode mode) {
  if (image.kind == DecodedImage::Kind::indexed) return matchIndexed(image, game, mode);
  return matchTrueColour(image, game);
}

}  // namespace amble
