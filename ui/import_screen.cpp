/*
 * Turns what the import reports into changes on the PC's screen: a mode switch, DAC colours or
 * printed text. The methods act on the Pc passed in, and the class adds no state.
 */
#include "ui/import_screen.h"

namespace amble {

void ScreenImportDisplay::decoded(Pc& pc, const GifDecode& d) {
  if (d.drewImage) pc.setGraphicsModeOver();
  if (d.colours.entries > 0) {
    pc.dacSetIndex(0);
    // Three bytes go out per colour, so 16 entries send 48 bytes.
    pc.dacWriteColours(d.colours.bytes.data(), 3 * static_cast<std::size_t>(d.colours.entries));
    pc.dacSetIndex(d.colours.lastEntries);
  }
  if (d.result == GifResult::notGif) pc.printText("Not a GIF file.", true);
  if (d.result == GifResult::unknownBlock) pc.printText("Unknown GIF extension type.", true);
}

void ScreenImportDisplay::drawnInGameColours(Pc& pc, const GamePalette& colours) {
  pc.setGraphicsModeOver();
  // The palette may hold at most 256 colours, or the loop would write past this array.
  std::array<std::uint8_t, 3 * 256> bytes{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    bytes[3 * i] = colours[i].r;
    bytes[3 * i + 1] = colours[i].g;
    bytes[3 * i + 2] = colours[i].b;
  }
  pc.dacSetIndex(0);
  pc.dacWriteColours(bytes.data(), bytes.size());
}

void ScreenImportDisplay::sizeDiffers(Pc& pc, const SizeDifference& sizes) {
  for (const std::string& line : sizeQuestionLines(sizes)) pc.printText(line, true);
  pc.waitKey();
}

}  // namespace amble
