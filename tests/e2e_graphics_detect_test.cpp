// The real program on a pseudo-terminal that plays a terminal's part in the
// start-up questions: answering like xterm as a VT340 (sixel), like kitty,
// or not at all. The protocol chosen shows in what a viewed frame is drawn
// with; keys typed while the program waits for the answers still arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/pty.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace std::chrono_literals;

const std::string kMainScreen = "Pedestrian Name:";
const std::string kQuestionsEnd = "\x1b[c";  // the device attributes, asked last

struct Terminal {
  const char* name;
  std::string answers;  // what the terminal sends back to the questions, "" for none
  std::string drawnWith;  // what a viewed frame is drawn with
};

const Terminal kTerminals[] = {
    // xterm -ti vt340: the attributes list 4 (sixel); the window and cell
    // sizes are told; the kitty query is ignored.
    {"xterm as VT340", "\x1b[4;384;640t\x1b[6;16;8t\x1bP1$r0;48:2::12:34:56m\x1b\\\x1b[?63;1;2;4;6;9;15;22c",
     "\x1bP0;0;0q\"1;1;320;240"},
    // kitty: the graphics query answered OK, then attributes without 4.
    {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;768;1280t\x1b[6;32;16t\x1bP1+r524742=382F382F38\x1b\\\x1b[?62;c",
     "\x1b_Ga=T,f=100,"},
    {"a terminal that does not answer", "", "\u2580"},
};

struct Game {
  Game() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG", fixtures::configFile(dir / "game" + "\\DATA\\PIXELMAP\\")));
  }
  TempDir dir;
};

const std::vector<std::string> kEnvironment = {"TERM=xterm-256color", "LANG=C.UTF-8"};

TEST(EndToEndGraphicsDetect, ProtocolChosenFromTheAnswersWithinTheCap) {
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    Game game;
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, kEnvironment);
    ASSERT_TRUE(pty.waitFor(kQuestionsEnd)) << pty.output();
    const auto asked = pty.arrival(pty.output().find(kQuestionsEnd));
    pty.write(t.answers);
    ASSERT_TRUE(pty.waitFor(kMainScreen)) << pty.output();
    const auto shown = pty.arrival(pty.output().find(kMainScreen));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(shown - asked).count();
    std::cout << "[ measure  ] " << t.name << ": main screen " << waited << " ms after the questions\n";
    if (t.answers.empty()) {
      // The questions are seen here a little after the program sent them, and
      // more so on a loaded machine (seen up to 60 ms late while the test
      // command's other steps ran beside it): the wait is known only to
      // within that.
      EXPECT_GE(waited, 100) << "the answers are awaited up to the cap";
      EXPECT_LT(waited, 200 + 300) << "and no longer";
    } else {
      EXPECT_LT(waited, 150) << "the end mark ends the wait";
    }
    const std::size_t before = pty.output().size();
    pty.write("\r");
    EXPECT_TRUE(pty.waitFor(t.drawnWith, before)) << pty.output().substr(before, 300);
    EXPECT_TRUE(pty.waitFor("ZIMWLK01.PIX  24 x 48", before)) << "the line of information";
    // Down: the next frame as one new image (or its changed cells) and the
    // line of information, not a repaint of the screen.
    pty.settle();
    const std::size_t step = pty.output().size();
    pty.write("\x1b[B");
    // (Blocks rewrite only the cells that change, of the line too.)
    ASSERT_TRUE(pty.waitFor(t.drawnWith == "\u2580" ? "2" : "ZIMWLK02.PIX", step));
    pty.settle();
    const std::string written = pty.output().substr(step);
    std::cout << "[ measure  ] " << t.name << ": " << written.size() << " bytes for one Down in the viewer\n";
    EXPECT_EQ(written.find("\x1b[2J"), std::string::npos);
    auto count = [&](const std::string& what) {
      int n = 0;
      for (std::size_t at = written.find(what); at != std::string::npos; at = written.find(what, at + 1)) ++n;
      return n;
    };
    if (t.drawnWith != "\u2580") {
      EXPECT_EQ(count(t.drawnWith.substr(0, 6)), 1);
    }
    // Back to the lists: the image goes.
    const std::size_t back = pty.output().size();
    pty.write(" ");
    ASSERT_TRUE(pty.waitFor(kMainScreen, back));
    if (t.drawnWith.rfind("\x1b_G", 0) == 0) {
      EXPECT_NE(pty.output().find("\x1b_Ga=d,d=I,i=1,q=2\x1b\\", back), std::string::npos);
    }
    EXPECT_NE(pty.output().find("\x1b[2J", back), std::string::npos);
  }
}

