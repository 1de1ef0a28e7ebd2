// The real program in tmux under the faults a careful user can cause: a full
// disk, links, pipes, read-only files, signals and a second copy of the
// program. Each test shows that the files stay sound and that the status row
// tells what really happened.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "host/posix_files.h"
#include "tests/support/frame_gif.h"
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

// The superuser may read and write any file, so permission cases run the
// program as nobody then, over files made theirs.
bool root() { return ::geteuid() == 0; }
constexpr uid_t kNobody = 65534;

// Lets nobody into `path` and everything under it (read, and write where
// `owned`).
void shareWithNobody(const std::string& path, bool owned) {
  if (!root()) return;
  ::chmod(path.c_str(), 0755);
  if (owned) {
    EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  if (!fs::is_directory(path)) return;
  for (const auto& e : fs::recursive_directory_iterator(path)) {
    const std::string p = e.path().string();
    if (fs::is_symlink(e.symlink_status())) continue;
    ::chmod(p.c_str(), e.is_directory() ? 0755 : 0644);
    if (owned) {
      EXPECT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
  }
}

// The program as nobody can run it. The build may lie in a folder that only
// its owner can enter (a checkout in root's home, mode 0700), so nobody runs
// a copy in a folder of its own under the system's temporary folder. The
// reason why nobody cannot run even that, or "" (always "" when the tests
// do not run as the superuser: then nobody is not needed).
struct NobodysProgram {
  NobodysProgram() {
    if (!root()) return;
    const std::string copy = folder / "amblecraft";
    std::error_code error;
    fs::copy_file(AMBLE_BINARY, copy, error);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    int status = -1;
    runCommand({"/usr/sbin/runuser", "-u", "nobody", "--", copy, "--version"}, &status);
    if (error || status != 0) {
      whyNot = "nobody cannot run the program even when copied to " + folder.path() +
               " (is a folder on the way to it closed to others?)";
    } else {
      path = copy;
    }
  }
  TempDir folder;
  std::string path;
  std::string whyNot;
};

const NobodysProgram& nobodysProgram() {
  static const NobodysProgram program;
  return program;
}

// The program, as nobody when we are the superuser (a test that uses it
// first skips when nobodysProgram().whyNot says so).
std::unique_ptr<TmuxSession> startAsUser(const std::string& dir, const std::vector<std::string>& args = {}) {
  if (!root()) return std::make_unique<TmuxSession>(dir, args);
  const std::string& program = nobodysProgram().path;
  std::vector<std::string> all = {"-u", "nobody", "--", program};
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<TmuxSession>(dir, all, std::vector<std::string>{}, "/usr/sbin/runuser");
}

// The Old Granny frames with frame k's pixels edited by `key`.
std::vector<Frame> editedFrames(std::vector<Frame> frames, int key) {
  for (auto& f : frames) {
    for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p ^ (key * 37));
  }
  return frames;
}

// Ends the program through the quit question.
void quit(TmuxSession& tmux) {
  tmux.press("Escape");
  EXPECT_TRUE(tmux.waitForText("Do You really want to Quit?")) << tmux.screen();
  tmux.type("y");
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
  std::string pix() const { return pixDir + "/ZIM.PIX"; }
  std::string bak() const { return pixDir + "/ZIM.BAK"; }
  std::string gif(int frame) const { return work + "/" + base(frame) + ".GIF"; }
  void writeGif(int frame, int key) const {
    const auto edited = editedFrames(frames, key);
    EXPECT_TRUE(fixtures::writeFile(gif(frame), gifOf(edited.at(static_cast<std::size_t>(frame - 1)))));
  }
  // The PIX file with frames `which` (from 1) edited by `key`.
  Bytes pixWith(const std::set<int>& which, int key) const {
    auto now = frames;
    const auto edited = editedFrames(frames, key);
    for (int k : which) now[static_cast<std::size_t>(k - 1)] = edited[static_cast<std::size_t>(k - 1)];
    return fixtures::pixFile(now);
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


// Pipes, devices and folders where the program expects a file: refused at
// once, named on the status row, nothing waits and nothing is touched.
TEST(EndToEndFaults, NonFilesInPlaceOfGameFilesAreRefusedWithoutWaiting) {
  struct Case {
    std::string what;
    std::function<std::string(const Game&)> place;  // makes the non-file, returns its path
    std::string key;
    std::string message;
  };
  const auto fifo = [](const std::string& path) {
    fs::remove(path);
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    return path;
  };
  const std::vector<Case> cases = {
      {"a pipe for the GIF", [&](const Game& g) { return fifo(g.gif(1)); }, "I",
       "Error: ZIMWLK01.GIF is not a regular file. Nothing imported."},
      {"a folder for the GIF",
       [&](const Game& g) {
         fs::remove(g.gif(1));
         fs::create_directory(g.gif(1));
         return g.gif(1);
       },
       "I", "Error: ZIMWLK01.GIF is not a regular file. Nothing imported."},
      {"a pipe for the backup", [&](const Game& g) { return fifo(g.bak()); }, "I",
       "Error: ZIM.BAK is not a regular file. Nothing imported."},
      {"a pipe for the backup, restored", [&](const Game& g) { return fifo(g.bak()); }, "R",
       "Error: ZIM.BAK is not a regular file. Nothing restored."},
      {"a pipe for the PIX file", [&](const Game& g) { return fifo(g.pix()); }, "",
       "Error: ZIM.PIX is not a regular file."},
      {"a pipe for the PIX file, imported", [&](const Game& g) { return fifo(g.pix()); }, "I",
       "Error: ZIM.PIX is not a regular file. Nothing imported."},
      {"a device for the palette",
       [&](const Game& g) {
         const std::string pal = g.dir / "game/DATA/REG/PALETTES/DRRENDER.PAL";
         fs::remove(pal);
         fs::create_symlink("/dev/zero", pal);
         return pal;
       },
       "", "Error: drrender.pal is not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    game.writeGif(1, 1);
    const Bytes pixBefore = fixtures::readFile(game.pix());
    const std::string placed = c.place(game);
    TmuxSession tmux(game.work, {});
    ASSERT_TRUE(tmux.waitForText(kMainScreen, std::chrono::seconds(5))) << "start-up waited: " << tmux.screen();
    if (!c.key.empty()) tmux.type(c.key);
    EXPECT_TRUE(tmux.waitUntil([&](const std::string&) { return statusRow(tmux) == c.message; },
                               std::chrono::seconds(5)))
        << statusRow(tmux);
    EXPECT_FALSE(fs::is_regular_file(placed)) << "the non-file was replaced";
    if (fs::is_regular_file(game.pix())) {
      EXPECT_EQ(fixtures::readFile(game.pix()), pixBefore);
    }
    if (placed != game.bak()) {
      EXPECT_FALSE(fs::exists(game.bak())) << "a backup was made";
    }
  }
}

// A replaced PIX file keeps its permissions and owner; a read-only one is
// refused by import and restore alike.
TEST(EndToEndFaults, PixFilesKeepTheirModeAndReadOnlyOnesAreRefused) {
  if (!nobodysProgram().whyNot.empty()) GTEST_SKIP() << nobodysProgram().whyNot;
  for (mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    Game game;
    game.writeGif(1, 1);
    shareWithNobody(game.dir.path(), true);
    ASSERT_EQ(::chmod(game.pix().c_str(), mode), 0);
    auto tmux = startAsUser(game.work);
    ASSERT_TRUE(tmux->waitForText(kMainScreen)) << tmux->screen();
    tmux->type("I");
    ASSERT_TRUE(tmux->waitForText("Imported From ZIMWLK01.GIF")) << tmux->screen();
    EXPECT_EQ(fixtures::readFile(game.pix()), game.pixWith({1}, 1));
    struct stat st {};
    ASSERT_EQ(::stat(game.pix().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (root()) {
      EXPECT_EQ(st.st_uid, kNobody) << "the owner stays";
    }
  }
  Game game;
  game.writeGif(1, 1);
  const Bytes before = fixtures::readFile(game.pix());
  ASSERT_TRUE(fixtures::writeFile(game.bak(), before));
  shareWithNobody(game.dir.path(), true);
  ASSERT_EQ(::chmod(game.pix().c_str(), 0444), 0);
  auto tmux = startAsUser(game.work);
  ASSERT_TRUE(tmux->waitForText(kMainScreen)) << tmux->screen();
  tmux->type("I");
  ASSERT_TRUE(tmux->waitForText("Error: ZIM.PIX is read-only. Nothing imported.")) << tmux->screen();
  tmux->press("C-i");
  ASSERT_TRUE(tmux->waitUntil([&](const std::string&) { return tmux->screen().find("Imp ALL") != std::string::npos &&
                                                                statusRow(*tmux) == "Error: ZIM.PIX is read-only. Nothing imported."; }));
  tmux->type("R");
  ASSERT_TRUE(tmux->waitForText("Error: ZIM.PIX is read-only. Nothing restored.")) << tmux->screen();
  EXPECT_EQ(fixtures::readFile(game.pix()), before);
  struct stat st {};
  ASSERT_EQ(::stat(game.pix().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A PIX file that is a link: import and restore change the file it leads
// to, and the link stays.
TEST(EndToEndFaults, APixFileThatIsALinkHasItsTargetReplaced) {
  Game game;
  fs::create_directories(game.dir / "mods");
  const std::string real = game.dir / "mods/ZIM.PIX";
  const Bytes original = fixtures::readFile(game.pix());
  fs::rename(game.pix(), real);
  fs::create_symlink("../../../mods/ZIM.PIX", game.pix());
  game.writeGif(1, 1);
  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.type("I");
  ASSERT_TRUE(tmux.waitForText("Imported From ZIMWLK01.GIF")) << tmux.screen();
  EXPECT_TRUE(fs::is_symlink(game.pix()));
  EXPECT_EQ(fixtures::readFile(real), game.pixWith({1}, 1));
  EXPECT_EQ(fixtures::readFile(game.bak()), original);
  tmux.type("R");
  ASSERT_TRUE(tmux.waitForText("ZIM.PIX Restored from backup.")) << tmux.screen();
  EXPECT_TRUE(fs::is_symlink(game.pix()));
  EXPECT_EQ(fixtures::readFile(real), original);
  EXPECT_EQ(entries(game.dir / "mods"), std::set<std::string>{"ZIM.PIX"});
}

// Another copy of the program holds the PIX file: the import and the
// restore wait a few seconds, then say it is busy and touch nothing.
TEST(EndToEndFaults, AHeldPixFileIsReportedBusyAndLeftAlone) {
  Game game;
  game.writeGif(1, 1);
  const Bytes before = fixtures::readFile(game.pix());
  ASSERT_TRUE(fixtures::writeFile(game.bak(), before));
  PosixFileSystem other;
  const LockAttempt held = other.lock(game.pix());
  ASSERT_EQ(held.outcome, LockOutcome::held);
  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  for (const char* key : {"I", "R"}) {
    const auto start = std::chrono::steady_clock::now();
    tmux.type(key);
    const std::string message = std::string("Error: ZIM.PIX is busy in another copy of the program. Nothing ") +
                                (key[0] == 'I' ? "imported." : "restored.");
    ASSERT_TRUE(tmux.waitForText(message)) << tmux.screen();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "it did not wait";
  }
  tmux.press("C-i");
  EXPECT_TRUE(tmux.waitUntil([&](const std::string&) {
    return statusRow(tmux) == "Error: ZIM.PIX is busy in another copy of the program. Nothing imported.";
  }));
  EXPECT_EQ(fixtures::readFile(game.pix()), before);
  EXPECT_EQ(fixtures::readFile(game.bak()), before);
  EXPECT_EQ(hiddenEntries(game.pixDir), std::set<std::string>{".ZIM.PIX.lock"}) << "only the other's lock";
}

// Import-all with frames that fail in the middle: one line counts them and
// names the first; the others are imported.
TEST(EndToEndFaults, ImportAllReportsEveryFrameInOneLine) {
  Game game;
  for (int k : {1, 3, 5}) game.writeGif(k, 1);
  ASSERT_TRUE(fixtures::writeFile(game.gif(4), bytes("not a GIF at all")));  // frame 2: none
  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  tmux.press("C-i");
  ASSERT_TRUE(tmux.waitUntil([&](const std::string&) { return statusRow(tmux).rfind("Error: 2 of 5", 0) == 0; }))
      << statusRow(tmux);
  EXPECT_EQ(statusRow(tmux), "Error: 2 of 5 frames not imported (first: ZIMWLK02.GIF not found)");
  EXPECT_EQ(fixtures::readFile(game.pix()), game.pixWith({1, 3, 5}, 1));
}

// Terminating signals in the middle of import-all: the file step is
// finished or dropped, nothing is left beside the game files, the terminal
// is back and the status is 128 + the signal.
TEST(EndToEndFaults, SignalsDuringImportAllLeaveNothingBehind) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Game game;
    // Frame 3's GIF has another size: the import shows both sizes and waits
    // for a key with the rewrite of the file under way. The signal comes
    // then.
    const Bytes original = fixtures::readFile(game.pix());
    for (int k = 1; k <= 5; ++k) {
      if (k == 3) {
        const Frame& f = game.frames[2];
        ASSERT_TRUE(fixtures::writeFile(game.gif(3), encodeGif(f.width + 2, f.height, Bytes((f.width + 2) * f.height, 1),
                                                               f.width + 2, f.height)));
        continue;
      }
      game.writeGif(k, 1);
    }
    TmuxSession tmux(game.work, {});
    ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
    const int pid = tmux.pid();
    tmux.press("C-i");
    ASSERT_TRUE(tmux.waitForText("Original X:")) << tmux.screen();
    ASSERT_EQ(::kill(pid, sig), 0);
    EXPECT_EQ(tmux.waitForExit(), 128 + sig);
    // The series writes the file once, at its end: nothing of it went in.
    EXPECT_EQ(fixtures::readFile(game.pix()), original);
    EXPECT_EQ(fixtures::readFile(game.bak()), original);
    EXPECT_EQ(hiddenEntries(game.pixDir), std::set<std::string>{});
    for (const char* stray : {"ZIM.TMP", "ZIM.NEW", "ZIM.CPY"}) EXPECT_FALSE(fs::exists(game.pixDir + "/" + stray));
    EXPECT_EQ(tmux.tmux({"display-message", "-p", "-t", "main", "#{alternate_on}"}), "0\n") << "still on the alternate screen";
  }
}

// A game path that does not fit PED_INFO.CFG is refused and asked again.
TEST(EndToEndFaults, ATooLongGamePathIsAskedForAgain) {
  Game game;
  fs::remove(game.work + "/PED_INFO.CFG");
  const std::string deep = game.dir / std::string(120, 'd');
  fs::create_directories(deep);
  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText("Enter the path where Carmageddon can be found")) << tmux.screen();
  tmux.type(deep);
  tmux.press("Enter");
  ASSERT_TRUE(tmux.waitForText("That path is too long (111 characters at most). Please enter a shorter one."))
      << tmux.screen();
  tmux.type(game.dir / "game");
  tmux.press("Enter");
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  quit(tmux);
  EXPECT_EQ(tmux.waitForExit(), 0);
  EXPECT_EQ(fixtures::readFile(game.work + "/PED_INFO.CFG"),
            fixtures::configFile(game.dir / "game" + "\\DATA\\PIXELMAP\\"));
}

// PED_INFO.CFG that cannot be written is said on the exit screen; one that
// is read-only is read.
TEST(EndToEndFaults, TheConfigurationIsReadReadOnlyAndAFailedWriteIsSaid) {
  if (!nobodysProgram().whyNot.empty()) GTEST_SKIP() << nobodysProgram().whyNot;
  auto reasonAfterSetUp = [](TmuxSession& tmux, const std::string& gameDir) {
    EXPECT_TRUE(tmux.waitForText("Enter the path where Carmageddon can be found")) << tmux.screen();
    tmux.type(gameDir);
    tmux.press("Enter");
    EXPECT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
    quit(tmux);
    EXPECT_EQ(tmux.waitForExit(), 0);
    EXPECT_NE(tmux.screen(true).find("Major Errors Reported by Program:  PED_INFO.CFG could not be written"),
              std::string::npos)
        << tmux.screen(true);
  };
  {
    // A folder the user may not write in (the game's folders they may).
    Game game;
    fs::remove(game.work + "/PED_INFO.CFG");
    shareWithNobody(game.dir.path(), false);
    shareWithNobody(game.dir / "game", true);
    if (!root()) ::chmod(game.work.c_str(), 0555);
    auto tmux = startAsUser(game.work);
    reasonAfterSetUp(*tmux, game.dir / "game");
    ::chmod(game.work.c_str(), 0755);
    EXPECT_FALSE(fs::exists(game.work + "/PED_INFO.CFG"));
  }
  {
    // A full disk: the file created empty by the first read stays so.
    TempDir root;
    ScratchMount disk(root / "small", 64 * 1024);
    if (disk.available()) {
      Game game(disk.path());
      fs::remove(disk / "PED_INFO.CFG");
      fillUp(disk.path(), 0);
      TmuxSession tmux(disk.path(), {});
      reasonAfterSetUp(tmux, game.dir / "game");
      EXPECT_EQ(fs::file_size(disk / "PED_INFO.CFG"), 0u);
      EXPECT_EQ(hiddenEntries(disk.path()), std::set<std::string>{});
    }
  }
  {
    // Read-only, and valid: read, no questions.
    Game game;
    ASSERT_EQ(::chmod((game.work + "/PED_INFO.CFG").c_str(), 0444), 0);
    shareWithNobody(game.dir.path(), false);
    ::chmod((game.work + "/PED_INFO.CFG").c_str(), 0444);
    auto tmux = startAsUser(game.work);
    ASSERT_TRUE(tmux->waitForText(kMainScreen)) << tmux->screen();
    EXPECT_EQ(tmux->screen().find("Enter the path"), std::string::npos);
  }
}

// A PIX file that cannot be read is named at start-up; one without frames
// makes E, I and their all-frames forms say so and write nothing.
TEST(EndToEndFaults, UnreadableAndEmptyPixFilesAreNamed) {
  if (!nobodysProgram().whyNot.empty()) GTEST_SKIP() << nobodysProgram().whyNot;
  {
    Game game;
    shareWithNobody(game.dir.path(), true);
    ASSERT_EQ(::chmod(game.pix().c_str(), 0000), 0);
    auto tmux = startAsUser(game.work);
    ASSERT_TRUE(tmux->waitForText(kMainScreen)) << tmux->screen();
    EXPECT_TRUE(tmux->waitUntil([&](const std::string&) { return statusRow(*tmux) == "Error: ZIM.PIX could not be read."; }))
        << statusRow(*tmux) << "\n" << tmux->screen();
    tmux->type("I");
    EXPECT_TRUE(tmux->waitForText("Error: ZIM.PIX could not be read. Nothing imported.")) << tmux->screen();
    tmux->type("E");
    EXPECT_TRUE(tmux->waitForText("Error: ZIM.PIX could not be read. Nothing exported.")) << tmux->screen();
  }
  Game game;
  ASSERT_TRUE(fixtures::writeFile(game.pix(), Bytes{}));
  const auto before = entries(game.work);
  TmuxSession tmux(game.work, {});
  ASSERT_TRUE(tmux.waitForText(kMainScreen)) << tmux.screen();
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"E", "Error: ZIM.PIX holds no frames. Nothing exported."},
      {"I", "Error: ZIM.PIX holds no frames. Nothing imported."},
      {"C-e", "Error: ZIM.PIX holds no frames. Nothing exported."},
      {"C-i", "Error: No frames of Old Granny to import."},
  };
  for (const auto& step : steps) {
    const std::string& key = step.first;
    const std::string& message = step.second;
    SCOPED_TRACE(key);
    tmux.type("R");  // a different message between the steps
    ASSERT_TRUE(tmux.waitForText("Error: No backup of ZIM.PIX found. Nothing restored."));
    if (key.size() == 1) {
      tmux.type(key);
    } else {
      tmux.press(key);
    }
    EXPECT_TRUE(tmux.waitUntil([&](const std::string&) { return statusRow(tmux) == message; })) << statusRow(tmux);
  }
  EXPECT_EQ(entries(game.work), before) << "a file was written";
}

}  // namespace
}  // namespace amble::testing
