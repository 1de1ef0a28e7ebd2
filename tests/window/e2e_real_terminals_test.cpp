// The real program in real terminal emulators on Xvfb, looked at as a user
// sees it: a screenshot of the emulator's window (xwd), its pixels compared
// with the Framebuffer in the DAC's colours. xterm as a VT340 with 256
// colour registers (sixel), plain xterm (half blocks), kitty on software
// OpenGL, mlterm, Konsole, and foot in weston (whose X11 back end shows its
// output in an X window) where they start. The terminals' own decoders are the
// oracle here, not ours: they differ on what a sixel definition selects, on
// where a kitty image lies, on which colours they theme.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tests/view_fixtures.h"
#include "tests/window/window_pictures.h"
#include "tests/window/x_session.h"
#include "tools/fixtures/pix_builder.h"

extern char** environ;

namespace amble::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool installed(const std::string& command) {
  return !runCommand({"sh", "-c", "command -v " + command}).empty();
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb rgbOf(std::uint32_t p) { return Rgb{static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)}; }
std::string text(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }
bool near(Rgb a, Rgb b, int slack) {
  return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack && std::abs(a.b - b.b) <= slack;
}

// A terminal emulator on the X server, running the program in `dir`.
class Emulator {
 public:
  // Its output goes to `log` in `dir`.
  Emulator(const std::string& dir, std::vector<std::string> argv, const std::vector<std::string>& env,
           const std::string& log = "emulator.log")
      : dir_(dir), log_(log) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // What `env` sets replaces what this process has.
      const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
        const std::size_t name = v.find('=') + 1;
        return entry.compare(0, name, v, 0, name) == 0;
      });
      if (replaced) continue;
      // As a user starts it: the terminal says what it is, nothing else.
      if (entry.rfind("AMBLECRAFT_", 0) == 0 || entry.rfind("COLORTERM=", 0) == 0 || entry.rfind("TERM=", 0) == 0 ||
          entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
        continue;
      }
      environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> shell = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir};
    shell.insert(shell.end(), argv.begin(), argv.end());
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> out;
      for (std::string& s : strings) out.push_back(s.data());
      out.push_back(nullptr);
      return out;
    };
    auto args = pointers(shell);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir + "/" + log).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, "/bin/sh", &actions, nullptr, args.data(), envp.data()) == 0) pid_ = child;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Emulator() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The emulator's window once it shows ("" when it never does, or the
  // emulator ended): the one of its process, or the first that xdotool's
  // `search` finds (for a window that names no process).
  std::string window(std::chrono::milliseconds timeout = 30s, const std::vector<std::string>& search = {}) {
    if (!window_.empty()) return window_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && running()) {
      std::vector<std::string> argv = {"xdotool", "search"};
      if (search.empty()) {
        argv.insert(argv.end(), {"--onlyvisible", "--pid", std::to_string(pid_)});
      } else {
        argv.insert(argv.end(), search.begin(), search.end());
      }
      const std::string found = runCommand(argv);
      if (const auto end = found.find('\n'); end != std::string::npos) {
        window_ = found.substr(0, end);
        runCommand({"xdotool", "windowfocus", "--sync", window_});
        return window_;
      }
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }
  // Whether it is still running.
  bool running() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  std::string log() const { return slurp(dir_ + "/" + log_); }
  // Another emulator's window (foot's output is weston's window).
  void showsIn(const Emulator& other) { window_ = other.window_; }

  void press(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--window", window_, "--delay", "50"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    runCommand(argv);
  }

  // The window's pixels now, through xwd (empty on failure).
  Image screenshot() {
    if (window_.empty()) return {};
    const std::string ppm = runCommand({"sh", "-c", "xwd -silent -nobdrs -id \"$0\" | convert xwd:- ppm:-", window_});
    // P6, width, height, maximum, then the pixels; comments (the window's
    // name) may stand between.
    int numbers[3] = {};
    std::size_t at = 2;
    for (int& n : numbers) {
      for (;;) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        if (at >= ppm.size() || ppm[at] != '#') break;
        at = ppm.find('\n', at);
      }
      while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) n = n * 10 + (ppm[at++] - '0');
    }
    const int width = numbers[0], height = numbers[1];
    if (ppm.rfind("P6", 0) != 0 || numbers[2] != 255) return {};
    const std::size_t start = at + 1;
    if (width <= 0 || height <= 0 || ppm.size() < start + static_cast<std::size_t>(width * height * 3)) return {};
    Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
      image.pixels[i] = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return image;
  }

  // Polls screenshots until `check` finds nothing wrong with one: "" then,
  // else what it found wrong in the last one.
  std::string settles(const std::function<std::string(const Image&)>& check, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last = "no screenshot";
    while (std::chrono::steady_clock::now() < deadline) {
      const Image shot = screenshot();
      last = shot.pixels.empty() ? "no screenshot" : check(shot);
      if (last.empty()) return "";
      std::this_thread::sleep_for(100ms);
    }
    return last;
  }

 private:
  std::string dir_;
  std::string log_;
  int pid_ = -1;
  std::string window_;
};

