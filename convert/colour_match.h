// Turning an edited picture back into game palette indices. Paint programs
// often rebuild a GIF's or PNG's colour table (fewer entries, another
// order), so the indices a file holds only mean the game's colours when the
// file's table agrees with the game palette. Otherwise each colour is looked
// up in the game palette:
//   - a colour the palette holds goes to that index; where the palette holds
//     it at several indices, the file's own index is kept when it is one of
//     them, else the lowest is taken;
//   - a colour the palette lacks goes to the nearest palette colour by the
//     "redmean" distance, a cheap perceptual weighting of the RGB
//     differences by the mean red of the two colours r:
//       (2 + r/256) dR^2 + 4 dG^2 + (2 + (255 - r)/256) dB^2,
//     computed in integers (times 512) so that ties, which go to the lower
//     index, are exact. Index 0, the game's "no pixel" background, is never
//     chosen as an approximation: a painted pixel stays visible. Only such a
//     colour, one that no game index holds, counts as "not in the palette";
//   - index 0 is the background. A pixel that stands for "no pixel" (a GIF's
//     transparent index, a PNG's tRNS entry or alpha below 128) becomes 0,
//     and so does an opaque pixel of index 0's exact colour when no other
//     index holds that colour. Where another index holds it too (a dark
//     outline colour), an opaque pixel of it goes there when the picture has
//     "no pixel" pixels, which then say where the background is, and to 0
//     when it has none (the exported BMP shows the background in that
//     colour). The file's own index is kept whenever the game holds the
//     pixel's colour at it, index 0 included.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/decoded_image.h"
#include "machine/colour.h"

namespace amble {

using GamePalette = std::array<Rgb8, 256>;

// The game palette from the colour table the BMP export writes: blue, green,
// red, 0 for each entry. A short table leaves the missing entries black.
GamePalette paletteFromBmpTable(std::span<const std::uint8_t> table);

enum class MatchMode {
  matchColours,  // map colours as above (the usual import)
  keepIndices,   // take an indexed file's indices as they are, for modders who paint indices
};

enum class MatchOutcome {
  unchanged,    // indexed, and every index used already had the game's colour (and no index but 0
                // stands for "no pixel"): the file's indices as they are
  matched,      // the colours were mapped to game indices; `approximated` says how many were not in
                // the palette and `clearPixels` how many pixels became the background
  keptIndices,  // keepIndices on an indexed image: the file's indices as they are
};

struct MatchedImage {
  MatchOutcome outcome = MatchOutcome::unchanged;
  std::vector<std::uint8_t> indices;  // width x height game indices, top row first
  int approximated = 0;               // distinct colours drawn with their nearest palette colour
  int clearPixels = 0;                // pixels made index 0 because they stood for "no pixel"
};

// Game indices for a decoded picture. A true-colour picture has no indices
// to keep: it is always matched (outcome `matched`, also under keepIndices).
MatchedImage matchToPalette(const DecodedImage& image, const GamePalette& game, MatchMode mode);

}  // namespace amble
