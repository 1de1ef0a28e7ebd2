// The real program killed with SIGKILL at random moments during import-all:
// after every kill the PIX file is the file from before the interrupted
// rewrite or the complete new one, and the backup still holds the file from
// before the first import. The same for export-all (Ctrl-E) and the command
// line's export --all: every BMP file is the earlier one or a complete new
// one (they are put in place together, once all are written).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/frame_gif.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

extern char** environ;

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Frame;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 32;

// 32 large frames, so that one import-all takes long enough to be hit while
// it decodes and while it writes.
std::vector<Frame> bigFrames() {
  std::vector<Frame> frames;
  for (int k = 1; k <= kFrames; ++k) {
    Frame f{"ZIMWLK" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".PIX", 200, 150, {}};
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) f.pixels.push_back(static_cast<std::uint8_t>(k * 17 + y * 3 + x));
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// The frames with frame i's pixels edited with key[i] (0: as installed).
std::vector<Frame> edited(const std::vector<Frame>& base, const std::vector<int>& key) {
  auto frames = base;
  for (int i = 0; i < kFrames; ++i) {
    for (auto& p : frames[i].pixels) p = static_cast<std::uint8_t>(p ^ (key[i] * 37));
  }
  return frames;
}

struct KillRig {
  KillRig() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    pixDir = dir / "game/DATA/PIXELMAP";
    pix = pixDir + "/ZIM.PIX";
    original = fixtures::pixFile(base);
    EXPECT_TRUE(fixtures::writeFile(pix, original));
    EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG",
                                    fixtures::configFile(dir.path() + "/game\\DATA\\PIXELMAP\\")));
  }
  // The GIF files of round `key`: every frame edited with that key.
  void writeGifs(int key) {
    const std::vector<int> keys(kFrames, key);
    const auto frames = edited(base, keys);
    for (const Frame& f : frames) ASSERT_TRUE(fixtures::writeFile(dir / (f.name.substr(0, 8) + ".GIF"), gifOf(f)));
  }

  TempDir dir;
  std::vector<Frame> base = bigFrames();
  std::string pixDir, pix;
  Bytes original;
};

// The number k of frames that hold this round's key when `now` is frames 1
// to k with key `round` and the rest as `model` says; -1 when `now` is no
// such file. Only the pixel rows can differ between these files.
int framesDone(const KillRig& rig, const Bytes& now, const std::vector<int>& model, int round) {
  if (now.size() != rig.original.size()) return -1;
  std::vector<std::size_t> starts;
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(now[at] << 24 | now[at + 1] << 16 | now[at + 2] << 8 | now[at + 3]);
  };
  for (std::size_t at = 0; at + 8 <= now.size(); at += 8 + word(at + 4)) {
    if (word(at) == 0x21) starts.push_back(at + 16);
  }
  if (starts.size() != static_cast<std::size_t>(kFrames)) return -1;
  // Everything outside the pixel rows is as installed.
  std::size_t from = 0;
  for (int i = 0; i < kFrames; ++i) {
    if (!std::equal(now.begin() + static_cast<long>(from), now.begin() + static_cast<long>(starts[i]),
                    rig.original.begin() + static_cast<long>(from))) {
      return -1;
    }
    from = starts[i] + rig.base[i].pixels.size();
  }
  if (!std::equal(now.begin() + static_cast<long>(from), now.end(), rig.original.begin() + static_cast<long>(from))) {
    return -1;
  }
  int done = 0;
  bool prefix = true;
  for (int i = 0; i < kFrames; ++i) {
    const Frame& f = rig.base[i];
    auto holds = [&](int key) {
      for (std::size_t j = 0; j < f.pixels.size(); ++j) {
        if (now[starts[i] + j] != static_cast<std::uint8_t>(f.pixels[j] ^ (key * 37))) return false;
      }
      return true;
    };
    if (prefix && holds(round)) {
      ++done;
    } else if (holds(model[i])) {
      prefix = false;
    } else {
      return -1;
    }
  }
  return done;
}