// Each terminal is started with the graphics and colours it is tested in
// set by the environment: what the program asks the terminal at start-up
// has its own tests, and on a busy machine an answer can come after the
// program stopped waiting for it.

struct Cells;

// The demo game (the program's own fixture) in a folder of its own, and the
// first entry's frames as the Framebuffer holds them when viewed.
class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
      if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh test installs it)";
    }
    ASSERT_TRUE(server.running());
    int status = -1;
    runCommand({AMBLE_DEMO_MAKER, dir / "game", dir / "PED_INFO.CFG"}, &status);
    ASSERT_EQ(status, 0);
    zim = fixtures::readFile(dir / "game/DATA/PIXELMAP/ZIM.PIX");
    zimFrames = fixtures::demoFrames("ZIM.PIX");
    zimStarts = pixelStarts(zim);
  }

  // The graphics screen with frame `frame` of the first entry viewed, at
  // 1:1 in the DAC's colours: frame pixel (c, r), both from 1, at
  // Framebuffer byte 320 r + c; rows of `width` bytes.
  Image viewedScreen(int frame) const {
    const fixtures::Frame& f = zimFrames.at(static_cast<std::size_t>(frame - 1));
    const std::size_t stride = static_cast<std::size_t>(f.width);
    std::vector<std::uint8_t> framebuffer(64000, 0);
    for (int y = 1; y <= f.height && y < 200; ++y) {
      for (int x = 1; x <= f.width && x < 320; ++x) {
        const std::size_t at = zimStarts.at(static_cast<std::size_t>(frame - 1)) + (y - 1) * stride + (x - 1);
        framebuffer[static_cast<std::size_t>(y * 320 + x)] = at < zim.size() ? zim[at] : 0;
      }
    }
    std::array<Rgb6, 256> dac{};
    const auto palette = fixtures::demoPalette();
    for (std::size_t i = 0; i < 256; ++i) {
      dac[i] = Rgb6{static_cast<std::uint8_t>(palette[i][0] / 4), static_cast<std::uint8_t>(palette[i][1] / 4),
                    static_cast<std::uint8_t>(palette[i][2] / 4)};
    }
    return expectedGraphicsScreen(framebuffer.data(), dac, std::array<Cell, kRows * kColumns>{}, 1);
  }

  // The viewer stepped through the first entry in `terminal`, whose text
  // area is `cells`, the picture at `scale` (defined below).
  std::string walkShowsEachFrame(Emulator& terminal, const Cells& cells, int scale) const;

  XServer server;
  TempDir dir;
  Bytes zim;
  std::vector<fixtures::Frame> zimFrames;
  std::vector<std::size_t> zimStarts;
};

// The text area of a terminal of `columns` x `rows` cells whose window is
// `shot`, from its top-left corner (no border or padding).
struct Cells {
  int width = 0, height = 0;  // of a cell, in pixels
  int columns = 0, rows = 0;
};
Cells cellsOf(const Image& shot, int columns, int rows) {
  return Cells{shot.width / columns, shot.height / rows, columns, rows};
}

