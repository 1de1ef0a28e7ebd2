// Two copies of the real program importing every frame into the same PIX
// file at the same moment, many times over: the file is always one of the
// two complete results (or the original, where one was turned away as
// busy), each screen says what its own import did, and nothing is left
// beside the game files but the backup.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frame_gif.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Frame;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 12;
constexpr const char* kDone = "Imported From all Old Granny Files.";
constexpr const char* kBusy = "ZIM.PIX is busy";

std::vector<Frame> edited(const std::vector<Frame>& base, int key) {
  auto frames = base;
  for (auto& f : frames) {
    for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p ^ (key * 37));
  }
  return frames;
}

// One game, and two folders to work in, each with its own edited GIF files
// and a PED_INFO.CFG pointing at the game.
struct Pair {
  Pair() {
    EXPECT_TRUE(fixtures::writeDemoGame(dir / "game"));
    pixDir = dir / "game/DATA/PIXELMAP";
    original = fixtures::pixFile(base);
    for (int side = 0; side < 2; ++side) {
      const std::string work = dir / ("work" + std::to_string(side));
      EXPECT_TRUE(fixtures::writeFile(work + "/PED_INFO.CFG",
                                      fixtures::configFile(dir.path() + "/game\\DATA\\PIXELMAP\\")));
      const auto frames = edited(base, side + 1);
      for (const Frame& f : frames) EXPECT_TRUE(fixtures::writeFile(work + "/" + f.name.substr(0, 8) + ".GIF", gifOf(f)));
      result[side] = fixtures::pixFile(frames);
    }
  }
  std::string work(int side) const { return dir / ("work" + std::to_string(side)); }

  TempDir dir;
  std::vector<Frame> base = fixtures::walkingFigure("ZIM", kFrames, 64, 64, 0);
  std::string pixDir;
  Bytes original;
  Bytes result[2];
};

// One round; "" when everything was sound, else what was not. `last` is
// the side whose frames the file holds at the end.
std::string round(Pair& pair, int& last) {
  if (!fixtures::writeFile(pair.pixDir + "/ZIM.PIX", pair.original)) return "cannot write the PIX file";
  fs::remove(pair.pixDir + "/ZIM.BAK");
  TmuxSession a(pair.work(0), {});
  TmuxSession b(pair.work(1), {});
  if (!a.waitForText("Pedestrian Name:") || !b.waitForText("Pedestrian Name:")) return "no main screen";
  a.press("C-i");
  b.press("C-i");
  std::string said[2];
  TmuxSession* sessions[2] = {&a, &b};
  for (int side = 0; side < 2; ++side) {
    const bool ended = sessions[side]->waitUntil(
        [&](const std::string& s) {
          if (s.find(kDone) != std::string::npos) said[side] = "done";
          if (s.find(kBusy) != std::string::npos) said[side] = "busy";
          if (s.find("Error") != std::string::npos && said[side].empty()) said[side] = "error";
          return !said[side].empty();
        },
        std::chrono::seconds(30));
    if (!ended) return "side " + std::to_string(side) + " never finished: " + sessions[side]->screen();
    if (said[side] == "error") return "side " + std::to_string(side) + ": " + sessions[side]->screen();
  }
  const Bytes now = fixtures::readFile(pair.pixDir + "/ZIM.PIX");
  const bool isA = now == pair.result[0], isB = now == pair.result[1];
  last = isA ? 0 : isB ? 1 : -1;
  if (!isA && !isB && now != pair.original) return "the PIX file is a mixture (" + std::to_string(now.size()) + " bytes)";
  // The file holds the work of a side that said it was done, and a side
  // that said busy left no trace.
  if (isA && said[0] != "done") return "A's frames are in the file but A said " + said[0];
  if (isB && said[1] != "done") return "B's frames are in the file but B said " + said[1];
  if (now == pair.original && (said[0] == "done" || said[1] == "done")) return "a side said done, the file is unchanged";
  if (said[0] == "busy" && said[1] == "busy") return "both turned away";
  if (fixtures::readFile(pair.pixDir + "/ZIM.BAK") != pair.original) return "the backup is not the original";
  for (const auto& e : fs::directory_iterator(pair.pixDir)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".PIX") == 0) continue;
    if (name == "ZIM.BAK") continue;
    return "left beside the game files: " + name;
  }
  return "";
}

TEST(EndToEndConcurrency, TwoCopiesImportingAllIntoOneFile) {
  // Fifty rounds, by five workers side by side, each with its own game.
  constexpr int kWorkers = 5, kRounds = 10;
  std::mutex mutex;
  std::vector<std::string> faults;
  int won[2] = {0, 0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      Pair pair;
      for (int r = 1; r <= kRounds; ++r) {
        int last = -1;
        const std::string fault = round(pair, last);
        std::lock_guard<std::mutex> hold(mutex);
        if (last >= 0) ++won[last];
        if (!fault.empty()) {
          faults.push_back("worker " + std::to_string(w) + " round " + std::to_string(r) + ": " + fault);
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::cout << kWorkers * kRounds << " rounds of two import-alls in " << ms << " ms; the file ended with the frames of A "
            << won[0] << " times, of B " << won[1] << " times\n";
  for (const auto& f : faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace amble::testing
