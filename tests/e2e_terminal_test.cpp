// The terminal front-end end to end: output size, idle CPU, signals, resize.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMainScreen = "Pedestrian Name:";

// A configured demo game, so the program goes straight to the main screen.
struct ConfiguredGame {
  ConfiguredGame() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG", fixtures::configFile(dir / "game" + "\\DATA\\PIXELMAP\\")));
  }
  TempDir dir;
};

// Polls until `done` holds, every 20 ms; false on timeout.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// User plus system CPU time of a process, in clock ticks.
long cpuTicks(int pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(EndToEndTerminal, OneCursorKeyWritesOnlyTheChangedCells) {
  ConfiguredGame game;
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen));
  const std::string log = game.dir / "output.bin";
  tmux.tmux({"pipe-pane", "-o", "-t", "main", "cat > " + log});
  ASSERT_TRUE(waitFor([&] { return fs::exists(log); }));
  tmux.press("Down");
  // Done when the output has stopped growing.
  std::uintmax_t last = 0;
  int stable = 0;
  ASSERT_TRUE(waitFor([&] {
    const auto size = fs::file_size(log);
    stable = size > 0 && size == last ? stable + 1 : 0;
    last = size;
    return stable >= 5;
  }));
  tmux.tmux({"pipe-pane", "-t", "main"});
  std::cout << "[ measure  ] bytes written for one Down key: " << last << "\n";
  EXPECT_LT(last, 1200u);
}

TEST(EndToEndTerminal, WaitingForAKeyUsesNoCpu) {
  ConfiguredGame game;
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen));
  const int pid = tmux.pid();
  ASSERT_GT(pid, 0);
  const long before = cpuTicks(pid);
  std::this_thread::sleep_for(3s);  // the measured idle time itself
  const long used = cpuTicks(pid) - before;
  std::cout << "[ measure  ] CPU over 3 idle seconds: " << used << " ticks of 1/" << ::sysconf(_SC_CLK_TCK)
            << " s\n";
  EXPECT_LE(used, 2);
}

// Runs the program from a shell that records the terminal modes before and
// after it, and its status.
struct Wrapped {
  explicit Wrapped(ConfiguredGame& game)
      : dir(game.dir.path()),
        tmux(dir, {"-c", "stty -g > before; \"$0\"; echo $? > status; stty -g > after", AMBLE_BINARY}, {}, "/bin/sh") {}
  // The program's process: the shell's child.
  int programPid() {
    int pid = -1;
    waitFor([&] {
      const int shell = tmux.pid();
      std::istringstream children(
          slurp("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children"));
      return static_cast<bool>(children >> pid);
    });
    return pid;
  }
  std::string dir;
  TmuxSession tmux;
};

TEST(EndToEndTerminal, SignalsRestoreTheTerminal) {
  // Terminating signals end with the signal's own status; faults and aborts
  // may pass through a sanitizer's handler first, so only "not 0" is sure.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGABRT}) {
    ConfiguredGame game;
    Wrapped run(game);
    ASSERT_TRUE(run.tmux.waitForText(kMainScreen)) << run.tmux.screen();
    ::kill(run.programPid(), sig);
    ASSERT_TRUE(waitFor([&] { return fs::exists(run.dir + "/after") && fs::file_size(run.dir + "/after") > 0; }))
        << sig;
    const std::string status = slurp(run.dir + "/status");
    if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
      EXPECT_EQ(status, std::to_string(128 + sig) + "\n") << sig;
    } else {
      EXPECT_NE(status, "0\n") << sig;
    }
    EXPECT_EQ(slurp(run.dir + "/after"), slurp(run.dir + "/before")) << sig;
    if (sig == SIGTERM) {
      std::cout << "[ measure  ] stty -g before and after SIGTERM equal: "
                << (slurp(run.dir + "/after") == slurp(run.dir + "/before") ? "yes" : "no") << "\n";
    }
    EXPECT_EQ(run.tmux.screen().find(kMainScreen), std::string::npos) << sig;
  }
}

TEST(EndToEndTerminal, CtrlZSuspendsWithTheTerminalRestoredAndResumesWithARepaint) {
  ConfiguredGame game;
  const std::string dir = game.dir.path();
  // A shell with job control, as at a prompt: it notes the modes when the
  // program stops and brings it back with fg once the test says so.
  TmuxSession tmux(dir,
                   {"-c",
                    "set -m; stty -g > before; \"$0\"; s=$?; while [ $s = 148 ]; do stty -g > suspended; "
                    "while [ ! -e go ]; do sleep 0.02; done; fg > /dev/null; s=$?; done; "
                    "echo $s > status; stty -g > after",
                    AMBLE_BINARY},
                   {}, "/bin/bash");
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.press("C-z");
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir + "/suspended") && fs::file_size(dir + "/suspended") > 0; }));
  EXPECT_EQ(slurp(dir + "/suspended"), slurp(dir + "/before"));
  EXPECT_EQ(tmux.screen().find(kMainScreen), std::string::npos) << "still on the alternate screen";
  std::ofstream(dir + "/go").put('\n');
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.press("Escape");
  ASSERT_TRUE(tmux.waitForText("Do You really want to Quit?"));
  tmux.type("y");
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir + "/after") && fs::file_size(dir + "/after") > 0; }));
  EXPECT_EQ(slurp(dir + "/status"), "0\n");
  EXPECT_EQ(slurp(dir + "/after"), slurp(dir + "/before"));
}

TEST(EndToEndTerminal, SmallTerminalShowsANoticeUntilResized) {
  ConfiguredGame game;
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen));
  tmux.resize(80, 23);
  ASSERT_TRUE(tmux.waitForText("Amblecraft needs an 80 x 24 terminal; this one is 80 x 23.")) << tmux.screen();
  // 24 rows are enough: row 25 is never written.
  tmux.resize(80, 24);
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("needs an 80 x 24"), std::string::npos);
}

TEST(EndToEndTerminal, ALocaleWithoutUtf8GetsTheTerminalsLineDrawing) {
  ConfiguredGame game;
  TmuxSession tmux(game.dir.path(), {}, {"LANG=C", "LC_ALL=", "LC_CTYPE="});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  const std::string screen = tmux.screenWithColours();
  for (unsigned char c : screen) ASSERT_LT(c, 0x80) << "a UTF-8 byte on the screen";
  // tmux marks cells of the line-drawing set with SO ... SI: the lists' top
  // corners and lines are drawn from it.
  EXPECT_NE(screen.find("\x0e" "aa"), std::string::npos);
  EXPECT_NE(screen.find("lqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqk"), std::string::npos) << screen;
}

}  // namespace
}  // namespace amble::testing
