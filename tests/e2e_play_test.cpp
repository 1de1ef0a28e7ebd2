// `amblecraft play` on a pseudo-terminal: the frames arrive in order at the
// rate asked for, a key ends it, and the terminal's modes come back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace std::chrono_literals;

// The config names the picture directory in DOS form, with backslashes after the host path and one
// at the end. `dir` is a member, so it is constructed before the constructor's body writes into
// it.
struct Game {
  Game() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG", fixtures::configFile(dir / "game" + "\\DATA\\PIXELMAP\\")));
  }
  TempDir dir;
};

TEST(EndToEndPlay, FramesInOrderAtTheRateUntilAKey) {
  Game game;
  // A sixel terminal: every frame is one image and one line of information.
  PtySession pty(game.dir.path(), {AMBLE_BINARY, "play", "ZIM", "--fps", "20", "--frames", "2-4"},
                 {"TERM=xterm-256color", "LANG=C.UTF-8", "AMBLECRAFT_GRAPHICS=sixel"});
  // The test plays the terminal here: ESC [ c asks for the device attributes, and the reply, sent
  // only once the question has arrived, lists attribute 4, sixel graphics.
  ASSERT_TRUE(pty.waitFor("\x1b[c")) << pty.output();
  pty.write("\x1b[?63;4c");
  // About 1.5 s of frames.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 1500ms) pty.pump(20ms);
  const std::string& out = pty.output();
  std::vector<int> frames;
  std::vector<std::chrono::steady_clock::time_point> times;
  // The mark ends just before the number, so atoi starts on its digits and stops at the first
  // character after them.
  const std::string mark = "ZIM.PIX  frame ";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    frames.push_back(std::atoi(out.c_str() + at + mark.size()));
    times.push_back(pty.arrival(at));
  }
  // At 20 a second, 1.5 s gives about 30 frames, so 20 leaves slack. Stopping here also keeps
  // times[1] and the division by size - 2 below valid.
  ASSERT_GE(frames.size(), 20u);
  // The range 2-4 repeats: indexes 0, 1, 2, 3 expect frames 2, 3, 4, 2.
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], 2 + static_cast<int>(i % 3)) << i;
  EXPECT_EQ(out.find(mark + "1 "), std::string::npos);
  EXPECT_EQ(out.find(mark + "5 "), std::string::npos);
  // Each frame one image.
  int images = 0;
  for (std::size_t at = out.find("\x1bP0;0;0q"); at != std::string::npos; at = out.find("\x1bP0;0;0q", at + 1)) ++images;
  EXPECT_EQ(images, static_cast<int>(frames.size()));
  // The rate, from the second frame to the last (the first waits for the
  // terminal's answers).
  const double ms = std::chrono::duration<double, std::milli>(times.back() - times[1]).count();
  // Leaving out the first frame, n frames have n - 2 gaps: 30 frames give 28.
  const double perFrame = ms / static_cast<double>(frames.size() - 2);
  std::cout << "[ measure  ] play --fps 20: " << perFrame << " ms a frame over " << frames.size() << " frames\n";
  // 20 frames a second is 50 ms each; 20% either way allows 40 to 60 ms.
  EXPECT_GT(perFrame, 50 * 0.8);
  EXPECT_LT(perFrame, 50 * 1.2);

  pty.write("q");
  EXPECT_EQ(pty.waitForExit(), std::optional<int>(0));
  // Read only after the exit, when the program has had its chance to restore the modes.
  const termios after = pty.modes();
  EXPECT_EQ(after.c_lflag, pty.initialModes().c_lflag);
  EXPECT_EQ(after.c_iflag, pty.initialModes().c_iflag);
  EXPECT_EQ(after.c_oflag, pty.initialModes().c_oflag);
  EXPECT_NE(pty.output().rfind("\x1b[?1049l"), std::string::npos) << "the normal screen is back";
}

TEST(EndToEndPlay, WrongOptionsAndNoTerminal) {
  Game game;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--fps", "0"}, "amblecraft: --fps 0: not a number of frames a second from 1 to 100"},
      {{"--frames", "4-2"}, "amblecraft: --frames 4-2: the range is backwards (the first frame comes first, as in 2-4)"},
      {{"--frames", "2-9"}, "amblecraft: --frames 2-9: ZIM.PIX holds frames 1 to 5"},
      {{"--frames", "x"}, "amblecraft: --frames x: not a range of frame numbers such as 2-5"},
      {{}, "amblecraft: play needs a terminal"},
  };
  for (const Case& c : cases) {
    // The shell takes the game directory as $0 and the command as "$@". Errors join the captured
    // output, and stdin from /dev/null is no terminal, which the case without options needs. The
    // other cases show that options are checked before the terminal.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && \"$@\" 2>&1 </dev/null", game.dir.path(),
                                     AMBLE_BINARY, "play", "ZIM"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    int status = 0;
    const std::string out = runCommand(argv, &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace amble::testing
