// The window front-end in-process on SDL's dummy video driver: what it draws,
// read back from the renderer pixel by pixel, and the keys it gives the
// program for SDL's key events.
#include <stdlib.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/shell.h"
#include "host/key_decoder.h"
#include "host/window.h"
#include "peds/scan.h"
#include "testkit/rig.h"
#include "tests/support/test_support.h"
#include "tests/window/window_pictures.h"

namespace amble::testing {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    window = std::make_unique<WindowFrontend>(WindowOptions{});
  }
  void TearDown() override { window.reset(); }

  // What the window shows after presenting `pc`.
  Raster shown(const Pc& pc) {
    window->present(pc);
    return window->readBack();
  }

  std::unique_ptr<WindowFrontend> window;
};

// Hands the program scripted keys through the window and, at the first wait
// after them, keeps what the window shows and ends the run.
class CaptureAtWait : public Frontend {
 public:
  CaptureAtWait(WindowFrontend& window, std::vector<std::string> keys) : window_(window), keys_(std::move(keys)) {}
  std::string nextKey(const Pc& pc, bool wait) override {
    if (next_ < keys_.size()) return keys_[next_++];
    if (!wait) return "";
    window_.present(pc);
    captured = window_.readBack();
    capturedPc = std::make_unique<Pc>(pc);
    throw KeysExhausted{};
  }
  void present(const Pc& pc) override { window_.present(pc); }
  void bell() override {}

  Raster captured;
  std::unique_ptr<Pc> capturedPc;

 private:
  WindowFrontend& window_;
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
};

TEST_F(WindowTest, MainScreenEveryPixel) {
  MemoryRig rig;
  rig.installDemoGame();
  scanPixFiles(rig.program);
  rig.drawMainScreen();
  const Raster got = shown(rig.pc);
  EXPECT_EQ(imageDifferences(expectedTextScreen(rig.pc.text), got.width, got.height, got.pixels), "");
}

TEST_F(WindowTest, SetUpDialogueShowsTheTypedTextAndTheCursor) {
  MemoryRig rig;
  CaptureAtWait capture(*window, {"C", ":", "\\", "\x81", "G"});
  rig.pc.frontend = &capture;
  EXPECT_THROW(startUp(rig.program), KeysExhausted);
  ASSERT_TRUE(capture.capturedPc);
  const Pc& pc = *capture.capturedPc;
  ASSERT_TRUE(pc.lineInput);
  EXPECT_EQ(trimmedRow(pc, 2), ">C:\\\x81G");
  ASSERT_EQ(pc.cursorRow, 2);
  ASSERT_EQ(pc.cursorColumn, 7);
  const Image want = expectedTextScreen(pc.text, true, 2, 7);
  EXPECT_EQ(imageDifferences(want, capture.captured.width, capture.captured.height, capture.captured.pixels), "");
  // The cursor is there at all: its lines differ from the blank cell.
  EXPECT_NE(want.at(6 * 8 + 3, 16 + 13), want.at(6 * 8 + 3, 16 + 12));
}

TEST_F(WindowTest, ViewedFrameEveryPixelAtScaleTwo) {
  MemoryRig rig;
  rig.installDemoGame();
  scanPixFiles(rig.program);
  rig.drawMainScreen();
  CaptureAtWait capture(*window, {key::extended(key::right), key::extended(key::down), std::string(1, key::enter)});
  rig.pc.frontend = &capture;
  EXPECT_THROW(mainLoop(rig.program), KeysExhausted);
  ASSERT_TRUE(capture.capturedPc);
  const Pc& pc = *capture.capturedPc;
  ASSERT_EQ(pc.mode, Mode::graphics);
  ASSERT_EQ(rig.program.state.curFrame, 2);
  const Image want = expectedGraphicsScreen(pc.framebuffer.data(), pc.dac, pc.text, 2);
  EXPECT_EQ(imageDifferences(want, capture.captured.width, capture.captured.height, capture.captured.pixels), "");
}

