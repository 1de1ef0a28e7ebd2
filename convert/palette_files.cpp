/*
 * Turns 256 colours into the bytes of a palette file, with one builder for each of four formats
 * and a colour's place in the array as its index throughout. The two text formats are built in a
 * string and then copied to bytes, the colour table is filled directly, and the swatch picture
 * goes through the PNG encoder.
 */
#include "convert/palette_files.h"

#include <string>

#include "convert/png_codec.h"

namespace amble {

namespace {

// Right-aligns in three columns: 7 gets two spaces before it, 255 none. The text must be at most
// three characters long, because 3 - text.size() is unsigned and would wrap round to a huge count.
std::string padded(int value) {
  std::string text = std::to_string(value);
  return std::string(3 - text.size(), ' ') + text;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> gimpPalette(const std::array<Rgb8, 256>& colours, std::string_view name) {
  std::string text = "GIMP Palette\nName: " + std::string(name) + "\nColumns: 16\n#\n";
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb8 c = colours[i];
    text += padded(c.r) + " " + padded(c.g) + " " + padded(c.b) + "\tIndex " + std::to_string(i) + "\n";
  }
  return bytesOf(text);
}

std::vector<std::uint8_t> jascPalette(const std::array<Rgb8, 256>& colours) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (const Rgb8& c : colours) {
    text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
  }
  return bytesOf(text);
}

std::vector<std::uint8_t> colourTable(const std::array<Rgb8, 256>& colours) {
  std::vector<std::uint8_t> out;
  for (const Rgb8& c : colours) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

std::vector<std::uint8_t> swatches(const std::array<Rgb8, 256>& colours) {
  Image image;
  image.width = 16;
  image.height = 16;
  image.palette = colours;
  // Pixels run row by row, so index 35 lands at x 3, y 2. The counter is an int because a
  // std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) image.indices.push_back(static_cast<std::uint8_t>(i));
  return encodeIndexedPng(image, true).bytes;
}

}  // namespace

std::optional<PaletteFormat> paletteFormatNamed(std::string_view name) {
  if (name == "gpl") return PaletteFormat::gpl;
  if (name == "pal") return PaletteFormat::pal;
  if (name == "act") return PaletteFormat::act;
  if (name == "png") return PaletteFormat::png;
  return std::nullopt;
}

std::vector<std::uint8_t> paletteFile(PaletteFormat format, const std::array<Rgb8, 256>& colours,
                                      std::string_view name) {
  switch (format) {
    case PaletteFormat::gpl:
      return gimpPalette(colours, name);
    case PaletteFormat::pal:
      return jascPalette(colours);
    case PaletteFormat::act:
      return colourTable(colours);
    case PaletteFormat::png:
      return swatches(colours);
  }
  return {};
}

}  // namespace amble
