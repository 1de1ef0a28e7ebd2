// The program's own work on the real disk, over the demo game (31 PIX files
// from the fixture builder) in a scratch directory:
//   amble_bench --benchmark_filter='Program'
// Start-up to the main screen, the same 31 files read whole with plain POSIX
// reads (for the ratio), the viewer, one export and the export of a 30-frame
// entry, one import and import-all of that entry, and the file copy. Imports
// and copies make their files durable (fsync), as the program does. The
// export of every frame of the game (481) from one PIX file is timed as the
// real program, with and without its waits for the disk:
//   amble_bench --benchmark_filter=ProgramExportEveryFrame --benchmark_repetitions=5
// and so is export --all of the demo game's 31 files (ProgramExportAllGame).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/main_loop.h"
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

// Ctrl-E over the 30 frames as the main loop runs it: the palette once,
// then each frame drawn and exported, the 30 files put in place as one
// batch at the end.
void BM_ProgramExportAll30(benchmark::State& state) {
  Started s;
  const int n = s.program.frames.nFrames[static_cast<std::size_t>(game().thirty)];
  if (n != 30) state.SkipWithError("no 30-frame entry");
  for (auto _ : state) {
    const EntryExportReport report = exportEntryFrames(s.program);
    if (report.frames != 30 || report.failures != 0) state.SkipWithError("export failed");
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
    if (copyFile(s.program.files, s.program.state.ioError,
                 source, target, 1) != CopyOutcome::copied) state.SkipWithError("copy failed");
    bytes += static_cast<long>(std::filesystem::file_size(source));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProgramCopyFile)->Unit(benchmark::kMicrosecond);

// The whole program exporting every frame of the demo game from one PIX
// file that holds all of them, as one batch of files: run in turn as it is
// and with fsync made to return at once (a preloaded library), into a fresh
// folder each time. The counters are each run's milliseconds and their
// ratio, which is the cost of the waits for the disk.
#if defined(AMBLE_PROGRAM) && defined(AMBLE_NO_SYNC)
extern "C" char** environ;

// Milliseconds of one run of the program, or -1 when it failed.
double runProgram(const std::vector<std::string>& args, bool synced) {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with(asan)) {
      asan = std::string(*e) + ":";
    } else {
      env.emplace_back(*e);
    }
  }
  if (!synced) {
    env.push_back(std::string("LD_PRELOAD=") + AMBLE_NO_SYNC);
    // A sanitizer build's runtime would refuse to come after the library.
    asan += "verify_asan_link_order=0";
  }
  env.push_back(asan);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  const bool ran = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) == 0 &&
                   ::waitpid(pid, &status, 0) == pid;
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&quiet);
  if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs the export `args` (its folder given after them) alternately as it
// is and without fsync, into a fresh folder each time; the mean of each and
// their ratio as counters.
void timeExportWithAndWithoutSync(benchmark::State& state, const std::vector<std::string>& args) {
  double synced = 0, unsynced = 0;
  int round = 0;
  for (auto _ : state) {
    for (const bool sync : {true, false}) {
      const std::string out = game().dir + "/out" + std::to_string(++round);
      std::filesystem::create_directory(out);
      std::vector<std::string> command = args;
      command.insert(command.end(), {"--out", out, "--quiet"});
      const double ms = runProgram(command, sync);
      std::error_code ignored;
      std::filesystem::remove_all(out, ignored);
      if (ms < 0) state.SkipWithError("the export failed");
      (sync ? synced : unsynced) += ms;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["synced_ms"] = synced / runs;
  state.counters["unsynced_ms"] = unsynced / runs;
  state.counters["ratio"] = unsynced > 0 ? synced / unsynced : 0;
}

void BM_ProgramExportEveryFrame(benchmark::State& state) {
  const std::string big = game().dir + "/EVERY.PIX";
  std::size_t frames = 0;
  {
    std::vector<fixtures::Frame> all;
    for (int e = 1; e <= kPeds; ++e) {
      const std::string file = game().paths[static_cast<std::size_t>(e - 1)];
      for (auto& f : fixtures::demoFrames(file.substr(file.rfind('/') + 1))) all.push_back(std::move(f));
    }
    frames = all.size();
    if (!fixtures::writeFile(big, fixtures::pixFile(all))) state.SkipWithError("PIX file");
  }
  timeExportWithAndWithoutSync(state, {AMBLE_PROGRAM, "export", big});
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ProgramExportEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for `export --all`: every frame of the game's 31 PIX files (481),
// read file by file from the catalogue, written as one batch.
void BM_ProgramExportAllGame(benchmark::State& state) {
  timeExportWithAndWithoutSync(state, {AMBLE_PROGRAM, "export", "--all"});
}
BENCHMARK(BM_ProgramExportAllGame)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
}  // namespace amble
