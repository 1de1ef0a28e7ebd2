// Start-up end to end: the real program in an 80 x 25 tmux pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

// The first test compares this with the whole of row 1, so it has to match the program's text
// exactly and fit in one 80-column row; it is 67 characters long.
const std::string kQuestion = "Enter the path where Carmageddon can be found (eg: C:\\GAMES\\CARMA\\)";
const std::string kMainScreen = "Pedestrian Name:";

// Keeps empty rows, and drops whatever follows the last newline: "a\n\nb\n" gives "a", "", "b",
// but "a\nb" gives only "a".
std::vector<std::string> lines(const std::string& screen) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(screen.substr(start, end - start));
  }
  return out;
}

// Makes the game files but no PED_INFO.CFG, so a test that wants a configured start must write
// that file before it opens its session. Declared ahead of the session in each test, it is
// destroyed after it.
struct Game {
  Game() { EXPECT_TRUE(fixtures::writeDemoGame(dir / "game")); }
  TempDir dir;
  std::string gamePath() const { return dir / "game"; }
  std::string config() const { return dir / "PED_INFO.CFG"; }
};

TEST(EndToEndStartup, FirstStartAsksWritesTheConfigurationAndShowsTheMainScreen) {
  Game game;
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kQuestion)) << tmux.screen();
  const auto rows = lines(tmux.screen());
  // Fatal, because the next two checks index rows 0 and 1.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], kQuestion);
  EXPECT_EQ(rows[1], ">");
  tmux.type(game.gamePath());
  // Waiting for the echo makes sure the whole path has arrived before Enter submits it.
  ASSERT_TRUE(tmux.waitForText(">" + game.gamePath()));  // echoed as typed
  tmux.press("Enter");
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();

  const fixtures::Bytes config = fixtures::readFile(game.config());
  ASSERT_EQ(config.size(), 130u);
  const std::string pixDir = game.gamePath() + "\\DATA\\PIXELMAP\\";
  EXPECT_EQ(config[0], pixDir.size());
  EXPECT_EQ(std::string(config.begin() + 2, config.begin() + 2 + static_cast<long>(pixDir.size())), pixDir);
  EXPECT_EQ(config[128], 0);  // record 2: the empty CD marker
  EXPECT_EQ(config[129], 0);

  tmux.press("Escape");
  ASSERT_TRUE(tmux.waitForText("Do You really want to Quit?"));
  tmux.type("y");
  EXPECT_EQ(tmux.waitForExit(), 0) << tmux.screen(true);
  const std::string after = tmux.screen(true);
  EXPECT_NE(after.find("Amblecraft, by Norvell v0.03, by Norvell: "), std::string::npos) << after;
  EXPECT_NE(after.find("Major Errors Reported by Program:  None"), std::string::npos) << after;
  EXPECT_EQ(after.find(kMainScreen), std::string::npos) << "the alternate screen is gone";
}

TEST(EndToEndStartup, WrongPathEndsOnTheExitScreen) {
  Game game;
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kQuestion));
  // Nothing creates this directory, so the path is well formed but leads to no game.
  tmux.type(game.dir / "nowhere");
  tmux.press("Enter");
  EXPECT_EQ(tmux.waitForExit(), 1) << "start-up gave up";
  // The exit screen's lines stay on the normal screen, in order, as on DOS.
  const auto rows = lines(tmux.screen(true));
  const std::vector<std::string> expected = {
      "Please read the file AMBLKIT.TXT for more information.", "",
      "Major Errors Reported by Program:  Carmageddon Not Found at directory"};
  bool found = false;
  // Starts at 1 because row i - 1 must hold the banner, which is matched by its beginning only;
  // the three rows from i must match exactly. With 5 rows, i takes the values 1 and 2.
  for (std::size_t i = 1; i + expected.size() <= rows.size(); ++i) {
    if (rows[i - 1].rfind("Amblecraft, by Norvell v0.03, by Norvell: ", 0) == 0 &&
        std::equal(expected.begin(), expected.end(), rows.begin() + static_cast<long>(i))) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << tmux.screen(true);
  // Checked first because file_size throws when the file is missing. A failed start leaves an
  // empty configuration behind, the state the run script test below starts from.
  ASSERT_TRUE(fs::exists(game.config()));
  EXPECT_EQ(fs::file_size(game.config()), 0u);
}

