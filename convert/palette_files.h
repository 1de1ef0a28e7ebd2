// The game palette as the palette files paint programs load, so that an
// editor can be told to keep it: every format lists the 256 colours in
// index order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/colour.h"

namespace amble {

enum class PaletteFormat {
  gpl,  // GIMP palette: text, "GIMP Palette", Name, Columns: 16, then "  R   G   B\tIndex N" lines
  pal,  // JASC-PAL (Paint Shop Pro, Aseprite): text with CR LF, "JASC-PAL", "0100", "256", "R G B" lines
  act,  // Photoshop colour table: 768 bytes, red, green, blue of each entry
  png,  // a 16 x 16 indexed PNG, pixel (x, y) of index 16 y + x, the palette as its colour table, opaque
};

// The format of a --format name: "gpl", "pal", "act" or "png" (lower case).
std::optional<PaletteFormat> paletteFormatNamed(std::string_view name);

// The file's bytes; `name` is the palette's name in a GIMP palette. Empty
// only if the PNG encoder fails (out of memory).
std::vector<std::uint8_t> paletteFile(PaletteFormat format, const std::array<Rgb8, 256>& colours,
                                      std::string_view name);

}  // namespace amble