// The main screen is up: its DOS blue (in 24 bits, or the 256-colour
// palette's nearest) fills a third of the window at least.
std::string mainScreenShown(const Image& shot) {
  long blue = 0;
  for (std::uint32_t p : shot.pixels) blue += p == 0x0000AA || p == 0x0000AF;
  return blue * 3 > static_cast<long>(shot.pixels.size()) ? "" : "no main screen";
}

// The scale of the graphics screen in real pixels, with the VGA aspect
// (240 rows for 200), the last row kept for the line of information.
int vgaScale(const Cells& c) {
  return std::min(c.width * c.columns / 320, (c.height * c.rows - c.height) / 240);
}

// The picture at the top-left corner at `scale` (each screen row shown on
// the output rows whose centre falls in it, 6 for 5) in the screen's
// colours within `slack`; around it, up to the last row, black; the last row
// black behind grey letters.
std::string viewerDifferences(const Image& shot, const Cells& cells, int scale, const Image& screen, int slack) {
  const int imageWidth = 320 * scale, imageHeight = 240 * scale;
  const int infoTop = (cells.rows - 1) * cells.height;
  int wrong = 0;
  std::string first;
  auto fault = [&](int x, int y, const std::string& what) {
    if (wrong++ == 0) first = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + what;
  };
  for (int y = 0; y < cells.rows * cells.height; ++y) {
    for (int x = 0; x < cells.columns * cells.width; ++x) {
      const Rgb got = rgbOf(shot.at(x, y));
      if (x < imageWidth && y < imageHeight) {
        const int sy = static_cast<int>(std::floor((y + 0.5) / (1.2 * scale)));
        const Rgb want = rgbOf(screen.at(x / scale, sy));
        if (!near(got, want, slack)) fault(x, y, text(got) + " in place of " + text(want));
      } else if (y >= infoTop) {
        if (got.r != got.g || got.g != got.b) fault(x, y, text(got) + " on the line of information");
      } else if (got.r != 0 || got.g != 0 || got.b != 0) {
        fault(x, y, text(got) + " around the picture");
      }
    }
  }
  return wrong == 0 ? "" : first + " (" + std::to_string(wrong) + " pixels wrong)";
}

// The viewer stepped through the first entry as a user would: Enter on
// frame 1, Down to the last frame, Up twice, back to the lists and Enter
// again (frame 3 anew on a cleared screen); each frame compared as it shows.
// "" when all showed, else the first that did not.
std::string RealTerminal::walkShowsEachFrame(Emulator& terminal, const Cells& cells, int scale) const {
  const std::pair<const char*, int> steps[] = {{"Return", 1}, {"Down", 2}, {"Down", 3}, {"Down", 4}, {"Down", 5},
                                               {"Up", 4},     {"Up", 3},   {"space", 0}, {"Return", 3}};
  for (const auto& [key, frame] : steps) {
    terminal.press({key});
    if (frame == 0) {
      const std::string main = terminal.settles(mainScreenShown);
      if (!main.empty()) return std::string("after ") + key + ": " + main;
      continue;
    }
    const Image want = viewedScreen(frame);
    const std::string wrong =
        terminal.settles([&](const Image& shot) { return viewerDifferences(shot, cells, scale, want, 2); });
    if (!wrong.empty()) return std::string("frame ") + std::to_string(frame) + " after " + key + ": " + wrong;
  }
  return "";
}

