#include "host/terminal_settings.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace amble {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The value of a variable, or "" when it is unset.
std::string valueOf(const std::function<const char*(const char*)>& env, const char* name) {
  const char* value = env(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set decides, as the C library decides; none set is the "C" locale.
bool utf8Locale(const std::function<const char*(const char*)>& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string value = lower(valueOf(env, name));
    if (value.empty()) continue;
    return value.find("utf-8") != std::string::npos || value.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

SettingsOrError readTerminalSettings(const std::function<const char*(const char*)>& env) {
  SettingsOrError out;
  TerminalSettings& s = out.settings;

  const std::string term = valueOf(env, "TERM");
  if (term == "dumb") {
    out.error = "TERM=dumb: this terminal cannot place its cursor, and the screen needs it; "
                "run the program in a terminal emulator, or use its command line";
    return out;
  }

  const std::string graphics = lower(valueOf(env, "AMBLECRAFT_GRAPHICS"));
  if (graphics == "sixel") {
    s.graphics = Graphics::sixel;
  } else if (graphics == "kitty") {
    s.graphics = Graphics::kitty;
  } else if (graphics == "blocks") {
    s.graphics = Graphics::blocks;
  } else if (!graphics.empty()) {
    out.error = "AMBLECRAFT_GRAPHICS=" + valueOf(env, "AMBLECRAFT_GRAPHICS") + " is not one of sixel, kitty, blocks";
    return out;
  }

  const std::string aspect = lower(valueOf(env, "AMBLECRAFT_ASPECT"));
  if (aspect == "square") {
    s.aspect = Aspect::square;
  } else if (aspect == "vga" || aspect.empty()) {
    s.aspect = Aspect::vga;
  } else {
    out.error = "AMBLECRAFT_ASPECT=" + valueOf(env, "AMBLECRAFT_ASPECT") + " is not one of square, vga";
    return out;
  }

  const std::string colours = lower(valueOf(env, "AMBLECRAFT_COLORS"));
  if (colours == "16") {
    s.colours = Colours::ansi16;
  } else if (colours == "256") {
    s.colours = Colours::xterm256;
  } else if (colours == "24bit" || colours == "truecolor") {
    s.colours = Colours::truecolor;
  } else if (!colours.empty()) {
    out.error = "AMBLECRAFT_COLORS=" + valueOf(env, "AMBLECRAFT_COLORS") + " is not one of 16, 256, 24bit";
    return out;
  } else {
    const std::string colorterm = lower(valueOf(env, "COLORTERM"));
    if (colorterm == "truecolor" || colorterm == "24bit") s.colours = Colours::truecolor;
  }

  s.utf8 = utf8Locale(env);
  return out;
}

}  // namespace amble
