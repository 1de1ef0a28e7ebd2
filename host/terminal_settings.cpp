#include "host/terminal_settings.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>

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

using Environment = std::function<const char*(const char*)>;

enum class Choice { unset, chosen, wrong };

// The setting `name` as one of `choices` (its value in any case); `into`
// is left as it was when the variable is unset or names none of them, and
// `error` then says which values it takes (`listed`).
template <class T>
Choice choose(const Environment& env, const char* name, std::initializer_list<std::pair<const char*, T>> choices,
              const char* listed, T& into, std::string& error) {
  const std::string value = lower(valueOf(env, name));
  if (value.empty()) return Choice::unset;
  for (const auto& [word, setting] : choices) {
    if (value == word) {
      into = setting;
      return Choice::chosen;
    }
  }
  error = std::string(name) + "=" + valueOf(env, name) + " is not one of " + listed;
  return Choice::wrong;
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

  if (choose(env, "AMBLECRAFT_GRAPHICS",
             {{"sixel", Graphics::sixel}, {"kitty", Graphics::kitty}, {"blocks", Graphics::blocks}},
             "sixel, kitty, blocks", s.graphics, out.error) == Choice::wrong) {
    return out;
  }
  if (choose(env, "AMBLECRAFT_ASPECT", {{"square", Aspect::square}, {"vga", Aspect::vga}}, "square, vga", s.aspect,
             out.error) == Choice::wrong) {
    return out;
  }
  const Choice colours = choose(env, "AMBLECRAFT_COLORS",
                                {{"16", Colours::ansi16},
                                 {"256", Colours::xterm256},
                                 {"24bit", Colours::truecolor},
                                 {"truecolor", Colours::truecolor}},
                                "16, 256, 24bit", s.colours, out.error);
  if (colours == Choice::wrong) return out;
  if (colours == Choice::unset) {
    const std::string colorterm = lower(valueOf(env, "COLORTERM"));
    if (colorterm == "truecolor" || colorterm == "24bit") s.colours = Colours::truecolor;
  }

  s.utf8 = utf8Locale(env);
  return out;
}

}  // namespace amble