// Sixel in xterm: registers selected explicitly, every pixel of the frame
// in its colour (within the percent rounding of sixel), the rest black,
// though xterm's own background is white; each step shows its frame. xterm
// tells its name and that its images may share registers: each colour is
// defined once, and a step paints only the pixels that changed, over the
// image before (xterm's log of what the program wrote shows both).
TEST_F(RealTerminal, XtermAsVt340ShowsTheFramesInTheirColours) {
  if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed (tools/install-deps.sh test installs it)";
  const std::string written = dir / "xterm-output";
  Emulator xterm(dir.path(),
                 {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm", "XTerm*sixelScrolling: true",
                  "-b", "0", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14", "-geometry",
                  "80x24+0+0", "-l", "-lf", written, "-e", AMBLE_BINARY},
                 {"AMBLECRAFT_GRAPHICS=sixel"});
  ASSERT_NE(xterm.window(), "") << xterm.log();
  // The main screen: the DOS blue fills most of it.
  ASSERT_EQ(xterm.settles(mainScreenShown), "");
  const Cells cells = cellsOf(xterm.screenshot(), 80, 24);
  const int scale = vgaScale(cells);
  ASSERT_GE(scale, 1) << cells.width << " x " << cells.height;
  EXPECT_EQ(walkShowsEachFrame(xterm, cells, scale), "");
  const std::string out = slurp(written);
  const std::size_t shared = out.find("\x1b[?1070l");
  ASSERT_NE(shared, std::string::npos) << "registers shared";
  EXPECT_LT(shared, out.find("\x1bP0;")) << "before the first image";
  // Enter twice and six steps: two images of every pixel, six of the
  // changed ones (P2 = 1: what they leave unpainted keeps what was there).
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\x1bP0;0;0q"), 2);
  EXPECT_EQ(count("\x1bP0;1;0q"), 6);
}

// Half blocks in plain xterm (no sixel): each cell's upper half in the
// colour of the screen's pixel (column, 2 row), its lower half in that of
// (column, 2 row + 1), exactly in 24-bit colour; black around the picture.
TEST_F(RealTerminal, PlainXtermShowsTheFramesInHalfBlocks) {
  if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed (tools/install-deps.sh test installs it)";
  // 30 rows: the 49 rows of the frame fit 29 rows of half blocks at 1:1.
  Emulator xterm(dir.path(),
                 {"xterm", "-b", "0", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "12",
                  "-geometry", "80x30+0+0", "-e", AMBLE_BINARY},
                 {"AMBLECRAFT_COLORS=24bit", "AMBLECRAFT_GRAPHICS=blocks"});
  ASSERT_NE(xterm.window(), "") << xterm.log();
  ASSERT_EQ(xterm.settles(mainScreenShown),
            "");
  const Cells cells = cellsOf(xterm.screenshot(), 80, 30);
  for (int frame = 1; frame <= 2; ++frame) {
    xterm.press({frame == 1 ? "Return" : "Down"});
    const Image screen = viewedScreen(frame);
    EXPECT_EQ(xterm.settles([&](const Image& shot) -> std::string {
      for (int row = 0; row < cells.rows - 1; ++row) {
        for (int column = 0; column < cells.columns; ++column) {
          const int x = column * cells.width + cells.width / 2;
          for (int half = 0; half < 2; ++half) {
            const int y = row * cells.height + (half == 0 ? cells.height / 4 : cells.height * 3 / 4);
            const Rgb got = rgbOf(shot.at(x, y)), want = rgbOf(screen.at(column, 2 * row + half));
            if (!near(got, want, 0)) {
              return "cell " + std::to_string(column + 1) + "," + std::to_string(row + 1) + (half ? " lower" : " upper") +
                     ": " + text(got) + " in place of " + text(want);
            }
          }
        }
      }
      // The line of information: black beyond its words.
      const Rgb end = rgbOf(shot.at(cells.columns * cells.width - 2, (cells.rows - 1) * cells.height + cells.height / 2));
      return end.r == 0 && end.g == 0 && end.b == 0 ? "" : "the line of information ends in " + text(end);
    }),
              "")
        << "frame " << frame;
  }
}