TEST(EndToEndGraphicsDetect, KeysTypedWhileTheAnswersAreAwaitedArrive) {
  // Esc, typed before the answers come (or instead of them), asks the quit
  // question; "y" answers it, and the terminal's modes come back as they were.
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    Game game;
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, kEnvironment);
    ASSERT_TRUE(pty.waitFor(kQuestionsEnd)) << pty.output();
    pty.write("\x1b" + t.answers);
    ASSERT_TRUE(pty.waitFor("Do You really want to Quit?")) << pty.output();
    pty.write("y");
    EXPECT_EQ(pty.waitForExit(), std::optional<int>(0));
    const termios after = pty.modes();
    const termios& before = pty.initialModes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

// xterm and foot tell their name and that each sixel image has registers of
// its own (mode 1070 set): the program makes them shared while it runs, each
// step in the viewer paints only what changed (P2 = 1), and the mode is set
// again on the way out, before the normal screen comes back. mlterm does not
// know the mode: it is left alone.
TEST(EndToEndGraphicsDetect, SixelRegistersSharedWhileTheProgramRuns) {
  const std::string vt340 = "\x1b[4;384;640t\x1b[6;16;8t";
  struct Case {
    const char* name;
    std::string answers;
    bool shared;
  } cases[] = {
      {"xterm telling its name", vt340 + "\x1bP>|XTerm(379)\x1b\\\x1b[?1070;1$y\x1b[?1;0;256S\x1b[?63;1;2;4;6;9;15;22c",
       true},
      {"mlterm", vt340 + "\x1b[?1070;0$y\x1b[?1;0;1024S\x1b[?63;1;2;3;4;6;7;15;18;22;29c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, kEnvironment);
    ASSERT_TRUE(pty.waitFor(kQuestionsEnd)) << pty.output();
    const std::size_t answered = pty.output().size();
    pty.write(c.answers);
    ASSERT_TRUE(pty.waitFor(kMainScreen, answered)) << pty.output();
    pty.write("\r");
    ASSERT_TRUE(pty.waitFor("ZIMWLK01.PIX", answered));
    pty.settle();
    const std::size_t step = pty.output().size();
    pty.write("\x1b[B");
    ASSERT_TRUE(pty.waitFor("ZIMWLK02.PIX", step));
    pty.settle();
    const std::string down = pty.output().substr(step);
    EXPECT_EQ(down.find("\x1bP0;1;0q") != std::string::npos, c.shared) << "only what changed, over the image before";
    pty.write(" ");
    ASSERT_TRUE(pty.waitFor(kMainScreen, step));
    pty.write("\x1b");
    ASSERT_TRUE(pty.waitFor("Do You really want to Quit?", step)) << pty.output();
    pty.write("y");
    EXPECT_EQ(pty.waitForExit(), std::optional<int>(0));
    const std::string out = pty.output();
    const std::size_t on = out.find("\x1b[?1070l", answered);
    const std::size_t off = out.rfind("\x1b[?1070h");
    const std::size_t normal = out.rfind("\x1b[?1049l");
    if (!c.shared) {
      EXPECT_EQ(on, std::string::npos);
      EXPECT_EQ(off, std::string::npos);
      continue;
    }
    ASSERT_NE(on, std::string::npos);
    EXPECT_LT(on, out.find("\x1bP0;", answered)) << "shared before the first image";
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, out.rfind("\x1bP0;"));
    EXPECT_LT(off, normal) << "set again before the normal screen";
  }
}

