/*
 * Reads a JSON text into a tree of values by recursive descent and looks up members in that tree.
 * One cursor moves forward through the text: the first character of a value picks the routine that
 * reads it, and objects and arrays call back for their contents one level deeper. Each routine
 * returns false on failure, which unwinds the whole descent, and the first error noted is the one
 * reported.
 */
#include "convert/json_read.h"

namespace amble {

namespace {

// Holds a view of the text, not a copy, so the text must outlive the parser. The cursor and the
// error are not reset, so one parser serves one run.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Gives either a value or an error. The whole text must be used up: "1 2" reads the 1, skips the
  // space and fails with "text after the value at byte 3".
  JsonRead run() {
    JsonRead out;
    if (text_.size() > kMaxJsonBytes) {
      out.error = "longer than " + std::to_string(kMaxJsonBytes) + " bytes";
      return out;
    }
    JsonValue v;
    if (value(v, 0)) {
      space();
      if (at_ == text_.size()) {
        out.value = std::move(v);
        return out;
      }
      fail("text after the value");
    }
    out.error = error_;
    return out;
  }

 private:
  // Keeps the first error only and returns false so that callers can return it directly. The
  // position counts from 1 and is the cursor's, which may already stand past the offending
  // character.
  bool fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(at_ + 1);
    return false;
  }

  void space() {
    while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
  }

  // Compares only the word's own length, so "nullx" passes here; the x is then refused by whoever
  // expects a comma, a closing bracket or the end of the text.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
    at_ += word.size();
    return true;
  }

  bool value(JsonValue& v, int depth) {
    // The outermost value has depth 0 and each container adds one for its contents. The limit
    // bounds the recursion, and so the stack that a deeply nested text can use.
    if (depth > kMaxJsonDepth) return fail("nesting deeper than " + std::to_string(kMaxJsonDepth));
    space();
    if (at_ >= text_.size()) return fail("the text ends where a value should be");
    switch (text_[at_]) {
      case '{':
        return object(v, depth);
      case '[':
        return array(v, depth);
      case '"':
        v.kind = JsonValue::Kind::string;
        return string(v.string);
      case 't':
        v.kind = JsonValue::Kind::boolean;
        v.boolean = true;
        return literal("true");
      case 'f':
        v.kind = JsonValue::Kind::boolean;
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number(v);
    }
  }

  // After a comma the loop insists on another quoted name, so a trailing comma, as in {"a":1,}, is
  // an error.
  bool object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::object;
    ++at_;
    space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    while (true) {
      space();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member without a quoted name");
      std::string name;
      if (!string(name)) return false;
      space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("a member name without ':'");
      ++at_;
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      // Name and value are pushed together, so equal indices in the two lists belong together. A
      // repeated name is kept as a further entry.
      v.memberNames.push_back(std::move(name));
      v.memberValues.push_back(std::move(member));
      space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return true;
      }
      return fail("an object without ',' or '}'");
    }
  }

  // A trailing comma fails here too: in [1,] the closing bracket is taken for the start of a value
  // and ends as "an unknown value".
  bool array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::array;
    ++at_;
    space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    while (true) {
      JsonValue item;
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
      }
      return fail("an array without ',' or ']'");
    }
  }

  // Writes one code point as one to four bytes. For example 0x20AC takes the three-byte branch and
  // gives E2 82 AC. Surrogates are refused before this call, and a joined pair reaches at most
  // 0x10FFFF, so four bytes suffice.
  static void putUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  bool hex4(std::uint32_t& c) {
    // The cursor never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text_.size() - at_ < 4) return fail("a \\u escape cut short");
    c = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = text_[at_++];
      const char lower = static_cast<char>(h | 0x20);
      // Digits are tested on the character as read, since setting bit 0x20 would turn control
      // characters such as 0x11 into digits; only the letters use the folded form.
      const int digit = h >= '0' && h <= '9' ? h - '0' : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
      if (digit < 0) return fail("a \\u escape that is not hexadecimal");
      c = c << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Expects the cursor on the opening quote and appends to out, which holds a partial text after a
  // failure. Bytes from 0x80 up are copied as they are, without a check that they form valid
  // UTF-8.
  bool string(std::string& out) {
    ++at_;  // the opening quote
    while (true) {
      if (at_ >= text_.size()) return fail("a string without its closing quote");
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return fail("a string without its closing quote");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate");
            at_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return fail("a lone surrogate");
            // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return fail("a lone surrogate");
          }
          putUtf8(out, code);
          break;
        }
        default:
          return fail("an unknown escape");
      }
    }
  }

  // Checks the whole number but stores only integers within the range below. A fraction or
  // exponent, even in 1.0 or 1e3, is accepted and leaves v.integer untouched.
  bool number(JsonValue& v) {
    v.kind = JsonValue::Kind::number;
    const std::size_t start = at_;
    bool negative = false;
    if (at_ < text_.size() && text_[at_] == '-') {
      negative = true;
      ++at_;
    }
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const std::size_t intStart = at_;
    const std::size_t whole = digits();
    // Any character that starts no other value lands here, so an unmoved cursor means an unknown
    // value, while a lone minus sign means missing digits.
    if (whole == 0) return fail(at_ == start ? "an unknown value" : "a number without digits");
    if (whole > 1 && text_[intStart] == '0') return fail("a number with a leading 0");
    bool fraction = false;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return fail("a number without digits after '.'");
      fraction = true;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return fail("a number without digits in its exponent");
      fraction = true;
    }
    // Ten digits are enough for 2147483648, the largest size kept, and cannot overflow 64 bits;
    // leading zeros were refused above, so a longer number is out of range.
    if (!fraction && whole <= 10) {
      std::int64_t n = 0;
      for (std::size_t k = intStart; k < intStart + whole; ++k) n = n * 10 + (text_[k] - '0');
      if (negative) n = -n;
      // Both ends are included, so 2147483648 is stored although it does not fit a signed 32-bit
      // integer. A number beyond the range is still valid JSON and raises no error.
      if (n >= -(std::int64_t{1} << 31) && n <= (std::int64_t{1} << 31)) v.integer = n;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// The first of several equal names wins. The pointer leads into this value's own list, so it holds
// only while that list is unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (std::size_t k = 0; k < memberNames.size(); ++k) {
    if (memberNames[k] == name) return &memberValues[k];
  }
  return nullptr;
}

// A missing member and one that is not a number both give nullopt, so a caller who must tell them
// apart has to use member().
std::optional<std::int64_t> JsonValue::integerMember(std::string_view name) const {
  const JsonValue* m = member(name);
  if (!m || m->kind != Kind::number) return std::nullopt;
  return m->integer;
}

JsonRead readJson(std::string_view text) { return Parser(text).run(); }

}  // namespace amble
