// The terminal's key decoder: byte sequences of common terminals to key texts.
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/pc.h"

namespace amble {
namespace {

std::vector<std::string> decodeAll(KeyDecoder& d) {
  std::vector<std::string> keys;
  while (d.hasKey()) keys.push_back(d.takeKey());
  return keys;
}

// Feeds `bytes` at time 0, then lets the Esc delay run out.
std::vector<std::string> decode(const std::string& bytes) {
  KeyDecoder d;
  d.feed(bytes, 0);
  d.tick(1000);
  return decodeAll(d);
}

const std::string Up = key::extended(key::up), Down = key::extended(key::down),
                  Left = key::extended(key::left), Right = key::extended(key::right),
                  Home = key::extended(key::home), End = key::extended(key::end), Esc = "\x1b";

TEST(KeyDecoder, SequencesOfCommonTerminals) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"\x1b[A", {Up}}, {"\x1b[B", {Down}}, {"\x1b[C", {Right}}, {"\x1b[D", {Left}},
      {"\x1bOA", {Up}}, {"\x1bOB", {Down}}, {"\x1bOC", {Right}}, {"\x1bOD", {Left}},
      {"\x1b[H", {Home}}, {"\x1b[F", {End}}, {"\x1bOH", {Home}}, {"\x1bOF", {End}},
      {"\x1b[1~", {Home}}, {"\x1b[7~", {Home}}, {"\x1b[4~", {End}}, {"\x1b[8~", {End}},
      // Modifiers are ignored: Ctrl-Up is Up, Shift-End is End.
      {"\x1b[1;5A", {Up}}, {"\x1b[1;2F", {End}}, {"\x1b[1;3D", {Left}}, {"\x1b[1;5~", {Home}},
      {"\r", {"\r"}}, {"\n", {"\r"}}, {"\t", {"\t"}}, {"\x05", {"\x05"}}, {"\x7f", {"\b"}}, {"\b", {"\b"}},
      {"aZ", {"a", "Z"}}, {"\x1b[A\x1b[B\r", {Up, Down, "\r"}},
      // Esc then something that starts no sequence: Esc, then that key.
      {"\x1bx", {Esc, "x"}}, {"\x1b\r", {Esc, "\r"}}, {"\x1b\x1b[A", {Esc, Up}},
      // Unknown sequences vanish whole: Insert, Delete, Page Up, F1 (three
      // forms), F5, mouse-free SGR sequences, bracketed-paste markers.
      {"\x1b[2~x", {"x"}}, {"\x1b[3~", {}}, {"\x1b[5~", {}}, {"\x1bOP", {}}, {"\x1b[11~", {}},
      {"\x1b[[A", {}}, {"\x1b[15;5~", {}}, {"\x1b[?1;2c", {}}, {"\x1b[200~", {}}, {"\x1b[Z", {}},
      // A terminal's answer arriving late is no key; nor is Alt+P (Esc "P"),
      // which begins one.
      {"\x1bP1$r0m\x1b\\x", {"x"}}, {"\x1b_Gi=31;OK\x1b\\", {}}, {"\x1b]11;rgb:0/0/0\a\r", {"\r"}},
      {"\x1bP", {}}, {"\x1bP1$r0m\x1b[A", {Up}}, {"\x1bP1$r\x18r", {"r"}},
      // 8-bit cursor keys, raw and in UTF-8.
      {"\x9b" "A", {Up}}, {"\x8f" "B", {Down}}, {"\xc2\x9b" "1~", {Home}}, {"\xc2\x8f" "F", {End}},
      // A broken sequence is dropped up to the byte that breaks it.
      {"\x1b[1\ry", {"\r", "y"}},
      // An Esc or "[" typed alone after Esc, with nothing after it.
      {"\x1b", {Esc}}, {"\x1b[", {Esc, "["}}, {"\x1bO", {Esc, "O"}},
      // UTF-8: a character of the code page is its CP437 byte; others "?";
      // the PC's control glyphs never turn into control keys.
      {"\xc3\xa9", {"\x82"}}, {"\xe2\x96\x91", {"\xb0"}}, {"\xe2\x82\xac", {"?"}},
      {"\xf0\x9f\x98\x80", {"?"}}, {"\xe2\x99\xa3", {"?"}}, {"\xe2\x8c\x82", {"?"}},
      {"\x80", {}}, {"\xc2\x85", {}}, {"\xc3" "a", {"?", "a"}}, {"\xe2\x96", {"?"}}, {std::string(1, '\0'), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << "bytes: " << ::testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  const std::string seq = "\x1b[1;5A";
  for (std::size_t cut = 1; cut < seq.size(); ++cut) {
    KeyDecoder d;
    d.feed(seq.substr(0, cut), 0);
    EXPECT_FALSE(d.hasKey());
    d.feed(seq.substr(cut), 10);
    EXPECT_EQ(decodeAll(d), std::vector<std::string>{Up}) << cut;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsAtMostTheDelay) {
  KeyDecoder d;
  EXPECT_EQ(d.waitMs(0), -1);
  d.feed("\x1b", 100);
  EXPECT_FALSE(d.hasKey());
  EXPECT_EQ(d.waitMs(100), 50);
  EXPECT_EQ(d.waitMs(130), 20);
  d.tick(149);
  EXPECT_FALSE(d.hasKey());
  d.tick(150);
  EXPECT_EQ(decodeAll(d), std::vector<std::string>{Esc});
  EXPECT_EQ(d.waitMs(150), -1);
}

TEST(KeyDecoder, DelayCountsFromTheEscapeNotFromEarlierKeys) {
  KeyDecoder d;
  d.feed("a", 0);
  d.feed("b\x1b", 200);
  EXPECT_EQ(decodeAll(d), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.waitMs(200), 50);
  d.tick(240);
  EXPECT_FALSE(d.hasKey());
  d.feed("[B", 245);  // the rest of the sequence, just in time
  EXPECT_EQ(decodeAll(d), std::vector<std::string>{Down});
}

TEST(KeyDecoder, LongSequences) {
  // Any number of parameters before the final byte: still the key.
  EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "Ax"), (std::vector<std::string>{Up, "x"}));
  // An endless run of parameter bytes is dropped without waiting for more.
  KeyDecoder d;
  d.feed("\x1b[" + std::string(100, '1'), 0);
  EXPECT_FALSE(d.hasKey());
  EXPECT_EQ(d.waitMs(0), -1);
}