TEST(EndToEndStartup, ConfiguredStartAsksNothing) {
  Game game;
  ASSERT_TRUE(fixtures::writeFile(game.config(), fixtures::configFile(game.gamePath() + "\\DATA\\PIXELMAP\\")));
  TmuxSession tmux(game.dir.path(), {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("Enter the path"), std::string::npos);
}

// The configuration is valid, so only the switch can bring up the question. The second argument
// shows that it is recognised in any case and inside a longer word.
TEST(EndToEndStartup, DirSwitchForcesTheQuestion) {
  for (const std::string arg : {"-dir", "x-DIRy"}) {
    Game game;
    ASSERT_TRUE(fixtures::writeFile(game.config(), fixtures::configFile(game.gamePath() + "\\DATA\\PIXELMAP\\")));
    TmuxSession tmux(game.dir.path(), {arg});
    EXPECT_TRUE(tmux.waitForText(kQuestion)) << arg << "\n" << tmux.screen();
  }
}

TEST(EndToEndStartup, RefusesToRunWithoutATerminal) {
  int status = 0;
  // With exec the status is the program's own, and 2>&1 lets the message be found on either
  // stream.
  const std::string out = runCommand({"sh", "-c", std::string("exec ") + AMBLE_BINARY + " </dev/null 2>&1"}, &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
}

TEST(EndToEndStartup, RunScriptTakesAnEmptyConfigurationForNone) {
  // tools/run.sh in a tree of its own, with stand-ins for the installer, the
  // build, the demo-game maker and the program (which says where it runs).
  // An empty PED_INFO.CFG, here or the demo game's, is a set-up that was
  // interrupted: the demo game is made and started all the same.
  TempDir t;
  const std::string top = t / "tree", here = t / "here";
  for (const std::string& d : {top + "/tools", top + "/build", top + "/bin", here}) fs::create_directories(d);
  // A copy, so that the demo game is made under this tree and not in the source tree.
  fs::copy_file(AMBLE_SOURCE_DIR "/tools/run.sh", top + "/tools/run.sh");
  auto text = [](const std::string& s) { return fixtures::Bytes(s.begin(), s.end()); };
  // Returns nothing because ASSERT_TRUE needs a void function; the permissions make the file
  // executable.
  auto script = [&](const std::string& path, const std::string& body) {
    ASSERT_TRUE(fixtures::writeFile(path, text("#!/bin/sh\n" + body + "\n")));
    fs::permissions(path, fs::perms::owner_all);
  };
  script(top + "/tools/install-deps.sh", "exit 0");
  script(top + "/bin/cmake", "exit 0");
  // Leaves exactly 4 bytes, "made", without a newline, which the checks below use to tell a newly
  // made configuration from an empty one.
  script(top + "/build/make-demo-game", "mkdir -p \"$1\" && printf made >\"$2\"");
  script(top + "/build/amblecraft", "pwd");
  ASSERT_TRUE(fixtures::writeFile(top + "/AMBLKIT.TXT", text("manual")));
  const auto run = [&] {
    int status = -1;
    std::string out = runCommand(
        {"sh", "-c", "cd '" + here + "' && PATH='" + top + "/bin':\"$PATH\" bash '" + top + "/tools/run.sh'"}, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  };
  ASSERT_TRUE(fixtures::writeFile(here + "/PED_INFO.CFG", {}));
  EXPECT_EQ(run(), top + "/demo\n");
  EXPECT_EQ(fixtures::readFile(top + "/demo/PED_INFO.CFG"), text("made"));
  // The demo game's own set-up interrupted: made again.
  ASSERT_TRUE(fixtures::writeFile(top + "/demo/PED_INFO.CFG", {}));
  EXPECT_EQ(run(), top + "/demo\n");
  EXPECT_EQ(fs::file_size(top + "/demo/PED_INFO.CFG"), 4u);
  // A game set up here: started here.
  ASSERT_TRUE(fixtures::writeFile(here + "/PED_INFO.CFG", text("set up")));
  EXPECT_EQ(run(), here + "\n");
}

}  // namespace
}  // namespace amble::testing
