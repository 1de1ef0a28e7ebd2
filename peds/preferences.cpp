/*
 * Turns two environment variables into Preferences, reading them through the caller's lookup.
 * choice() matches each value without regard to ASCII case, and the first value it refuses fills
 * the shared error text.
 */
#include "peds/preferences.h"

#include <initializer_list>

namespace amble {

namespace {

// The position of `value` among `allowed` (in any case), or -1 after setting
// `error` to say what is allowed.
int choice(const char* name, const std::string& value, std::initializer_list<const char*> allowed,
           std::string& error) {
  std::string lower;
  for (char c : value) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  int index = 0;
  std::string list;
  for (const char* option : allowed) {
    if (lower == option) return index;
    list += (index++ == 0 ? "" : ", ") + std::string(option);
  }
  // An earlier error stays, so with two bad values only the first variable read is reported.
  if (error.empty()) error = std::string(name) + "=" + value + " is not one of " + list;
  return -1;
}

}  // namespace

PreferencesOrError readPreferences(const std::function<const char*(const char*)>& variable) {
  PreferencesOrError out;
  const auto read = [&](const char* name) {
    const char* value = variable(name);
    return std::string(value ? value : "");
  };
  if (const std::string keep = read("AMBLECRAFT_KEEP_INDICES"); !keep.empty()) {
    // Index 1 is the option that turns the setting on; a refused value gives -1 and so leaves it
    // false.
    out.preferences.keepIndices = choice("AMBLECRAFT_KEEP_INDICES", keep, {"0", "1"}, out.error) == 1;
  }
  if (const std::string format = read("AMBLECRAFT_EXPORT"); !format.empty()) {
    out.preferences.exportPng = choice("AMBLECRAFT_EXPORT", format, {"bmp", "png"}, out.error) == 1;
  }
  return out;
}

}  // namespace amble
