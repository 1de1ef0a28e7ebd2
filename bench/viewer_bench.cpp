// One Down in the viewer as the terminal sees it: the next frame drawn on
// the graphics screen and the bytes that bring the terminal up to it, for
// each way of showing pixels, over every frame of the demo game (the frames
// of an entry one after another, as Down steps through them):
//   amble_bench --benchmark_filter=ViewerDown
// The terminal is 80 x 24 cells of 8 x 16 pixels (scale 1, 320 x 240 for
// sixel and kitty) or of 16 x 32 (scale 3, 960 x 720); the blocks use the
// 80 x 24 cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell.h"
#include "host/render.h"
#include "app/main_loop.h"
#include "peds/palettes.h"
#include "testkit/rig.h"
#include "tools/fixtures/pix_builder.h"
#include "ui/viewer.h"

namespace amble {
namespace {

// Sixel three ways: each image with registers of its own, every pixel
// painted; with registers the terminal keeps; and with those and only the
// changed pixels painted (terminals that keep what an image leaves
// unpainted).
const char* const kWays[] = {"sixel", "kitty", "blocks", "sixel, shared registers", "sixel, shared, changed pixels"};
constexpr Graphics kGraphics[] = {Graphics::sixel, Graphics::kitty, Graphics::blocks, Graphics::sixel, Graphics::sixel};

void BM_ViewerDown(benchmark::State& state) {
  testing::MemoryRig rig;
  rig.installDemoGame();
  rig.disk.setFile(kConfigFile, fixtures::configFile(rig.program.state.pixDir));
  startUp(rig.program);
  loadDacPalette(rig.program);
  // Every frame of every entry, in order: (entry, frame).
  std::vector<std::pair<int, int>> steps;
  for (int e = 1; e <= kPeds; ++e) {
    for (int f = 1; f <= rig.program.frames.nFrames[static_cast<std::size_t>(e)]; ++f) steps.emplace_back(e, f);
  }
  if (steps.size() < 2) {
    state.SkipWithError("no frames");
    return;
  }
  RenderSettings settings;
  settings.graphics = kGraphics[state.range(0)];
  settings.colours = Colours::truecolor;
  if (state.range(0) >= 3) settings.sharedRegisters = 256;
  settings.keepsBeneath = state.range(0) == 4;
  Renderer renderer(settings);
  const int cell = state.range(1) == 1 ? 1 : 2;
  renderer.setSize(80, 24, 640 * cell, 384 * cell);
  auto show = [&](std::size_t i) {
    rig.program.state.curPed = steps[i].first;
    rig.program.state.curFrame = steps[i].second;
    showFrame(rig.program);
    return renderer.update(rig.pc, false);
  };
  // The bytes of every Down over the demo game, once: the mean, the most,
  // and the mean over the first entry's frames (24 x 48, the figure the
  // README gives).
  long bytes = 0, most = 0, downs = 0, firstBytes = 0, firstDowns = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool down = i > 0 && steps[i].first == steps[i - 1].first;
    if (!down) renderer.invalidate();
    const std::string out = show(i);
    if (!down) continue;
    bytes += static_cast<long>(out.size());
    most = std::max(most, static_cast<long>(out.size()));
    ++downs;
    if (steps[i].first == 1) {
      firstBytes += static_cast<long>(out.size());
      ++firstDowns;
    }
  }
  std::size_t at = 0;
  renderer.invalidate();
  show(at);
  for (auto _ : state) {
    // The next frame of the same entry; at an entry's end, the first of the
    // next one is viewed anew (not timed: Enter, not Down).
    if (at + 1 == steps.size() || steps[at + 1].first != steps[at].first) {
      state.PauseTiming();
      at = (at + 1) % steps.size();
      renderer.invalidate();
      show(at);
      state.ResumeTiming();
    }
    ++at;
    const std::string out = show(at);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(kWays[state.range(0)]) + (cell == 1 ? " 8x16 cells" : " 16x32 cells"));
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(std::max(downs, 1L));
  state.counters["most_bytes"] = static_cast<double>(most);
  state.counters["entry1_bytes"] = static_cast<double>(firstBytes) / static_cast<double>(std::max(firstDowns, 1L));
}
BENCHMARK(BM_ViewerDown)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace amble
