// The main screen of the real program in a real terminal (tmux), cell by
// cell: glyph, foreground and background, against stored screens
// (tests/data/golden/demo_*.txt).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/shell.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

// A terminal cell: Unicode code point and colours as DOS colour numbers
// (-1 for the terminal's default colour).
struct TermCell {
  char32_t ch = ' ';
  int fg = -1, bg = -1;
  // A blank shows no foreground: the terminal may keep whatever colour it
  // had, so blanks compare by background alone.
  bool operator==(const TermCell& o) const {
    return ch == o.ch && bg == o.bg && (ch == U' ' || fg == o.fg);
  }
};
using TermScreen = std::vector<TermCell>;  // rows x 80

// DOS colour of an ANSI colour number 0-7 (DOS 1 blue is ANSI 4, ...).
int dosOfAnsi(int ansi) {
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[ansi & 7];
}

// The DOS colour shown by a colour of the 256-colour palette: 0-15 the ANSI
// colours, and in the fixed part (the cube and the grey ramp) the entry
// nearest each VGA text colour, written down here once (VGA 0,0,170 is cube
// entry 0,0,175; VGA grey 170 is ramp entry 168; ...). -1 for any other.
int dosOfIndexed(int n) {
  static constexpr int kFixed[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  if (n < 8) return dosOfAnsi(n);
  if (n < 16) return 8 + dosOfAnsi(n - 8);
  for (int dos = 0; dos < 16; ++dos) {
    if (kFixed[dos] == n) return dos;
  }
  return -1;
}

// The first `rows` rows of the stored screen as the terminal must show
// them: the glyphs as the file has them, the colours of the attributes.
TermScreen fromGolden(const testing::GoldenScreen& g, int rows) {
  TermScreen out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * 80; ++i) {
    out.push_back(TermCell{g.glyphs[i], g.cells[i].attr & 15, (g.cells[i].attr >> 4) & 7});
  }
  return out;
}

// Parses `capture-pane -p -e -N`: UTF-8 text with SGR sequences, whose
// colours carry on from one line to the next.
TermScreen parseCapture(const std::string& capture, int rows) {
  TermScreen out;
  int fg = -1, bg = -1;
  std::size_t i = 0;
  int row = 0, column = 0;
  TermScreen line;
  auto endLine = [&] {
    line.resize(80);
    out.insert(out.end(), line.begin(), line.end());
    line.clear();
    ++row;
    column = 0;
  };
  while (i < capture.size() && row < rows) {
    const auto b = static_cast<unsigned char>(capture[i]);
    if (b == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params;
      int value = -1;
      while (j < capture.size() && (std::isdigit(static_cast<unsigned char>(capture[j])) || capture[j] == ';')) {
        if (capture[j] == ';') {
          params.push_back(value < 0 ? 0 : value);
          value = -1;
        } else {
          value = (value < 0 ? 0 : value * 10) + (capture[j] - '0');
        }
        ++j;
      }
      params.push_back(value < 0 ? 0 : value);
      const char final = j < capture.size() ? capture[j] : 'm';
      i = j + 1;
      if (final != 'm') continue;
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p == 0) {
          fg = bg = -1;
        } else if (p >= 30 && p <= 37) {
          fg = dosOfAnsi(p - 30);
        } else if (p >= 90 && p <= 97) {
          fg = 8 + dosOfAnsi(p - 90);
        } else if (p >= 40 && p <= 47) {
          bg = dosOfAnsi(p - 40);
        } else if (p >= 100 && p <= 107) {
          bg = 8 + dosOfAnsi(p - 100);
        } else if (p == 39) {
          fg = -1;
        } else if (p == 49) {
          bg = -1;
        } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          const int n = params[k + 2];
          const int dos = dosOfIndexed(n);
          (p == 38 ? fg : bg) = dos < 0 ? 100 + n : dos;
          k += 2;
        } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
          (p == 38 ? fg : bg) = 1000;  // a 24-bit colour: never expected here
          k += 4;
        }
      }
      continue;
    }
    if (b == '\n') {
      endLine();
      ++i;
      continue;
    }
    char32_t cp = b;
    int extra = 0;
    if (b >= 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    }
    ++i;
    for (int k = 0; k < extra && i < capture.size(); ++k, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(capture[i]) & 0x3F);
    }
    if (column < 80) line.push_back(TermCell{cp, fg, bg});
    ++column;
  }
  while (row < rows) endLine();
  return out;
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string differences(const TermScreen& expected, const TermScreen& actual) {
  std::string out;
  int shown = 0;
  for (int r = 0; r < static_cast<int>(expected.size()) / 80; ++r) {
    bool rowShown = false;
    for (int c = 0; c < 80; ++c) {
      const TermCell& e = expected[static_cast<std::size_t>(r * 80 + c)];
      const TermCell& a = actual[static_cast<std::size_t>(r * 80 + c)];
      if (e == a) continue;
      if (!rowShown) {
        std::string er, ar;
        for (int k = 0; k < 80; ++k) {
          er += utf8(expected[static_cast<std::size_t>(r * 80 + k)].ch);
          ar += utf8(actual[static_cast<std::size_t>(r * 80 + k)].ch);
        }
        out += "row " + std::to_string(r + 1) + "\n  expected |" + er + "|\n  actual   |" + ar + "|\n";
        rowShown = true;
      }
      if (shown++ < 12) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "  column %d: expected U+%04X %d on %d, got U+%04X %d on %d\n", c + 1,
                      static_cast<unsigned>(e.ch), e.fg, e.bg, static_cast<unsigned>(a.ch), a.fg, a.bg);
        out += buf;
      }
    }
  }
  return out;
}

