// The real program in its window on Xvfb, typed into through the X server's
// keyboard (xdotool): the key sequences of the terminal's end-to-end tests
// give the same files and the same screens, pixel for pixel; the window
// waits without using the processor; closing it ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/shell.h"
#include "testkit/rig.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tests/view_fixtures.h"
#include "tests/window/x_session.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

long cpuTicks(int pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return ticks;
}

std::string statusLine(int pid, const std::string& name) {
  std::istringstream lines(slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) return line;
  }
  return "";
}

// The demo game with entry 4's file removed (one greyed entry), as the
// terminal's screen tests use it, and the frames the lists must show.
class WindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (runCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).empty()) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    ASSERT_TRUE(server.running());
    int status = -1;
    runCommand({AMBLE_DEMO_MAKER, dir / "game", dir / "PED_INFO.CFG"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::remove(dir / "game/DATA/PIXELMAP/SKN.PIX"));
    zim = fixtures::readFile(dir / "game/DATA/PIXELMAP/ZIM.PIX");
    zimFrames = fixtures::demoFrames("ZIM.PIX");
    zimStarts = pixelStarts(zim);
  }

  // The stored screen `name`, the one the terminal's tests expect.
  static Image golden(const std::string& name) {
    std::string error;
    const auto screen = readGolden(name, &error);
    EXPECT_TRUE(screen) << error;
    return screen ? expectedTextScreen(screen->cells) : Image{};
  }

  // The screen the same program shows in-process after `keys`, on the same
  // game in memory.
  static Image inProcess(const std::vector<std::string>& keys) {
    MemoryRig rig;
    rig.installDemoGame();
    EXPECT_TRUE(rig.disk.remove(pixPath(rig.program, 4)));
    rig.disk.setFile(kConfigFile, fixtures::configFile(rig.program.state.pixDir));
    rig.frontend.press(keys);
    try {
      runProgram(rig.program);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(rig.pc.mode, Mode::text);
    return expectedTextScreen(rig.pc.text);
  }

  // Pixel (x, y), both from 1, of frame `frame` of the first entry as the
  // viewer reads it: rows of `width` bytes, odd widths too.
  std::uint8_t pixel(int frame, int x, int y) const {
    const Frame& f = zimFrames.at(static_cast<std::size_t>(frame - 1));
    const std::size_t stride = static_cast<std::size_t>(f.width);
    const std::size_t at = zimStarts.at(static_cast<std::size_t>(frame - 1)) + (y - 1) * stride + (x - 1);
    return at < zim.size() ? zim[at] : 0;
  }

  // The frame on the graphics screen: frame pixel (c, r) at Framebuffer byte
  // 320 r + c, in the game palette as the DAC holds it, at 2 x 2.
  Image viewedFrame(int frame) const {
    const Frame& f = zimFrames.at(static_cast<std::size_t>(frame - 1));
    std::vector<std::uint8_t> framebuffer(64000, 0);
    for (int y = 1; y <= f.height && y < 200; ++y) {
      for (int x = 1; x <= f.width && x < 320; ++x) {
        framebuffer[static_cast<std::size_t>(y * 320 + x)] = pixel(frame, x, y);
      }
    }
    std::array<Rgb6, 256> dac{};
    const auto palette = fixtures::demoPalette();
    for (std::size_t i = 0; i < 256; ++i) {
      dac[i] = Rgb6{static_cast<std::uint8_t>(palette[i][0] / 4), static_cast<std::uint8_t>(palette[i][1] / 4),
                    static_cast<std::uint8_t>(palette[i][2] / 4)};
    }
    return expectedGraphicsScreen(framebuffer.data(), dac, std::array<Cell, kRows * kColumns>{}, 2);
  }

  // The BMP written for frame `frame` of the first entry holds its pixels.
  void expectExported(int frame) const {
    const Frame& f = zimFrames.at(static_cast<std::size_t>(frame - 1));
    const PillowView p = readWithPillow(dir / (f.name.substr(0, 8) + ".BMP"));
    ASSERT_EQ(p.error, "") << f.name;
    ASSERT_EQ(p.width, f.width) << f.name;
    ASSERT_EQ(p.height, f.height) << f.name;
    Bytes want;
    for (int y = 1; y <= f.height; ++y) {
      for (int x = 1; x <= f.width; ++x) want.push_back(pixel(frame, x, y));
    }
    EXPECT_EQ(p.pixels, want) << f.name;
  }

  XServer server;
  TempDir dir;
  Bytes zim;
  std::vector<Frame> zimFrames;
  std::vector<std::size_t> zimStarts;
};