TEST_F(WindowTest, TextOnTheGraphicsScreenInEightByEightCells) {
  Pc pc;
  pc.setGraphicsMode();
  for (std::size_t i = 0; i < 64000; ++i) pc.framebuffer[i] = static_cast<std::uint8_t>(i * 7 / 320);
  pc.dacSetIndex(0);
  for (int v : {10, 20, 30}) pc.dacWrite(v);  // colour 0, under the text
  pc.locate(3, 2);
  pc.setColor(14);
  pc.printText("Original X: 12 \xB3\xC4\xDB", false);
  pc.locate(25, 39);
  pc.setColor(2);
  pc.printText("Ok", false);
  const Raster got = shown(pc);
  EXPECT_EQ(imageDifferences(expectedGraphicsScreen(pc.framebuffer.data(), pc.dac, pc.text, 2), got.width, got.height,
                             got.pixels),
            "");
}

TEST_F(WindowTest, ResizedWindowScalesByWholeNumbersCentredOnBlackBothModesAlike) {
  Pc pc;
  pc.setColor(15, 1);
  pc.clearScreen();
  pc.printText("Corner", false);
  SDL_SetWindowSize(SDL_GetWindowFromID(1), 1000, 700);
  window->pumpEvents();
  Raster got = shown(pc);
  ASSERT_EQ(got.width, 1000);
  ASSERT_EQ(got.height, 700);
  // Text: scale 1 (1280 x 800 would not fit), at (180, 150).
  const Image text = expectedTextScreen(pc.text);
  std::vector<std::uint32_t> inner;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) inner.push_back(got.pixels[static_cast<std::size_t>((150 + y) * 1000 + 180 + x)]);
  }
  EXPECT_EQ(imageDifferences(text, 640, 400, inner), "");
  long border = 0;
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const bool inside = x >= 180 && x < 820 && y >= 150 && y < 550;
      if (!inside && got.pixels[static_cast<std::size_t>(y * 1000 + x)] != 0) ++border;
    }
  }
  EXPECT_EQ(border, 0) << "pixels outside the picture that are not black";

  // Graphics: in the same rectangle, 320 x 200 at twice the text's scale.
  pc.setGraphicsMode();
  for (std::size_t i = 0; i < 64000; ++i) pc.framebuffer[i] = static_cast<std::uint8_t>(i % 251);
  got = shown(pc);
  const Image graphics = expectedGraphicsScreen(pc.framebuffer.data(), pc.dac, pc.text, 2);
  inner.clear();
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) inner.push_back(got.pixels[static_cast<std::size_t>((150 + y) * 1000 + 180 + x)]);
  }
  EXPECT_EQ(imageDifferences(graphics, 640, 400, inner), "");
  EXPECT_EQ(got.pixels[static_cast<std::size_t>(149 * 1000 + 500)], 0u);
  EXPECT_EQ(got.pixels[static_cast<std::size_t>(550 * 1000 + 500)], 0u);
  EXPECT_EQ(got.pixels[static_cast<std::size_t>(300 * 1000 + 179)], 0u);
}

