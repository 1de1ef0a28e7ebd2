// The import as the screen shows it: the GIF on the graphics screen in its
// own colours, the decoder's messages, and the size question that waits for
// a key.
#pragma once

#include "convert/gif_import.h"

namespace amble {

class ScreenImportDisplay : public ImportDisplay {
 public:
  // The mode switch with the first image drawn, the colour tables through
  // the DAC, "Not a GIF file." or "Unknown GIF extension type." on the
  // screen's text layer.
  void decoded(Pc& pc, const GifDecode& decode) override;
  // The mode switch over the picture drawn, the game's colours through the
  // DAC.
  void drawnInGameColours(Pc& pc, const GamePalette& colours) override;
  // Both sizes at the text cursor, then a key awaited and consumed.
  void sizeDiffers(Pc& pc, const SizeDifference& sizes) override;
};

}  // namespace amble
