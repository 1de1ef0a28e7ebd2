// The program's own work on the real disk, over the demo game (31 PIX files
// from the fixture builder) in a scratch directory:
//   amble_bench --benchmark_filter='Program'
// Start-up to the main screen, the same 31 files read whole with plain POSIX
// reads (for the ratio), the viewer, one export and the export of a 30-frame
// entry, one import and import-all of that entry, and the file copy. Imports
// and copies make their files durable (fsync), as the program does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/shell.h"
#include "convert/bmp_export.h"
#include "convert/file_copy.h"
#include "convert/gif_import.h"
#include "host/posix_files.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "ui/panels.h"
#include "ui/viewer.h"
#include "testkit/rig.h"
#include "ui/import_screen.h"
#include "tests/support/frame_gif.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

// The demo game and its configuration in a scratch directory, which becomes
// the current directory (BMP and GIF files live there). Made once per run.
struct DemoGame {
  DemoGame() {
    std::string pattern = (std::filesystem::temp_directory_path() / "amble-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    if (!fixtures::writeDemoGame(dir + "/game")) throw std::runtime_error("demo game");
    pixDir = dir + "/game/DATA/PIXELMAP/";
    if (!fixtures::writeFile(dir + "/PED_INFO.CFG", fixtures::configFile(pixDir))) throw std::runtime_error("config");
    std::filesystem::current_path(dir);
    Pc pc;
    Program program(pc, files);
    loadCatalogue(program);
    for (int e = 1; e <= kPeds; ++e) {
      const std::string file = program.catalogue.entry[static_cast<std::size_t>(e)].pixFile;
      paths.push_back(pixDir + file);
      const auto frames = fixtures::demoFrames(file);
      if (frames.size() == 30 && thirty == 0) {
        thirty = e;
        for (const auto& f : frames) gifs.push_back({f.name.substr(0, 8) + ".GIF", testing::gifOf(f)});
      }
    }
    for (const auto& [name, bytes] : gifs) fixtures::writeFile(dir + "/" + name, bytes);
  }
  ~DemoGame() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir, pixDir;
  std::vector<std::string> paths;
  int thirty = 0;  // an entry with 30 frames
  std::vector<std::pair<std::string, fixtures::Bytes>> gifs;
  PosixFileSystem files;
};

DemoGame& game() {
  static DemoGame g;
  return g;
}

// A program that has gone through start-up, with entry `thirty` selected.
// Start-up from the configuration asks for no key.
struct Started : testing::MemoryRig {
  Started() {
    routeFilesTo(game().files);
    startUp(program);
    buildBmpPalette(program);
    program.state.curPed = game().thirty;
    program.state.curFrame = 15;
  }
};

void BM_ProgramStartUp(benchmark::State& state) {
  game();
  for (auto _ : state) {
    testing::ScriptedFrontend keys;
    Pc pc(&keys);
    Program program(pc, game().files);
    startUp(program);
    showMainScreen(program);
    benchmark::DoNotOptimize(program.frames.nFrames.data());
  }
}
BENCHMARK(BM_ProgramStartUp)->Unit(benchmark::kMicrosecond);

// The floor for start-up: each of the 31 PIX files opened, read whole in
// 64 KiB reads and closed.
void BM_ProgramRead31Files(benchmark::State& state) {
  std::vector<char> buffer(65536);
  long bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : game().paths) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) state.SkipWithError("open failed");
      ssize_t got = 0;
      while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += got;
      ::close(fd);
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProgramRead31Files)->Unit(benchmark::kMicrosecond);

void BM_ProgramShowFrame(benchmark::State& state) {
  Started s;
  loadDacPalette(s.program);
  for (auto _ : state) {
    showFrame(s.program);
    benchmark::DoNotOptimize(s.pc.framebuffer.data());
  }
}
BENCHMARK(BM_ProgramShowFrame)->Unit(benchmark::kMicrosecond);

void BM_ProgramExportFrame(benchmark::State& state) {
  Started s;
  loadDacPalette(s.program);
  showFrame(s.program);
  for (auto _ : state) {
    if (exportFrame(s.program) != ExportOutcome::written) state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_ProgramExportFrame)->Unit(benchmark::kMicrosecond);

// Ctrl-E over the 30 frames: the palette once, then each frame drawn and
// exported, as the main loop does.
void BM_ProgramExportAll30(benchmark::State& state) {
  Started s;
  const int n = s.program.frames.nFrames[static_cast<std::size_t>(game().thirty)];
  if (n != 30) state.SkipWithError("no 30-frame entry");
  for (auto _ : state) {
    loadDacPalette(s.program);
    for (s.program.state.curFrame = 1; s.program.state.curFrame <= n; ++s.program.state.curFrame) {
      showFrame(s.program);
      if (exportFrame(s.program) != ExportOutcome::written) state.SkipWithError("export failed");
    }
  }
}
BENCHMARK(BM_ProgramExportAll30)->Unit(benchmark::kMillisecond);

// I: the palette, then the import of one frame from a GIF of its own pixels
// (the PIX file rewritten, made durable and moved into place).
void BM_ProgramImportFrame(benchmark::State& state) {
  Started s;
  for (auto _ : state) {
    loadDacPalette(s.program);
    ScreenImportDisplay display;
    if (!importFrame(s.program, display).imported()) {
      state.SkipWithError("import failed");
    }
  }
}
BENCHMARK(BM_ProgramImportFrame)->Unit(benchmark::kMicrosecond);

// Ctrl-I over the 30 frames, as the main loop runs it: every frame's GIF
// decoded and shown in turn, then one rewrite of the PIX file with all of
// them (one backup check, one working copy, one fsync and move).
void BM_ProgramImportAll30(benchmark::State& state) {
  Started s;
  for (auto _ : state) {
    ScreenImportDisplay display;
    const EntryImportReport report = importEntryFrames(s.program, display);
    if (report.frames != 30 || report.problems != 0 || !report.last.imported()) state.SkipWithError("import failed");
  }
}
BENCHMARK(BM_ProgramImportAll30)->Unit(benchmark::kMillisecond);

// copyFile of the 30-frame entry's PIX file over an existing copy.
void BM_ProgramCopyFile(benchmark::State& state) {
  Started s;
  const std::string source = pixPath(s.program, game().thirty);
  const std::string target = game().dir + "/COPY.PIX";
  long bytes = 0;
  for (auto _ : state) {
    if (copyFile(s.program, source, target, 1) != CopyOutcome::copied) state.SkipWithError("copy failed");
    bytes += static_cast<long>(std::filesystem::file_size(source));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProgramCopyFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace amble