// With the VGA aspect the window opens at 640 x 480 and shows the 200 rows of
// the graphics screen in order, each on two or three rows (2.4 on average).
TEST(WindowAspect, VgaStretchesTheRowsBySixFifths) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.vgaAspect = true;
  WindowFrontend window(options);
  Pc pc;
  pc.setGraphicsMode();
  pc.dacSetIndex(0);
  for (int i = 0; i < 256; ++i) {  // a colour of its own for every row
    pc.dacWrite(i % 64);
    pc.dacWrite(i / 64 * 16);
    pc.dacWrite(63);
  }
  for (int y = 0; y < 200; ++y) std::fill_n(&pc.framebuffer[static_cast<std::size_t>(y * 320)], 320, y);
  window.present(pc);
  const Raster got = window.readBack();
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 480);
  const Image want = expectedGraphicsScreen(pc.framebuffer.data(), pc.dac, pc.text, 1);
  std::vector<int> times(200, 0);
  int last = 0;
  for (int y = 0; y < 480; ++y) {
    int source = -1;
    for (int r = last; r < 200 && source < 0; ++r) {
      if (got.pixels[static_cast<std::size_t>(y * 640)] == want.at(0, r)) source = r;
    }
    ASSERT_GE(source, 0) << "output row " << y << " shows no later row";
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(got.pixels[static_cast<std::size_t>(y * 640 + x)], want.at(x / 2, source)) << x << ", " << y;
    }
    ++times[static_cast<std::size_t>(source)];
    last = source;
  }
  for (int r = 0; r < 200; ++r) {
    EXPECT_TRUE(times[static_cast<std::size_t>(r)] == 2 || times[static_cast<std::size_t>(r)] == 3)
        << "row " << r << " shown " << times[static_cast<std::size_t>(r)] << " times";
  }
}

// --- keys -------------------------------------------------------------------

void pushKey(SDL_Keycode sym, Uint16 mod, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void pushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

std::string terminalKey(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, 0);
  decoder.flush();
  return decoder.takeKey();
}

TEST_F(WindowTest, KeysGiveTheTerminalsKeyTexts) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;        // text input instead of a key, when set
    std::string xtermBytes;  // what xterm sends for the same key
    std::string keyText;     // what the program must get
  };
  const std::string none;
  const Case cases[] = {
      {"Up", SDLK_UP, KMOD_NONE, nullptr, "\x1b[A", key::extended(key::up)},
      {"Down", SDLK_DOWN, KMOD_NONE, nullptr, "\x1b[B", key::extended(key::down)},
      {"Left", SDLK_LEFT, KMOD_NONE, nullptr, "\x1b[D", key::extended(key::left)},
      {"Right", SDLK_RIGHT, KMOD_NONE, nullptr, "\x1b[C", key::extended(key::right)},
      {"Home", SDLK_HOME, KMOD_NONE, nullptr, "\x1b[H", key::extended(key::home)},
      {"End", SDLK_END, KMOD_NONE, nullptr, "\x1b[F", key::extended(key::end)},
      {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, nullptr, "\x1bOA", key::extended(key::up)},
      {"keypad 1, Num Lock off", SDLK_KP_1, KMOD_NONE, nullptr, "\x1bOF", key::extended(key::end)},
      {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, "\r", "\r"},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, nullptr, "\r", "\r"},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, "\x1b", "\x1b"},
      {"Tab", SDLK_TAB, KMOD_NONE, nullptr, "\t", "\t"},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, "\x7f", "\b"},
      {"Ctrl-E", SDLK_e, KMOD_LCTRL, nullptr, "\x05", "\x05"},
      {"Ctrl-I", SDLK_i, KMOD_RCTRL, nullptr, "\t", "\t"},
      {"Ctrl-Shift-E", SDLK_e, KMOD_LCTRL | KMOD_LSHIFT, nullptr, "\x05", "\x05"},
      {"letter", 0, 0, "e", "e", "e"},
      {"capital", 0, 0, "E", "E", "E"},
      {"digit on the keypad, Num Lock on", 0, 0, "7", "7", "7"},
      {"a letter of the code page", 0, 0, "\xc3\xbc", "\xc3\xbc", "\x81"},
      {"a character the code page lacks", 0, 0, "\xe2\x82\xac", "\xe2\x82\xac", "?"},
  };
  Pc pc;
  for (const Case& c : cases) {
    if (c.text != nullptr) {
      pushText(c.text);
    } else {
      pushKey(c.sym, c.mod);
    }
    EXPECT_EQ(window->nextKey(pc, false), c.keyText) << c.what;
    EXPECT_EQ(terminalKey(c.xtermBytes), c.keyText) << c.what << " in the terminal";
    EXPECT_EQ(window->nextKey(pc, false), "") << c.what << ": one key only";
  }
  // Keys that give the program nothing, in the terminal as here.
  for (SDL_Keycode sym : {SDLK_DELETE, SDLK_PAGEUP, SDLK_F1, SDLK_LSHIFT, SDLK_LCTRL}) {
    pushKey(sym, KMOD_NONE);
    EXPECT_EQ(window->nextKey(pc, false), "") << SDL_GetKeyName(sym);
  }
  pushKey(SDLK_TAB, KMOD_LSHIFT);
  EXPECT_EQ(window->nextKey(pc, false), "") << "Shift-Tab";
}