TEST_F(WindowEndToEnd, StartAndScroll) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  EXPECT_EQ(program.settlesOn(golden("demo_start")), "");
  program.press("Down", 19);
  EXPECT_EQ(program.settlesOn(golden("demo_top1_entry20_frame0")), "");
  program.press("End");
  EXPECT_EQ(program.settlesOn(golden("demo_top12_entry31_frame0")), "");
  program.press("Home");
  EXPECT_EQ(program.settlesOn(golden("demo_top0_entry1_frame0")), "");
}

TEST_F(WindowEndToEnd, FocusAndGreyedEntry) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  program.press({"Right", "Down", "Down"});
  EXPECT_EQ(program.settlesOn(golden("demo_top0_entry1_frame3_focus2")), "");
  program.press({"Left", "Down", "Down", "Down", "Right"});  // entry 4 has no file: the focus stays
  EXPECT_EQ(program.settlesOn(golden("demo_top0_entry4_frame0")), "");
}

TEST_F(WindowEndToEnd, QuitQuestionAndTheExitScreenOnStandardOutput) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  program.press("Escape");
  EXPECT_EQ(program.settlesOn(golden("demo_quit_question")), "");
  program.type("n");
  EXPECT_EQ(program.settlesOn(golden("demo_start")), "");
  program.press("Escape");
  EXPECT_EQ(program.settlesOn(golden("demo_quit_question")), "");
  program.press("Return");
  EXPECT_EQ(program.waitForExit(), 0);
  EXPECT_NE(program.output().find("Major Errors Reported by Program:  None"), std::string::npos)
      << program.output();
}

TEST_F(WindowEndToEnd, ExportViewStepAndReturn) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");

  // E on frame 2 of the first pedestrian.
  const std::string right = key::extended(key::right), down = key::extended(key::down);
  program.press({"Right", "Down", "e"});
  ASSERT_EQ(program.settlesOn(inProcess({right, down, "e"})), "");
  expectExported(2);

  // Ctrl-E: every frame of the entry; the selection ends on frame 1.
  program.press("ctrl+e");
  ASSERT_EQ(program.settlesOn(inProcess({right, down, "e", "\x05"})), "");
  for (int f = 1; f <= static_cast<int>(zimFrames.size()); ++f) expectExported(f);

  // Enter shows frame 1 at 2 x 2, Down steps to frames 2 and 3.
  program.press("Return");
  EXPECT_EQ(program.settlesOn(viewedFrame(1)), "") << "frame 1";
  program.press("Down");
  EXPECT_EQ(program.settlesOn(viewedFrame(2)), "") << "frame 2";
  program.press("Down");
  EXPECT_EQ(program.settlesOn(viewedFrame(3)), "") << "frame 3";

  // Any other key returns to the lists with the frame viewed last selected.
  const std::vector<std::string> viewed = {right, down, "e", "\x05", "\r", down, down, " "};
  program.press("space");
  ASSERT_EQ(program.settlesOn(inProcess(viewed)), "");
  fs::remove(dir / "ZIMWLK03.BMP");
  program.press("shift+e");
  std::vector<std::string> exported = viewed;
  exported.push_back("E");
  ASSERT_EQ(program.settlesOn(inProcess(exported)), "");
  expectExported(3);
  std::cout << "[ measure  ] window program, peak memory after views and exports: "
            << statusLine(program.pid(), "VmHWM") << "\n";
}