// Gone once it no longer runs: reaped, or a zombie its parent (tmux) has not
// collected yet.
bool waitGone(int pid) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Starts the real program in `dir`, its output dropped; its process id.
pid_t startProgram(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words = {AMBLE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Its exit status as waitpid gives it.
int reap(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

// The quickest of three runs, in milliseconds.
long quickestRun(const std::function<pid_t()>& start) {
  long quickest = 0;
  for (int run = 0; run < 3; ++run) {
    const auto begin = Clock::now();
    EXPECT_EQ(reap(start()), 0);
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    quickest = run == 0 ? ms : std::min(quickest, ms);
  }
  return quickest;
}

// AMBLE_KILL_SEED replays a run: the seed is printed every time.
unsigned killSeed() {
  const char* given = std::getenv("AMBLE_KILL_SEED");
  const unsigned seed =
      given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : static_cast<unsigned>(std::random_device{}());
  std::cout << "kill moments from seed " << seed << " (replay with AMBLE_KILL_SEED=" << seed << ")\n";
  return seed;
}

TEST(EndToEndKill, ImportAllKilledAtRandomMomentsNeverLeavesAPartialFile) {
  KillRig rig;
  const std::string done = "Imported From all Old Granny Files.";

  // One whole import-all first, timed; it makes the backup.
  std::vector<int> model(kFrames, 0);  // the key each frame holds now
  rig.writeGifs(1);
  Clock::duration whole{};
  {
    TmuxSession tmux(rig.dir.path(), {});
    ASSERT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
    const auto start = Clock::now();
    tmux.press("C-i");
    ASSERT_TRUE(tmux.waitForText(done, std::chrono::seconds(120))) << tmux.screen();
    whole = Clock::now() - start;
    tmux.press("Escape");
    tmux.type("y");
    tmux.waitForExit();
  }
  model.assign(kFrames, 1);
  ASSERT_EQ(fixtures::readFile(rig.pix), fixtures::pixFile(edited(rig.base, model)));
  ASSERT_EQ(fixtures::readFile(rig.pixDir + "/ZIM.BAK"), rig.original);
  const long wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(whole).count();
  std::cout << "one import-all of " << kFrames << " frames: " << wholeMs << " ms\n";

  std::mt19937 random(killSeed());
  std::uniform_int_distribution<long> moment(0, wholeMs + wholeMs / 5);
  int interrupted = 0;
  std::set<int> reached;
  for (int round = 2; round <= 25; ++round) {
    SCOPED_TRACE(round);
    rig.writeGifs(round);
    const long wait = moment(random);
    {
      TmuxSession tmux(rig.dir.path(), {});
      ASSERT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
      const int pid = tmux.pid();
      ASSERT_GT(pid, 0);
      tmux.press("C-i");
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      ASSERT_TRUE(waitGone(pid));
    }
    // The frames go in with one rewrite: the file holds all of them with
    // this round's key, or is the one from before.
    const Bytes now = fixtures::readFile(rig.pix);
    const int found = framesDone(rig, now, model, round);
    ASSERT_TRUE(found == 0 || found == kFrames)
        << "killed after " << wait << " ms: the PIX file is neither the old nor a complete new one (" << now.size()
        << " bytes, " << found << " frames new)";
    for (int i = 0; i < found; ++i) model[i] = round;
    if (found < kFrames) ++interrupted;
    reached.insert(found);
    EXPECT_EQ(fixtures::readFile(rig.pixDir + "/ZIM.BAK"), rig.original);
  }
  std::cout << interrupted << " of 24 kills fell inside the import-all; frames done at the kills:";
  for (int k : reached) std::cout << " " << k;
  std::cout << "\n";
  EXPECT_GE(interrupted, 8) << "the kills should land inside the import-all";

  // A last import-all, not interrupted, brings every frame up to date and
  // leaves nothing beside the PIX file but its backup.
  {
    rig.writeGifs(40);
    TmuxSession tmux(rig.dir.path(), {});
    ASSERT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
    tmux.press("C-i");
    ASSERT_TRUE(tmux.waitForText(done, std::chrono::seconds(120))) << tmux.screen();
    tmux.press("Escape");
    tmux.type("y");
    tmux.waitForExit();
  }
  model.assign(kFrames, 40);
  EXPECT_EQ(fixtures::readFile(rig.pix), fixtures::pixFile(edited(rig.base, model)));
  EXPECT_EQ(fixtures::readFile(rig.pixDir + "/ZIM.BAK"), rig.original);
  for (const char* leftover : {"/ZIM.TMP", "/ZIM.NEW", "/ZIM.CPY"}) {
    EXPECT_FALSE(fs::exists(rig.pixDir + leftover)) << leftover;
  }
  // Working and lock files of the killed runs went with the last one.
  for (const auto& entry : fs::directory_iterator(rig.pixDir)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(EndToEndKill, ExportAllKilledAtRandomMomentsLeavesEveryFileOldOrNew) {
  KillRig rig;
  auto bmp = [&](int k) { return rig.dir / (rig.base[static_cast<std::size_t>(k)].name.substr(0, 8) + ".BMP"); };
  auto run = [&](const std::function<void(TmuxSession&, int)>& during) {
    TmuxSession tmux(rig.dir.path(), {});
    EXPECT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
    tmux.press("C-e");
    during(tmux, tmux.pid());
  };

  // One whole export-all, timed: its files are the complete new ones.
  Clock::duration whole{};
  run([&](TmuxSession& tmux, int) {
    const auto start = Clock::now();
    EXPECT_TRUE(tmux.waitForText("All Old Granny files exported.", std::chrono::seconds(60))) << tmux.screen();
    whole = Clock::now() - start;
  });
  std::vector<Bytes> fresh;
  for (int k = 0; k < kFrames; ++k) fresh.push_back(fixtures::readFile(bmp(k)));
  const long wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(whole).count();
  std::cout << "one export-all of " << kFrames << " frames: " << wholeMs << " ms\n";

  std::mt19937 random(killSeed());
  std::uniform_int_distribution<long> moment(0, wholeMs + wholeMs / 5);
  int interrupted = 0, amongRenames = 0;
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    // Earlier files of different lengths, some longer than the new ones.
    std::vector<Bytes> earlier;
    for (int k = 0; k < kFrames; ++k) {
      const std::string text = "round " + std::to_string(round) + " frame " + std::to_string(k);
      Bytes b(text.begin(), text.end());
      if (k % 2 == 0) b.resize(fresh[static_cast<std::size_t>(k)].size() * 2, 'x');
      ASSERT_TRUE(fixtures::writeFile(bmp(k), b));
      earlier.push_back(std::move(b));
    }
    const long wait = moment(random);
    run([&](TmuxSession&, int pid) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      ASSERT_TRUE(waitGone(pid));
    });
    int renewed = 0;
    for (int k = 0; k < kFrames; ++k) {
      const Bytes now = fixtures::readFile(bmp(k));
      const bool isNew = now == fresh[static_cast<std::size_t>(k)];
      EXPECT_TRUE(isNew || now == earlier[static_cast<std::size_t>(k)])
          << "killed after " << wait << " ms: frame " << k << " is neither the earlier file nor the new one ("
          << now.size() << " bytes)";
      renewed += isNew;
    }
    // The files go into place together at the end, so a kill inside the
    // export-all mostly finds every one old (some new only when it lands
    // among the renames).
    if (renewed < kFrames) ++interrupted;
    if (renewed > 0 && renewed < kFrames) ++amongRenames;
  }
  std::cout << interrupted << " of 20 kills fell inside the export-all, " << amongRenames << " among its renames\n";
  EXPECT_GE(interrupted, 4) << "the kills should land inside the export-all";
}

// The command line's export --all: the game's 512 frames (ZIM.PIX's 32
// large ones among them) in one batch.
TEST(EndToEndKill, ExportAllOfTheGameKilledAtRandomMomentsLeavesEveryFileOldOrNew) {
  KillRig rig;
  const std::string out = rig.dir / "out";
  fs::create_directory(out);
  const std::vector<std::string> args = {"export", "--all", "--out", "out"};
  auto start = [&] { return startProgram(rig.dir.path(), args); };

  // The kills fall within the quickest of three runs that replace files,
  // as the killed ones do (a run's time varies by 2-3 x on a busy machine).
  ASSERT_EQ(reap(start()), 0);
  const long wholeMs = quickestRun(start);
  std::map<std::string, Bytes> fresh;
  for (const auto& entry : fs::directory_iterator(out)) {
    fresh[entry.path().filename().string()] = fixtures::readFile(entry.path().string());
  }
  ASSERT_EQ(fresh.size(), 481u + kFrames - 5u);  // ZIM.PIX's 5 demo frames made 32
  std::cout << "quickest export --all of " << fresh.size() << " frames: " << wholeMs << " ms\n";

  std::mt19937 random(killSeed());
  std::uniform_int_distribution<long> moment(0, wholeMs);
  int interrupted = 0;
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    std::map<std::string, Bytes> earlier;
    for (const auto& [name, bytes] : fresh) {
      const std::string text = "round " + std::to_string(round) + " " + name;
      Bytes b(text.begin(), text.end());
      if (earlier.size() % 2 == 0) b.resize(bytes.size() * 2, 'x');
      ASSERT_TRUE(fixtures::writeFile(out + "/" + name, b));
      earlier[name] = std::move(b);
    }
    const long wait = moment(random);
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    ::kill(pid, SIGKILL);
    reap(pid);
    std::size_t renewed = 0;
    for (const auto& [name, bytes] : fresh) {
      const Bytes now = fixtures::readFile(out + "/" + name);
      EXPECT_TRUE(now == bytes || now == earlier[name])
          << "killed after " << wait << " ms: " << name << " is neither the earlier file nor the new one";
      renewed += now == bytes;
    }
    if (renewed < fresh.size()) ++interrupted;
  }
  std::cout << interrupted << " of 20 kills fell inside the export --all\n";
  EXPECT_GE(interrupted, 4) << "the kills should land inside the export --all";
}

// The command line's import --all of two PIX files (ZIM.PIX's 32 large
// frames and MOO.PIX's), one batch: after each kill each file is as before
// the run or as the whole run leaves it, and ZIM.BAK the file before the
// first import.
TEST(EndToEndKill, ImportAllOfTheGameKilledAtRandomMomentsLeavesEachFileOldOrNew) {
  KillRig rig;
  const std::string moo = rig.pixDir + "/MOO.PIX";
  const std::vector<Frame> mooBase = fixtures::demoFrames("MOO.PIX");
  // The pictures of key 1 or 2: every frame of both files edited.
  auto writePictures = [&](int key) {
    rig.writeGifs(key);
    for (Frame f : mooBase) {
      for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 0 ? 0 : 16 + (p + key * 9) % 150);
      ASSERT_TRUE(fixtures::writeFile(rig.dir / (f.name.substr(0, 8) + ".GIF"), gifOf(f)));
    }
  };
  const std::vector<std::string> args = {"import", "--all", "--from", "."};
  auto start = [&] { return startProgram(rig.dir.path(), args); };
  // Each file as a whole run of key 1 and of key 2 leaves it.
  std::map<int, std::pair<Bytes, Bytes>> after;
  for (int key : {1, 2}) {
    writePictures(key);
    ASSERT_EQ(reap(start()), 0);
    after[key] = {fixtures::readFile(rig.pix), fixtures::readFile(moo)};
  }
  ASSERT_NE(after[1].first, after[2].first);
  ASSERT_NE(after[1].second, after[2].second);
  // Timed while the files change: key 1 and 2 in turn.
  int key = 2;
  long wholeMs = quickestRun([&] {
    key = 3 - key;
    writePictures(key);
    return start();
  });
  std::cout << "quickest import --all: " << wholeMs << " ms\n";

  std::mt19937 random(killSeed());
  std::uniform_int_distribution<long> moment(0, wholeMs);
  int interrupted = 0;
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    const Bytes zimBefore = fixtures::readFile(rig.pix), mooBefore = fixtures::readFile(moo);
    // The pictures of the other key than ZIM.PIX holds now.
    const int next = zimBefore == after[1].first ? 2 : 1;
    writePictures(next);
    const long wait = moment(random);
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    ::kill(pid, SIGKILL);
    reap(pid);
    const Bytes zimNow = fixtures::readFile(rig.pix), mooNow = fixtures::readFile(moo);
    EXPECT_TRUE(zimNow == zimBefore || zimNow == after[next].first) << "killed after " << wait << " ms: ZIM.PIX";
    EXPECT_TRUE(mooNow == mooBefore || mooNow == after[next].second) << "killed after " << wait << " ms: MOO.PIX";
    if (zimNow == zimBefore || mooNow == mooBefore) ++interrupted;
    EXPECT_EQ(fixtures::readFile(rig.pixDir + "/ZIM.BAK"), rig.original);
  }
  std::cout << interrupted << " of 20 kills fell inside the import --all\n";
  EXPECT_GE(interrupted, 4) << "the kills should land inside the import --all";
}

}  // namespace
}  // namespace amble::testing
