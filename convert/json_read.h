// A small reader of JSON text, for the sheets' descriptions (ours and the
// ones Aseprite writes): objects, arrays, strings, numbers, true, false and
// null, into a tree of values. Bounded on every side: the text is at most
// kMaxJsonBytes, nesting at most kMaxJsonDepth deep, and a number is kept
// only as a whole number within +-2^31 (others are `fraction`s or too large,
// and read as such, never as a wrong integer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace amble {

constexpr std::size_t kMaxJsonBytes = 4 * 1024 * 1024;
constexpr int kMaxJsonDepth = 64;

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  // number: the whole number, when the text is one within +-2^31.
  std::optional<std::int64_t> integer;
  std::string string;  // string: the text, escapes resolved (UTF-8)
  std::vector<JsonValue> items;                   // array
  // object: the members' names and values, in the text's order
  std::vector<std::string> memberNames;
  std::vector<JsonValue> memberValues;

  // An object's member of that name (the first), or nullptr.
  const JsonValue* member(std::string_view name) const;
  // The member as a whole number, if it is one.
  std::optional<std::int64_t> integerMember(std::string_view name) const;
};

struct JsonRead {
  std::optional<JsonValue> value;  // empty when the text is not JSON
  std::string error;               // then: what, and at which byte
};

JsonRead readJson(std::string_view text);

}  // namespace amble