// kitty: the image over the cells (z = 0), so nothing of the main screen
// shows around it, and the frame in its exact colours. kitty needs OpenGL:
// software rendering on Xvfb.
TEST_F(RealTerminal, KittyShowsNoTextAroundThePicture) {
  if (!installed("kitty")) GTEST_SKIP() << "kitty is not installed";
  Emulator kitty(dir.path(),
                 {"kitty", "--config", "NONE", "-o", "background=#ffffff", "-o", "foreground=#000000", "-o",
                  "window_padding_width=0", "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o",
                  "initial_window_height=24c", AMBLE_BINARY},
                 {"LIBGL_ALWAYS_SOFTWARE=1", "AMBLECRAFT_GRAPHICS=kitty"});
  if (kitty.window().empty()) GTEST_SKIP() << "kitty did not start on Xvfb:\n" << kitty.log();
  ASSERT_EQ(kitty.settles(mainScreenShown),
            "");
  const Cells cells = cellsOf(kitty.screenshot(), 80, 24);
  const int scale = vgaScale(cells);
  ASSERT_GE(scale, 1);
  for (int frame = 1; frame <= 2; ++frame) {
    kitty.press({frame == 1 ? "Return" : "Down"});
    const Image want = viewedScreen(frame);
    EXPECT_EQ(kitty.settles([&](const Image& shot) { return viewerDifferences(shot, cells, scale, want, 0); }), "")
        << "frame " << frame;
  }
}

// foot, in weston on the X server: a definition does not select, as in
// xterm; with P2 = 0 what an image leaves unpainted shows the cell's
// background (black here), not the image before it, and with P2 = 1 the
// image before. foot tells its name and shares registers once asked, so the
// steps paint only what changed, as in xterm. The frames in their colours,
// the rest black though foot's background is white; each step's part in its
// place. foot is a Wayland client: weston's X11 back end shows its output in
// an X window, which is the screenshot, and passes the X keyboard on.
// weston draws the pointer in its output; foot hides it once a key is typed.
TEST_F(RealTerminal, FootInWestonShowsTheFramesInTheirColours) {
  for (const char* tool : {"foot", "weston"}) {
    if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh test installs it)";
  }
  const std::string runtime = dir / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string runtimeDir = "XDG_RUNTIME_DIR=" + runtime;
  // 80 x 24 cells of 12 x 24 pixels (DejaVu Sans Mono at 20 pixels): scale 2.
  Emulator weston(dir.path(),
                  {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=960", "--height=576",
                   "--socket=amblecraft", "--shell=kiosk-shell.so", "--idle-time=0"},
                  {runtimeDir}, "weston.log");
  if (weston.window(30s, {"--class", "^Weston"}).empty()) GTEST_SKIP() << "weston did not start on Xvfb:\n" << weston.log();
  for (int i = 0; i < 100 && !fs::exists(runtime + "/amblecraft"); ++i) std::this_thread::sleep_for(100ms);
  Emulator foot(dir.path(),
                {"foot", "-c", "/dev/null", "-o", "font=DejaVu Sans Mono:pixelsize=20", "-o", "pad=0x0", "-o",
                 "mouse.hide-when-typing=yes", "-o", "colors.background=ffffff", "-o", "colors.foreground=000000",
                 AMBLE_BINARY},
                {runtimeDir, "WAYLAND_DISPLAY=amblecraft", "AMBLECRAFT_GRAPHICS=sixel"}, "foot.log");
  foot.showsIn(weston);
  const std::string main = foot.settles(mainScreenShown);
  if (!main.empty() && !foot.running()) GTEST_SKIP() << "foot did not start in weston:\n" << foot.log();
  ASSERT_EQ(main, "") << foot.log();
  const Cells cells = cellsOf(foot.screenshot(), 80, 24);
  const int scale = vgaScale(cells);
  ASSERT_EQ(scale, 2) << cells.width << " x " << cells.height;
  EXPECT_EQ(walkShowsEachFrame(foot, cells, scale), "");
}

// The text area of a window whose every cell the program paints black (the
// viewer): the box of the exactly black pixels, from its top-left corner,
// without the emulator's tool bar, margin and scroll bar around it.
Image blackArea(const Image& shot) {
  int left = shot.width, top = shot.height, right = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.at(x, y) != 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  Image area;
  if (right < 0) return area;
  area.width = right - left + 1;
  area.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) area.pixels.push_back(shot.at(x, y));
  }
  return area;
}

