// The start-up answers of a terminal, told apart from keys typed meanwhile.
#include "host/graphics_detect.h"

#include <gtest/gtest.h>

#include "host/terminal_settings.h"

namespace amble {
namespace {

TEST(ReplyReader, AnswersInPiecesAmongKeys) {
  // A cursor key and a letter typed among the answers, everything arriving a
  // byte at a time, and a key typed after the end mark.
  const std::string bytes =
      "\x1b_Gi=31;OK\x1b\\\x1b[Ax\x1b[4;600;800t\x1b[6;20;10t\x1bP1$r48:2:12:34:56m\x1b\\\x1b[?62;4;22cq";
  ReplyReader reader;
  for (char b : bytes) reader.feed(std::string_view(&b, 1));
  ASSERT_TRUE(reader.done());
  const TerminalReport& r = reader.report();
  EXPECT_TRUE(r.kitty);
  EXPECT_TRUE(r.sixel);
  EXPECT_TRUE(r.truecolor);
  EXPECT_EQ(r.windowWidth, 800);
  EXPECT_EQ(r.windowHeight, 600);
  EXPECT_EQ(r.cellWidth, 10);
  EXPECT_EQ(r.cellHeight, 20);
  EXPECT_EQ(reader.takeTyped(), "\x1b[Axq");
}

TEST(ReplyReader, EightBitAnswersSplitAnywhere) {
  // The answers of xterm after S8C1T: C1 bytes raw, or encoded in UTF-8; in
  // two pieces cut at every byte; a key typed before them.
  const std::string sevenBit = "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;20;10t\x1bP1$r48:2:12:34:56m\x1b\\\x1b[?62;4;22c";
  for (const std::string lead : {"", "\xc2"}) {
    std::string answers;
    for (std::size_t i = 0; i < sevenBit.size(); ++i) {
      answers += sevenBit[i] == '\x1b' ? lead + static_cast<char>(sevenBit[++i] + 0x40) : std::string(1, sevenBit[i]);
    }
    for (std::size_t cut = 0; cut <= answers.size(); ++cut) {
      ReplyReader reader;
      reader.feed("x" + answers.substr(0, cut));
      reader.feed(answers.substr(cut));
      ASSERT_TRUE(reader.done()) << lead.size() << " " << cut;
      const TerminalReport& r = reader.report();
      EXPECT_TRUE(r.kitty && r.sixel && r.truecolor) << lead.size() << " " << cut;
      EXPECT_EQ(r.windowWidth, 800);
      EXPECT_EQ(r.cellHeight, 20);
      EXPECT_EQ(reader.takeTyped(), "x") << lead.size() << " " << cut;
    }
  }
}

TEST(ReplyReader, HalfAnAnswerAtTheDeadlineIsDroppedWhenItEnds) {
  // The time is up in the middle of an answer: its first piece goes on to
  // the keys, where the rest, arriving later, completes it and nothing is
  // typed; not its "r" (a restore), nor its Esc (the quit question).
  for (const std::string answer : {"\x1bP1$r48:2:12:34:56m\x1b\\", "\x90" "1$r0m\x9c", "\xc2\x90" "1$r0m\xc2\x9c",
                                   "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\"}) {
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
      ReplyReader reader;
      reader.feed(answer.substr(0, cut));
      reader.finish();
      KeyDecoder keys;
      keys.feed(reader.takeTyped(), 200);
      keys.tick(220);
      keys.feed(answer.substr(cut), 400);
      keys.tick(2000);
      EXPECT_FALSE(keys.hasKey()) << ::testing::PrintToString(answer) << " cut at " << cut << ": "
                                  << ::testing::PrintToString(keys.takeKey());
    }
  }
}

TEST(ReplyReader, RefusalsAndPaletteColoursAreNoCapabilities) {
  ReplyReader reader;
  reader.feed("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1bP1$r48;5;23m\x1b\\\x1bP0+r524742\x1b\\\x1b[?1;2c");
  ASSERT_TRUE(reader.done());
  EXPECT_FALSE(reader.report().kitty);
  EXPECT_FALSE(reader.report().sixel);
  EXPECT_FALSE(reader.report().truecolor);
  EXPECT_EQ(reader.takeTyped(), "");
}

// What each terminal answered about its sixel registers and its name (the
// answers of xterm 379 as a VT340, foot 1.13.1 and mlterm 3.9.0, as they
// sent them), and how its images are sent then.
TEST(ReplyReader, SixelRegistersAndTheTerminalsName) {
  struct Case {
    const char* what;
    std::string answers;
    int privateRegisters, colourRegisters;
    std::string name;
    int shared;
    bool setShared, keepsBeneath;
  } cases[] = {
      {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[?1070;1$y\x1b[?1;0;256S\x1b[?63;1;2;4;6;9;15;16;22;28c", 1, 256,
       "XTerm(379)", 256, true, true},
      {"foot", "\x1bP>|foot(1.13.1)\x1b\\\x1b[?1070;1$y\x1b[?1;0;1024S\x1b[?62;4;22c", 1, 1024, "foot(1.13.1)",
       256, true, true},
      // mlterm does not know the mode and tells no name.
      {"mlterm", "\x1b[?1070;0$y\x1b[?1;0;1024S\x1b[?63;1;2;3;4;6;7;15;18;22;29c", 0, 1024, "", 0, false, false},
      {"shared already, 64 registers", "\x1b[?1070;2$y\x1b[?1;0;64S\x1b[?62;4c", 2, 64, "", 64, false, false},
      {"the register count refused", "\x1b[?1070;4$y\x1b[?1;3;0S\x1b[?62;4c", 4, 0, "", 256, false, false},
      {"no answers but the attributes", "\x1b[?62;4c", 0, 0, "", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyReader reader;
    reader.feed(c.answers);
    ASSERT_TRUE(reader.done());
    const TerminalReport& r = reader.report();
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.privateRegisters, c.privateRegisters);
    EXPECT_EQ(r.colourRegisters, c.colourRegisters);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(reader.takeTyped(), "");
    const SixelTerminal t = sixelTerminal(r);
    EXPECT_EQ(t.sharedRegisters, c.shared);
    EXPECT_EQ(t.setShared, c.setShared);
    EXPECT_EQ(t.keepsBeneath, c.keepsBeneath);
  }
}

TEST(ReplyReader, WhatIsLeftWhenTheTimeIsUpIsTyped) {
  // No end mark: a lone Esc (a key) and a half answer are the user's.
  ReplyReader reader;
  reader.feed("a\x1b");
  EXPECT_FALSE(reader.done());
  reader.finish();
  EXPECT_EQ(reader.takeTyped(), "a\x1b");
  ReplyReader half;
  half.feed("\x1b[4;60");
  half.finish();
  EXPECT_EQ(half.takeTyped(), "\x1b[4;60");
  EXPECT_EQ(half.report().windowWidth, 0);
}

TEST(TerminalSettings, EnvironmentDecides) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::optional<Graphics> graphics;
    std::optional<Colours> colours;
    Aspect aspect;
    bool utf8;
  } cases[] = {
      {{{"LANG", "en_GB.UTF-8"}}, std::nullopt, std::nullopt, Aspect::vga, true},
      {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "C"}}, std::nullopt, std::nullopt, Aspect::vga, false},
      {{{"LC_CTYPE", "de_DE.ISO-8859-1"}, {"LANG", "C.utf8"}}, std::nullopt, std::nullopt, Aspect::vga, false},
      {{}, std::nullopt, std::nullopt, Aspect::vga, false},
      {{{"AMBLECRAFT_GRAPHICS", "Kitty"}, {"AMBLECRAFT_ASPECT", "square"}, {"COLORTERM", "truecolor"}},
       Graphics::kitty, Colours::truecolor, Aspect::square, false},
      {{{"AMBLECRAFT_COLORS", "16"}, {"COLORTERM", "truecolor"}}, std::nullopt, Colours::ansi16, Aspect::vga, false},
      {{{"AMBLECRAFT_GRAPHICS", "blocks"}, {"AMBLECRAFT_COLORS", "24bit"}}, Graphics::blocks, Colours::truecolor,
       Aspect::vga, false},
  };
  for (const Case& c : cases) {
    const SettingsOrError s = readTerminalSettings([&](const char* name) -> const char* {
      for (const auto& [key, value] : c.env) {
        if (std::string(key) == name) return value;
      }
      return nullptr;
    });
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.settings.graphics, c.graphics);
    EXPECT_EQ(s.settings.colours, c.colours);
    EXPECT_EQ(s.settings.aspect, c.aspect);
    EXPECT_EQ(s.settings.utf8, c.utf8);
  }
}

}  // namespace
}  // namespace amble