// Reads the program's output for `time`, so it never waits on a full pty.
void pause(PtySession& pty, std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    pty.pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
  }
}

// The VT340 answers of xterm with every Esc-letter pair made one C1 byte, raw
// or encoded in UTF-8, as xterm sends them after S8C1T.
std::string eightBit(const std::string& sevenBit, const std::string& lead) {
  std::string out;
  for (std::size_t i = 0; i < sevenBit.size(); ++i) {
    out += sevenBit[i] == '\x1b' ? lead + static_cast<char>(sevenBit[++i] + 0x40) : std::string(1, sevenBit[i]);
  }
  return out;
}

TEST(EndToEndGraphicsDetect, AnswersLateInPiecesOrEightBitAreNoKeys) {
  // Each answer holds letters that are commands ("r" of "1$r" restores, "E"
  // exports, "N" leaves the quit question); typed, they would change files.
  // ZIM.BAK differs from ZIM.PIX here, so a restore would show.
  const std::string xterm = kTerminals[0].answers;
  const std::string refused = "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\" + xterm;
  struct Piece {
    int afterMs;  // after the questions, or after the piece before
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
  } cases[] = {
      {"8-bit, raw", {{0, eightBit(xterm, "")}}},
      {"8-bit, in UTF-8", {{0, eightBit(xterm, "\xc2")}}},
      {"7-bit, in two pieces 250 ms apart, cut after 1$",
       {{0, xterm.substr(0, xterm.find("1$") + 2)}, {250, xterm.substr(xterm.find("1$") + 2)}}},
      {"7-bit, cut after the Esc of a refusal", {{0, "\x1b"}, {250, refused.substr(1)}}},
      {"8-bit, after the wait, in three pieces",
       {{400, eightBit(xterm, "").substr(0, 12)},
        {100, eightBit(xterm, "").substr(12, 20)},
        {100, eightBit(xterm, "").substr(32)}}},
      {"7-bit refusal, after the wait, a byte at a time", {}},
  };
  for (char b : refused) cases[5].pieces.push_back({cases[5].pieces.empty() ? 400 : 2, std::string(1, b)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    const std::string pixDir = game.dir / "game/DATA/PIXELMAP/";
    std::filesystem::copy_file(pixDir + "MOO.PIX", pixDir + "ZIM.BAK");
    const auto before = treeHashes(game.dir.path());
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, kEnvironment);
    ASSERT_TRUE(pty.waitFor(kQuestionsEnd)) << pty.output();
    for (const Piece& piece : c.pieces) {
      pause(pty, std::chrono::milliseconds(piece.afterMs));
      pty.write(piece.bytes);
    }
    ASSERT_TRUE(pty.waitFor(kMainScreen)) << pty.output();
    pause(pty, 700ms);  // every delay run out
    const std::string shown = pty.output();
    for (const char* message : {"Restored from backup", "Exported To", "Imported From", "All "}) {
      EXPECT_EQ(shown.find(message), std::string::npos) << message;
    }
    EXPECT_EQ(treeHashes(game.dir.path()), before);
    pty.write("\x1b");
    ASSERT_TRUE(pty.waitFor("Do You really want to Quit?"));
    pty.write("y");
    EXPECT_EQ(pty.waitForExit(), std::optional<int>(0));
    EXPECT_EQ(treeHashes(game.dir.path()), before);
  }
}