TEST_F(WindowTest, HeldKeyRepeatsAndWaitingReturnsEachKey) {
  Pc pc;
  pushKey(SDLK_DOWN, KMOD_NONE);
  for (int i = 0; i < 3; ++i) pushKey(SDLK_DOWN, KMOD_NONE, true);
  pushText("x");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(window->nextKey(pc, true), key::extended(key::down)) << i;
  EXPECT_EQ(window->nextKey(pc, true), "x");
}

TEST_F(WindowTest, ClosingTheWindowEndsTheWaitAfterTheKeysTypedBefore) {
  Pc pc;
  pushText("n");
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(window->nextKey(pc, true), "n");
  EXPECT_THROW(window->nextKey(pc, true), KeysExhausted);
  EXPECT_THROW(window->nextKey(pc, false), KeysExhausted);
}

TEST_F(WindowTest, CtrlCClosesTheWindowAsInATerminal) {
  Pc pc;
  pushKey(SDLK_c, KMOD_LCTRL);
  EXPECT_THROW(window->nextKey(pc, true), KeysExhausted);
}

// The bell plays a square wave of about 800 Hz for a fifth of a second on
// the sound device (SDL's disk driver here, which writes what it plays to a
// file), and the device is closed again once it has played.
TEST_F(WindowTest, BellSoundsASquareWaveAndLetsTheDeviceGo) {
  TempDir dir;
  const std::string file = dir / "bell.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  Pc pc;
  window->bell();
  ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound device opened";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SDL_WasInit(SDL_INIT_AUDIO) != 0 && std::chrono::steady_clock::now() < deadline) {
    window->nextKey(pc, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the sound device stays open after the beep";
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // The wave itself: its sign changes (not the silence the device pads with).
  std::size_t loud = 0, changes = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) ++loud;
    if (i > 0 && samples[i] != 0 && samples[i - 1] != 0 && (samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  EXPECT_NEAR(static_cast<double>(loud) / 22050, 0.2, 0.01) << "seconds of sound";
  EXPECT_NEAR(static_cast<double>(changes) / (2 * 0.2), 800, 20) << "hertz";
}

// A sound device that cannot be opened is tried once, not at every beep: an
// import of all frames beeps for each missing GIF, and each try costs time
// (and with ALSA and no sound card, lines of complaints on standard error).
TEST_F(WindowTest, ASoundDeviceThatCannotOpenIsNotTriedAtEveryBeep) {
  TempDir dir;
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  ::setenv("SDL_DISKAUDIOFILE", (dir / "no-such-folder/bell.raw").c_str(), 1);
  window->bell();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // A device that would open now is not looked for.
  const std::string file = dir / "bell.raw";
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  window->bell();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_FALSE(std::ifstream(file).good()) << "the sound device was tried again";
}

TEST(WindowWithoutDisplay, RefusesToOpenOnAStandInDriver) {
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  try {
    WindowFrontend window{WindowOptions{}};
    FAIL() << "a window opened without a display";
  } catch (const WindowUnavailable& error) {
    EXPECT_NE(std::string(error.what()).find("display"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace amble::testing