const std::string kDown = key::extended(key::down);
const std::string kRight = key::extended(key::right);
const std::string kLeft = key::extended(key::left);

// The demo game's screens the terminal tests pass through: the keys that
// lead to each from the start, and what it shows.
struct DemoScreen {
  const char* name;
  std::vector<std::string> keys;
  const char* comment;
};

std::vector<std::string> times(int n, const std::string& k) { return std::vector<std::string>(n, k); }
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<DemoScreen>& demoScreens() {
  static const std::vector<DemoScreen> screens = {
      {"demo_start", {},
       "The main screen over the demo game without SKN.PIX (entry 4 greyed)\n"
       "after start-up: entries 1 to 19, entry 1 and frame 1 selected, the focus\n"
       "on the entry list."},
      {"demo_top1_entry20_frame0", times(19, kDown),
       "The demo game's main screen after Down 19 times: entries 2 to 20, entry\n"
       "20 selected, no frame selected (passing entry 4 left frame 0)."},
      {"demo_top12_entry31_frame0", concat(times(19, kDown), {key::extended(key::end)}),
       "The demo game's main screen after End: entries 13 to 31, entry 31\n"
       "selected, no frame selected."},
      {"demo_top0_entry1_frame0", concat(times(19, kDown), {key::extended(key::end), key::extended(key::home)}),
       "The demo game's main screen after Home: entries 1 to 19, entry 1\n"
       "selected, no frame selected."},
      {"demo_top0_entry1_frame3_focus2", {kRight, kDown, kDown},
       "The demo game's main screen after Right and Down twice: entry 1 and\n"
       "frame 3 selected, the focus on the frame list."},
      {"demo_top0_entry4_frame0", {kRight, kDown, kDown, kLeft, kDown, kDown, kDown, kRight},
       "The demo game's main screen with entry 4 (no file) selected: greyed\n"
       "under the bar, its frame list empty, the focus on the entry list."},
      {"demo_quit_question", {std::string(1, key::escape)}, "The demo game's start screen with the quit question."},
  };
  return screens;
}

// The same program in-process, on the demo game in memory, reaches each
// stored screen by the same keys. (With AMBLE_UPDATE_GOLDEN=1 this is where
// the demo screens are written: a terminal cannot tell the colour of a
// blank.)
TEST(DemoScreens, InProcess) {
  for (const DemoScreen& d : demoScreens()) {
    SCOPED_TRACE(d.name);
    testing::MemoryRig rig;
    rig.installDemoGame();
    ASSERT_TRUE(rig.disk.remove(pixPath(rig.program, 4)));
    rig.disk.setFile(kConfigFile, fixtures::configFile(rig.program.state.pixDir));
    rig.frontend.press(d.keys);
    try {
      runProgram(rig.program);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(testing::goldenDifferences(d.name, rig.pc.text, d.comment), "");
  }
}

// The demo game with entry 4's file (SKN.PIX) removed, so that one entry is
// greyed. The pane has 24 rows (as most terminals open) or 25: the program
// never writes row 25, so both show the whole screen.
class E2eScreen : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (testing::runCommand({"tmux", "-V"}).empty()) GTEST_SKIP() << "tmux is not installed";
    int status = 0;
    testing::runCommand({AMBLE_DEMO_MAKER, dir_ / "game", dir_ / "PED_INFO.CFG"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::remove(dir_ / "game/DATA/PIXELMAP/SKN.PIX"));
    session_ = std::make_unique<testing::TmuxSession>(dir_.path(), std::vector<std::string>{},
                                                      std::vector<std::string>{}, "", 80, GetParam());
  }

  // Waits until the terminal shows the stored screen `name` (the program
  // draws in steps); the differences of the last capture when it never does.
  std::string settlesOn(const std::string& name) {
    std::string error;
    const auto golden = testing::readGolden(name, &error);
    if (!golden) return error;
    const TermScreen want = fromGolden(*golden, GetParam());
    TermScreen last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      last = parseCapture(session_->screenWithColours(), GetParam());
      if (last == want) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return name + " differs:\n" + differences(want, last);
  }

  void press(const std::string& name, int times = 1) {
    for (int i = 0; i < times; ++i) session_->press(name);
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::TmuxSession> session_;
};

TEST_P(E2eScreen, StartAndScroll) {
  EXPECT_EQ(settlesOn("demo_start"), "");
  press("Down", 19);
  // Passing entry 4 (no frames) left curFrame at 0.
  EXPECT_EQ(settlesOn("demo_top1_entry20_frame0"), "");
  press("End");
  EXPECT_EQ(settlesOn("demo_top12_entry31_frame0"), "");
  press("Home");
  EXPECT_EQ(settlesOn("demo_top0_entry1_frame0"), "");
}

TEST_P(E2eScreen, FocusAndGreyedEntry) {
  ASSERT_EQ(settlesOn("demo_start"), "");
  press("Right");
  press("Down", 2);
  EXPECT_EQ(settlesOn("demo_top0_entry1_frame3_focus2"), "");
  press("Left");
  press("Down", 3);
  press("Right");  // entry 4 has no file: the focus stays
  EXPECT_EQ(settlesOn("demo_top0_entry4_frame0"), "");
}

TEST_P(E2eScreen, QuitQuestion) {
  ASSERT_EQ(settlesOn("demo_start"), "");
  press("Escape");
  const char* const asked = "demo_quit_question";
  EXPECT_EQ(settlesOn(asked), "");
  session_->type("n");
  EXPECT_EQ(settlesOn("demo_start"), "");
  press("Escape");
  EXPECT_EQ(settlesOn(asked), "");
  press("Enter");
  EXPECT_EQ(session_->waitForExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(PaneRows, E2eScreen, ::testing::Values(24, 25));

}  // namespace
}  // namespace amble