// The most memory the process has held so far, in kB (VmHWM).
long peakKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(EndToEndGraphicsDetect, AHugeReportedSizeGivesAPictureOfAtMost4096Pixels) {
  // A window of 65535 x 65535 pixels in the kernel's size, or cells of 5000 x
  // 5000 pixels in the terminal's answer: the frame is drawn at scale 12,
  // 3840 x 2880, not at hundreds (gigabytes of picture).
  struct Case {
    const char* what;
    int pixelWidth, pixelHeight;
    std::string answers;
  } cases[] = {
      {"a 65535 x 65535 window", 65535, 65535, "\x1b[?63;4c"},
      {"5000 x 5000 cells", 0, 0, "\x1b[6;5000;5000t\x1b[?63;4c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, kEnvironment, 80, 24, c.pixelWidth, c.pixelHeight);
    ASSERT_TRUE(pty.waitFor(kQuestionsEnd)) << pty.output();
    pty.write(c.answers);
    ASSERT_TRUE(pty.waitFor(kMainScreen)) << pty.output();
    const std::size_t before = pty.output().size();
    pty.write("\r");
    EXPECT_TRUE(pty.waitFor("\x1bP0;0;0q\"1;1;3840;2880", before)) << pty.output().substr(before, 200);
    pty.settle();
    const long peak = peakKb(pty.pid());
    std::cout << "[ measure  ] " << c.what << ": peak " << peak / 1024 << " MB\n";
    EXPECT_LT(peak, 600 * 1024);
    pty.write(" \x1by");
    EXPECT_EQ(pty.waitForExit(), std::optional<int>(0));
  }
}

TEST(EndToEndGraphicsDetect, OverridesNeedNoAnswers) {
  // Blocks and a colour depth named: nothing is asked, nothing awaited.
  Game game;
  std::vector<std::string> env = kEnvironment;
  env.push_back("AMBLECRAFT_GRAPHICS=blocks");
  env.push_back("AMBLECRAFT_COLORS=256");
  PtySession pty(game.dir.path(), {AMBLE_BINARY}, env);
  ASSERT_TRUE(pty.waitFor(kMainScreen)) << pty.output();
  EXPECT_EQ(pty.output().find(kQuestionsEnd), std::string::npos);
  // Named sixel: sixel, whatever the terminal answers.
  std::vector<std::string> sixel = kEnvironment;
  sixel.push_back("AMBLECRAFT_GRAPHICS=sixel");
  PtySession forced(game.dir.path(), {AMBLE_BINARY}, sixel);
  ASSERT_TRUE(forced.waitFor(kQuestionsEnd));
  forced.write("\x1b[?62;c");
  ASSERT_TRUE(forced.waitFor(kMainScreen));
  forced.write("\r");
  EXPECT_TRUE(forced.waitFor("\x1bP0;0;0q"));
}

TEST(EndToEndGraphicsDetect, UnusableTerminalsAndSettingsAreRefused) {
  Game game;
  struct Case {
    std::string variable, message;
  } cases[] = {
      {"TERM=dumb", "amblecraft: TERM=dumb: this terminal cannot place its cursor"},
      {"AMBLECRAFT_GRAPHICS=iterm", "amblecraft: AMBLECRAFT_GRAPHICS=iterm is not one of sixel, kitty, blocks"},
      {"AMBLECRAFT_ASPECT=wide", "amblecraft: AMBLECRAFT_ASPECT=wide is not one of square, vga"},
      {"AMBLECRAFT_COLORS=8", "amblecraft: AMBLECRAFT_COLORS=8 is not one of 16, 256, 24bit"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = {c.variable, "LANG=C.UTF-8"};
    if (c.variable.rfind("TERM=", 0) != 0) env.push_back("TERM=xterm");
    PtySession pty(game.dir.path(), {AMBLE_BINARY}, env);
    EXPECT_EQ(pty.waitForExit(), std::optional<int>(2)) << c.variable;
    pty.settle(100ms);
    EXPECT_NE(pty.output().find(c.message), std::string::npos) << pty.output();
    EXPECT_EQ(pty.output().find("\x1b[?1049h"), std::string::npos) << "the screen was not taken";
  }
}

}  // namespace
}  // namespace amble::testing
