// The real program in tmux under the faults a careful user can cause: a full
// disk, links, pipes, read-only files, signals and a second copy of the
// program. Each test shows that the files stay sound and that the status row
// tells what really happened.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/scratch_mount.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Frame;

constexpr const char* kMainScreen = "Pedestrian Name:";

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Hidden names are the program's working and lock files.
std::set<std::string> hiddenEntries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& name : entries(dir)) {
    if (name[0] == '.') out.insert(name);
  }
  return out;
}

std::string statusRow(TmuxSession& tmux) {
  const std::string screen = tmux.screen();
  std::size_t at = 0;
  for (int row = 1; row < 24 && at != std::string::npos; ++row) at = screen.find('\n', at) + 1;
  std::string line = screen.substr(at, screen.find('\n', at) - at);
  // The message, without the background pattern behind it.
  const std::string shade = "\u2591";
  while (line.size() >= shade.size() && line.compare(line.size() - shade.size(), shade.size(), shade) == 0) {
    line.resize(line.size() - shade.size());
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The demo game, and a folder to work in (the program's current folder)
// whose PED_INFO.CFG points at it.
struct Game {
  explicit Game(const std::string& workDir = "") : work(workDir.empty() ? dir / "work" : workDir) {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    pixDir = dir / "game/DATA/PIXELMAP";
    configure(work);
    frames = fixtures::demoFrames("ZIM.PIX");
  }
  void configure(const std::string& folder) const {
    EXPECT_TRUE(fixtures::writeFile(folder + "/PED_INFO.CFG",
                                    fixtures::configFile(dir.path() + "/game\\DATA\\PIXELMAP\\")));
  }
  std::string base(int frame) const { return frames.at(static_cast<std::size_t>(frame - 1)).name.substr(0, 8); }

  TempDir dir;
  std::string work;
  std::string pixDir;
  std::vector<Frame> frames;
};

// The BMP files of every Old Granny frame as a sound export writes them.
std::vector<Bytes> referenceExports(const Game& game) {
  TempDir elsewhere;
  game.configure(elsewhere.path());
  TmuxSession tmux(elsewhere.path(), {});
  EXPECT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.press("C-e");
  EXPECT_TRUE(tmux.waitForText("All Old Granny files exported.")) << tmux.screen();
  std::vector<Bytes> out;
  for (int k = 1; k <= static_cast<int>(game.frames.size()); ++k) {
    out.push_back(fixtures::readFile(elsewhere / (game.base(k) + ".BMP")));
  }
  return out;
}

// Fills the file system at `dir` up, then frees `pagesLeft` pages again.
void fillUp(const std::string& dir, int pagesLeft) {
  const std::string filler = dir + "/FILLER";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string page(4096, 'x');
    while (out.write(page.data(), page.size()) && out.flush()) {
    }
  }
  const auto size = fs::file_size(filler);
  fs::resize_file(filler, size > static_cast<std::uintmax_t>(pagesLeft) * 4096
                              ? size / 4096 * 4096 - static_cast<std::uintmax_t>(pagesLeft) * 4096
                              : 0);
}

TEST(EndToEndFaults, AFullDiskDuringExportLeavesOldOrCompleteFilesAndSaysSo) {
  TempDir root;
  ScratchMount disk(root / "small", 64 * 1024);
  if (!disk.available()) GTEST_SKIP() << "no tmpfs here; the in-process failing disk covers the export";
  Game game(disk.path());
  const std::vector<Bytes> reference = referenceExports(game);
  const int n = static_cast<int>(game.frames.size());
  // Earlier files of two frames, which the export may replace but never tear.
  const std::string old1 = "an earlier export of frame 1", old4 = "an earlier export of frame 4";
  ASSERT_TRUE(fixtures::writeFile(disk / (game.base(1) + ".BMP"), bytes(old1)));
  ASSERT_TRUE(fixtures::writeFile(disk / (game.base(4) + ".BMP"), bytes(old4)));

  TmuxSession tmux(disk.path(), {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();

  // Full: E fails and the earlier file is whole.
  fillUp(disk.path(), 0);
  tmux.type("E");
  ASSERT_TRUE(tmux.waitForText("Error: Export to " + game.base(1) + ".BMP failed.")) << tmux.screen();
  EXPECT_EQ(text(fixtures::readFile(disk / (game.base(1) + ".BMP"))), old1);

  // Room for one new file at a time: the export-all gets some files out.
  fillUp(disk.path(), 1);
  tmux.press("C-e");
  ASSERT_TRUE(tmux.waitUntil([](const std::string& s) {
    return s.find("could not be exported.") != std::string::npos || s.find("files exported.") != std::string::npos;
  })) << tmux.screen();
  int failed = 0;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    const std::string path = disk / (game.base(k) + ".BMP");
    const std::string old = k == 1 ? old1 : k == 4 ? old4 : "";
    const bool isNew = fs::exists(path) && fixtures::readFile(path) == reference[static_cast<std::size_t>(k - 1)];
    if (!isNew) {
      ++failed;
      if (old.empty()) {
        EXPECT_FALSE(fs::exists(path)) << "a torn file";
      } else {
        EXPECT_EQ(text(fixtures::readFile(path)), old) << "neither the old file nor the new one";
      }
    }
  }
  EXPECT_GT(failed, 0) << "the disk never filled up";
  EXPECT_LT(failed, n) << "nothing fitted";
  EXPECT_EQ(statusRow(tmux), "Error: " + std::to_string(failed) + " of the Old Granny files could not be exported.");
  EXPECT_EQ(hiddenEntries(disk.path()), std::set<std::string>{});
}

TEST(EndToEndFaults, AnExportOverALinkReplacesTheLinkAndNeverWritesThroughIt) {
  Game game;
  fs::create_directories(game.dir / "elsewhere");
  const std::string unrelated = game.dir / "elsewhere/NOTES.TXT";
  ASSERT_TRUE(fixtures::writeFile(unrelated, bytes("my notes")));
  fs::create_symlink("../elsewhere/NOTES.TXT", game.work + "/" + game.base(1) + ".BMP");
  fs::create_symlink("../elsewhere/MISSING.BMP", game.work + "/" + game.base(2) + ".BMP");  // dangling
  const std::vector<Bytes> reference = referenceExports(game);

  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.type("E");
  ASSERT_TRUE(tmux.waitForText("Exported To: " + game.base(1) + ".BMP")) << tmux.screen();
  tmux.press("Right");
  tmux.press("Down");
  tmux.type("E");
  ASSERT_TRUE(tmux.waitForText("Exported To: " + game.base(2) + ".BMP")) << tmux.screen();
  for (int k = 1; k <= 2; ++k) {
    const std::string path = game.work + "/" + game.base(k) + ".BMP";
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    EXPECT_EQ(fixtures::readFile(path), reference[static_cast<std::size_t>(k - 1)]) << path;
  }
  EXPECT_EQ(text(fixtures::readFile(unrelated)), "my notes");
  EXPECT_EQ(entries(game.dir / "elsewhere"), std::set<std::string>{"NOTES.TXT"});
}

}  // namespace
}  // namespace amble::testing