// A terminal's answers in each form it may send them: 7-bit; 8-bit C1 bytes
// (as after S8C1T); C1 encoded in UTF-8 (as xterm sends them in UTF-8 mode).
std::vector<std::string> answerForms() {
  const std::vector<std::string> sevenBit = {
      "\x1b[?63;1;2;4;6;9;15;22c", "\x1b[4;600;800t", "\x1b[6;20;10t", "\x1bP1$r0;48:2::12:34:56m\x1b\\",
      "\x1bP1+r524742=382F382F38\x1b\\", "\x1bP0+r524742\x1b\\", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\",
      "\x1b]11;rgb:0000/0000/0000\a",
  };
  auto c1 = [](const std::string& s, const std::string& lead) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1b' && i + 1 < s.size()) {
        out += lead + static_cast<char>(s[++i] + 0x40);  // Esc [ is CSI, Esc \ is ST, ...
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::string> forms = sevenBit;
  for (const std::string& s : sevenBit) {
    forms.push_back(c1(s, ""));
    forms.push_back(c1(s, "\xc2"));
  }
  return forms;
}

TEST(KeyDecoder, AnswersInAnyFormSplitAtAnyByteAreNoKeys) {
  // Each answer between two typed keys, in two pieces cut at every byte, the
  // second piece just within the 300 ms a begun function may wait, or soon
  // after the first. Only the keys come out, and at most an Esc: an answer
  // cut right after its 7-bit Esc has given the Esc its 50 ms, and the rest,
  // seen to be an answer's, is still dropped.
  for (const std::string& answer : answerForms()) {
    for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
      for (std::int64_t gap : {20, 290}) {
        KeyDecoder d;
        d.feed("a" + answer.substr(0, cut), 0);
        d.tick(gap);
        d.feed(answer.substr(cut) + "b", gap);
        d.tick(gap + 1000);
        std::vector<std::string> expected = {"a", "b"};
        if (cut == 1 && answer[0] == '\x1b' && gap > KeyDecoder::kEscapeDelayMs) expected = {"a", Esc, "b"};
        EXPECT_EQ(decodeAll(d), expected) << ::testing::PrintToString(answer) << " cut at " << cut << ", " << gap;
      }
    }
  }
}

TEST(KeyDecoder, HalfAnAnswerWaitsItsTimeThenGoes) {
  KeyDecoder d;
  d.feed("\x90" "1$r48:2:1", 1000);
  EXPECT_EQ(d.waitMs(1000), 300);
  d.feed("2:34", 1200);  // more of it: the time still counts from its start
  d.tick(1299);
  EXPECT_FALSE(d.hasKey());
  d.tick(1300);
  EXPECT_EQ(d.waitMs(1300), -1);
  EXPECT_FALSE(d.hasKey()) << "dropped, not typed";
  // A lone Esc still gets its 50 ms, and a key typed after it is no answer.
  d.feed("\x1b", 2000);
  d.tick(2050);
  d.feed("r", 2060);
  EXPECT_EQ(decodeAll(d), (std::vector<std::string>{Esc, "r"}));
  // A long answer is not kept whole while its end is awaited.
  d.feed("\x1b_G" + std::string(100000, 'A'), 3000);
  d.feed("\x1b\\x", 3100);
  EXPECT_EQ(decodeAll(d), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace amble
