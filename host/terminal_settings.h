// How the terminal front-end draws: the pixel protocol, the colours, the
// pixel aspect of the graphics screen and the character set. Chosen from the
// environment and from what the terminal says about itself; no terminal is
// touched here, so tests set every case directly.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace amble {

// How the 320 x 200 screen reaches the terminal: half-block characters, or
// real pixels as a sixel or kitty image.
enum class Graphics { blocks, sixel, kitty };
// Colour sequences the terminal takes: the 16 ANSI colours only, the xterm
// 256-colour palette (text still in the 16 ANSI colours), or 24-bit colour.
enum class Colours { ansi16, xterm256, truecolor };
// The shape of a graphics pixel: square, or 1 : 1.2 as on a 4:3 VGA monitor.
enum class Aspect { square, vga };

struct TerminalSettings {
  std::optional<Graphics> graphics;  // AMBLECRAFT_GRAPHICS; unset: ask the terminal
  std::optional<Colours> colours;    // AMBLECRAFT_COLORS or COLORTERM; unset: ask the terminal
  Aspect aspect = Aspect::vga;       // AMBLECRAFT_ASPECT
  bool utf8 = true;                  // the locale's character set is UTF-8
};

struct SettingsOrError {
  TerminalSettings settings;
  std::string error;  // not empty: the program cannot run on this terminal
};

// Reads the settings through `env` (getenv, or a table in tests): the
// AMBLECRAFT_ variables, COLORTERM, TERM, and LC_ALL / LC_CTYPE / LANG for the
// character set. An unknown value of an AMBLECRAFT_ variable, or a terminal
// that cannot place its cursor (TERM=dumb), is an error that says why.
SettingsOrError readTerminalSettings(const std::function<const char*(const char*)>& env);

}  // namespace amble
