// UTF-8 written and read by the one helper, against glibc's iconv (nobody
// here wrote it): every code point written, every sequence of one and two
// bytes and every three- and four-byte sequence of the first bytes that
// start them read, with the same verdict and the same character.
#include "machine/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>

namespace amble {
namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ready() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The whole of `in` converted, or nullopt when iconv refuses any of it.
  std::optional<std::string> convert(std::string in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(16, '\0');
    char* inp = in.data();
    std::size_t inLeft = in.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::string utf32(char32_t cp) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((cp >> shift) & 0xFF);
  return out;
}

TEST(Utf8, EveryCodePointWrittenAsIconvWritesIt) {
  Iconv toUtf8("UTF-8", "UTF-32LE");
  ASSERT_TRUE(toUtf8.ready());
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string ours;
    appendUtf8(ours, cp);
    ASSERT_EQ(std::optional<std::string>(ours), toUtf8.convert(utf32(cp))) << std::hex << "U+" << static_cast<unsigned>(cp);
    const Utf8Read back = readUtf8(ours);
    ASSERT_TRUE(back.state == Utf8Read::State::character && back.cp == cp && back.length == ours.size());
  }
}

// Reads `bytes` both ways: iconv takes it whole as one character, or not.
void expectSameVerdict(Iconv& toUtf32, const std::string& bytes) {
  const std::optional<std::string> theirs = toUtf32.convert(bytes);
  const Utf8Read ours = readUtf8(bytes);
  const bool oneCharacter = ours.state == Utf8Read::State::character && ours.length == bytes.size();
  ASSERT_EQ(oneCharacter, theirs.has_value() && theirs->size() == 4) << testing::PrintToString(bytes);
  if (oneCharacter) {
    ASSERT_EQ(utf32(ours.cp), *theirs);
  }
}

TEST(Utf8, SequencesReadAsIconvReadsThem) {
  Iconv toUtf32("UTF-32LE", "UTF-8");
  ASSERT_TRUE(toUtf32.ready());
  for (int a = 0; a < 256; ++a) {
    expectSameVerdict(toUtf32, std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) expectSameVerdict(toUtf32, {static_cast<char>(a), static_cast<char>(b)});
  }
  // Three bytes after E0-EF; four after F0-F4 with the last byte one of a
  // few (its rules are those of the third's).
  for (int a = 0xE0; a <= 0xF4; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        if (a <= 0xEF) {
          expectSameVerdict(toUtf32, {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        } else {
          for (int d : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
            expectSameVerdict(toUtf32, {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                        static_cast<char>(d)});
          }
        }
      }
    }
  }
}

// Where a read stops short, for the key decoder's sake: how much it takes.
TEST(Utf8, StrayBrokenAndCutReads) {
  using State = Utf8Read::State;
  struct Case {
    const char* bytes;
    State state;
    std::size_t length;
  } cases[] = {
      {"\x80", State::stray, 1},          {"\xC1\x81", State::stray, 1},      {"\xF5\x80\x80\x80", State::stray, 1},
      {"\xC3" "A", State::broken, 1},     {"\xE2\x82" "A", State::broken, 2}, {"\xE0\x80\x80", State::broken, 3},
      {"\xED\xA0\x80", State::broken, 3}, {"\xF4\x90\x80\x80", State::broken, 4},
      {"\xC3", State::cut, 1},            {"\xF0\x9F\x98", State::cut, 3},
  };
  for (const Case& c : cases) {
    const Utf8Read r = readUtf8(c.bytes);
    EXPECT_EQ(r.state, c.state) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(r.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8, LengthCountsCharactersAndEachStrayByte) {
  EXPECT_EQ(utf8Length(""), 0u);
  EXPECT_EQ(utf8Length("ZIM\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80"), 6u);
  EXPECT_EQ(utf8Length("A\xFF\xE2\x94" "B"), 5u);
}

TEST(UpperCase, LettersOnly) {
  EXPECT_EQ(upperCase("zim-walk_01.pix \x82\xE9{}`@"), "ZIM-WALK_01.PIX \x82\xE9{}`@");
}

}  // namespace
}  // namespace amble