// `inner` at (x, y) in a black picture of width x height.
Image onBlack(const Image& inner, int width, int height, int x, int y) {
  Image out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0)};
  for (int r = 0; r < inner.height; ++r) {
    for (int c = 0; c < inner.width; ++c) {
      out.pixels[static_cast<std::size_t>((y + r) * width + x + c)] = inner.at(c, r);
    }
  }
  return out;
}

// In a 1000 x 700 window the main screen is 640 x 400 at (180, 150), and a
// viewed frame's screen is the same rectangle (320 x 200 at 2 x 2), not one
// of its own; the title names the frame viewed, as the terminal's line of
// information does.
TEST_F(WindowEndToEnd, BothScreensInOneRectangleAndTheTitleNamesTheFrame) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  // At the screen's corner, so that all of it stays on the 1280 x 1024 screen.
  runCommand({"xdotool", "windowmove", "--sync", program.window(), "0", "0"});
  runCommand({"xdotool", "windowsize", "--sync", program.window(), "1000", "700"});
  EXPECT_EQ(program.settlesOn(onBlack(golden("demo_start"), 1000, 700, 180, 150)), "") << "the main screen";
  program.press("Return");
  EXPECT_EQ(program.settlesOn(onBlack(viewedFrame(1), 1000, 700, 180, 150)), "") << "frame 1";
  const std::string title = runCommand({"xdotool", "getwindowname", program.window()});
  EXPECT_EQ(title, "Amblecraft - Old Granny  frame 1 of 5  ZIMWLK01.PIX  24 x 48\n");
  program.press("space");
  EXPECT_EQ(program.settlesOn(onBlack(inProcess({"\r", " "}), 1000, 700, 180, 150)), "") << "back";
}

TEST_F(WindowEndToEnd, WaitingForAKeyUsesNoCpu) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the screenshots' expose events handled
  const long before = cpuTicks(program.pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long used = cpuTicks(program.pid()) - before;
  std::cout << "[ measure  ] window program, CPU over 3 idle seconds: " << used << " ticks\n";
  EXPECT_EQ(used, 0);
}

TEST_F(WindowEndToEnd, ClosingTheWindowEndsTheProgramAsAHangUp) {
  WindowedProgram program(server, dir.path(), {});
  ASSERT_NE(program.window(), "") << program.errors();
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  ASSERT_TRUE(program.close());
  EXPECT_EQ(program.waitForExit(), 1);
  EXPECT_EQ(program.output(), "") << "the exit screen belongs to a quit, not a hang-up";
  EXPECT_EQ(fixtures::readFile(dir / "game/DATA/PIXELMAP/ZIM.PIX"), zim);
}

TEST_F(WindowEndToEnd, SetUpDialogueWithDirTypedInTheWindow) {
  WindowedProgram program(server, dir.path(), {"-dir"});
  ASSERT_NE(program.window(), "") << program.errors();
  program.type(dir / "game");
  program.press("Return");
  ASSERT_EQ(program.settlesOn(golden("demo_start")), "");
  const Bytes config = fixtures::readFile(dir / "PED_INFO.CFG");
  const std::string pixDir = dir / "game" + "\\DATA\\PIXELMAP\\";
  ASSERT_GE(config.size(), 2 + pixDir.size());
  EXPECT_EQ(config[0], pixDir.size());
  EXPECT_EQ(std::string(config.begin() + 2, config.begin() + 2 + static_cast<long>(pixDir.size())), pixDir);
  const std::string title = runCommand({"xdotool", "getwindowname", program.window()});
  EXPECT_EQ(title, "Amblecraft - " + dir / "game" + "\\\n");
}

TEST(WindowEndToEndWithoutDisplay, SaysSoAndExitsTwo) {
  TempDir dir;
  int status = -1;
  const std::string out = runCommand(
      {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "sh", "-c",
       std::string("cd \"$0\" && \"$1\" --window 2>&1"), dir.path(), AMBLE_BINARY},
      &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("amblecraft: cannot open a window: no display"), std::string::npos) << out;
}

}  // namespace
}  // namespace amble::testing