// Konsole takes kitty graphics (what the program chooses there): the
// frames in their exact colours, nothing of the main screen around them.
TEST_F(RealTerminal, KonsoleShowsTheFramesInKittyGraphics) {
  if (!installed("konsole")) GTEST_SKIP() << "konsole is not installed (tools/install-deps.sh test installs it)";
  // Its settings and state go to the test's folder, not the user's.
  Emulator konsole(dir.path(),
                   {"konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "-p", "TerminalColumns=80", "-p",
                    "TerminalRows=24", "-e", AMBLE_BINARY},
                   {"AMBLECRAFT_GRAPHICS=kitty", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_DATA_HOME=" + (dir / "data"),
                    "XDG_CACHE_HOME=" + (dir / "cache"), "XDG_RUNTIME_DIR=" + (dir / "run")});
  if (konsole.window().empty()) GTEST_SKIP() << "konsole did not start on Xvfb:\n" << konsole.log();
  ASSERT_EQ(konsole.settles(mainScreenShown), "");
  for (int frame = 1; frame <= 2; ++frame) {
    konsole.press({frame == 1 ? "Return" : "Down"});
    const Image want = viewedScreen(frame);
    EXPECT_EQ(konsole.settles([&](const Image& shot) {
      const Image area = blackArea(shot);
      if (area.width % 80 != 0 || area.height % 24 != 0) {
        return "a black area of " + std::to_string(area.width) + " x " + std::to_string(area.height);
      }
      const Cells cells = cellsOf(area, 80, 24);
      const int scale = vgaScale(cells);
      if (scale < 1) return std::string("cells too small");
      return viewerDifferences(area, cells, scale, want, 0);
    }),
              "")
        << "frame " << frame;
  }
}

// mlterm sets no COLORTERM: the program draws in 256 colours, and the main
// screen shows in the fixed colours nearest the VGA's (DOS blue 0,0,170 as
// 0,0,175), not in mlterm's theme for colour 4 (0,0,238).
TEST_F(RealTerminal, MltermShowsTheMainScreenInDosColours) {
  if (!installed("mlterm")) GTEST_SKIP() << "mlterm is not installed";
  Emulator mlterm(dir.path(), {"mlterm", "-g", "80x24", "-e", AMBLE_BINARY}, {"AMBLECRAFT_COLORS=256"});
  if (mlterm.window().empty()) GTEST_SKIP() << "mlterm did not start on Xvfb:\n" << mlterm.log();
  EXPECT_EQ(mlterm.settles([](const Image& shot) -> std::string {
    long blue = 0, themed = 0;
    for (std::uint32_t p : shot.pixels) {
      blue += p == 0x0000AF;
      themed += p == 0x0000EE;
    }
    if (themed > 0) return std::to_string(themed) + " pixels in the theme's blue";
    return blue * 3 > static_cast<long>(shot.pixels.size()) ? "" : "no main screen in 0,0,175";
  }),
            "");
}

// Sixel in mlterm, which takes a definition for a selection: the frames in
// their colours, a step's part (only the changed pixels painted) in place.
TEST_F(RealTerminal, MltermShowsTheFramesInSixel) {
  if (!installed("mlterm")) GTEST_SKIP() << "mlterm is not installed";
  Emulator mlterm(dir.path(), {"mlterm", "--sbmod=none", "--border=0", "-g", "80x24", "-e", AMBLE_BINARY},
                  {"AMBLECRAFT_GRAPHICS=sixel", "AMBLECRAFT_COLORS=256"});
  if (mlterm.window().empty()) GTEST_SKIP() << "mlterm did not start on Xvfb:\n" << mlterm.log();
  ASSERT_EQ(mlterm.settles(mainScreenShown), "");
  const Cells cells = cellsOf(mlterm.screenshot(), 80, 24);
  const int scale = vgaScale(cells);
  ASSERT_GE(scale, 1);
  for (int frame = 1; frame <= 3; ++frame) {
    mlterm.press({frame == 1 ? "Return" : "Down"});
    const Image want = viewedScreen(frame);
    EXPECT_EQ(mlterm.settles([&](const Image& shot) { return viewerDifferences(shot, cells, scale, want, 2); }), "")
        << "frame " << frame;
  }
}

}  // namespace
}  // namespace amble::testing
