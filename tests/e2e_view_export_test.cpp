// The real program in tmux on the demo game: export one frame and all frames,
// view frames and step through them, and come back to the lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/render.h"
#include "tests/support/cli_run.h"
#include "tests/support/golden.h"
#include "tests/support/outside_tools.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tests/view_fixtures.h"

namespace amble::testing {
namespace {

using fixtures::Colour;

// Compares a picture (a PPM file) with the stored picture
// tests/data/golden/<name>.png, read by Pillow: prints "ok" or where they
// differ first. With "update", stores the picture instead. argv: ppm name
// update|compare.
constexpr const char* kGoldenPicture = R"PY(
import sys
from PIL import Image
shot, name, mode = sys.argv[1:4]
golden = sys.argv[4] + "/tests/data/golden/" + name + ".png"
got = Image.open(shot).convert("RGB")
if mode == "update":
    got.save(golden)
    print("ok")
    sys.exit(0)
want = Image.open(golden).convert("RGB")
if want.size != got.size:
    print("%s is %d x %d, the screen %d x %d" % (golden, want.width, want.height, got.width, got.height))
    sys.exit(0)
for y in range(got.height):
    for x in range(got.width):
        if got.getpixel((x, y)) != want.getpixel((x, y)):
            print("pixel %d, %d: %r, stored %r" % (x, y, got.getpixel((x, y)), want.getpixel((x, y))))
            sys.exit(0)
print("ok")
)PY";

// One terminal cell of the graphics screen: the colours of its upper and
// lower pixel (-1 where capture-pane gave none).
struct CellColours {
  long top = -1, bottom = -1;
};

long rgbValue(int r, int g, int b) { return static_cast<long>(r) << 16 | g << 8 | b; }

// Reads capture-pane -e output: SGR colour changes and the characters, the
// half blocks standing for two pixels each.
std::vector<std::vector<CellColours>> cellsOf(const std::string& capture) {
  std::vector<std::vector<CellColours>> rows(1);
  long fg = -1, bg = -1;
  for (std::size_t i = 0; i < capture.size();) {
    const unsigned char ch = static_cast<unsigned char>(capture[i]);
    if (ch == '\n') {
      rows.emplace_back();
      ++i;
    } else if (ch == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> p;
        std::string number;
        for (std::size_t k = i + 2; k <= end; ++k) {
          if (capture[k] == ';' || capture[k] == 'm') {
            p.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += capture[k];
          }
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) fg = bg = -1;
          if (p[k] == 39) fg = -1;
          if (p[k] == 49) bg = -1;
          if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = rgbValue(p[k + 2], p[k + 3], p[k + 4]);
            k += 4;
          } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      std::size_t length = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
      const std::string glyph = capture.substr(i, length);
      i += length;
      if (glyph == "\u2580") {
        rows.back().push_back({fg, bg});
      } else if (glyph == "\u2584") {
        rows.back().push_back({bg, fg});
      } else if (glyph == "\u2588") {
        rows.back().push_back({fg, fg});
      } else {
        rows.back().push_back({bg, bg});
      }
    }
  }
  return rows;
}

struct Demo {
  Demo() {
    int status = -1;
    runCommand({AMBLE_DEMO_MAKER, dir / "GAME", dir / "PED_INFO.CFG"}, &status);
    EXPECT_EQ(status, 0);
    pix = fixtures::readFile(dir / "GAME/DATA/PIXELMAP/ZIM.PIX");
    frames = fixtures::demoFrames("ZIM.PIX");
    starts = pixelStarts(pix);
  }

  // The frame's palette index at screen pixel (x, y), 0-based, as the viewer
  // puts frame pixel (c, r) at 320 r + c: rows of `width` bytes, odd widths
  // too.
  int indexAt(int frame, int x, int y) const {
    const Frame& f = frames.at(frame - 1);
    if (x < 1 || x > f.width || y < 1 || y > f.height) return 0;
    const std::size_t stride = f.width;
    const std::size_t at = starts.at(frame - 1) + (y - 1) * stride + (x - 1);
    return at < pix.size() ? pix[at] : 0;
  }

  // The colour a palette index shows in: the game's 8-bit colour as the DAC
  // holds it (6 bits) and as the terminal shows the DAC's value.
  static long shown(int index) {
    const Colour c = fixtures::demoPalette()[static_cast<std::size_t>(index)];
    return rgbValue(dacTo8(c[0] / 4), dacTo8(c[1] / 4), dacTo8(c[2] / 4));
  }

  // "" when the captured graphics screen shows `frame` in its colours in every
  // cell of the first `pictureRows` rows of the terminal, else where it
  // differs first.
  std::string differences(const std::string& capture, int frame, int pictureRows) const {
    const auto rows = cellsOf(capture);
    for (int row = 0; row < pictureRows; ++row) {
      for (int column = 0; column < 80; ++column) {
        if (row >= static_cast<int>(rows.size()) || column >= static_cast<int>(rows[row].size())) {
          return "no cell at row " + std::to_string(row) + " column " + std::to_string(column);
        }
        const CellColours got = rows[row][column];
        const long top = shown(indexAt(frame, column, 2 * row));
        const long bottom = shown(indexAt(frame, column, 2 * row + 1));
        if (got.top != top || got.bottom != bottom) {
          return "cell at row " + std::to_string(row) + " column " + std::to_string(column) + ": want " +
                 std::to_string(top) + "/" + std::to_string(bottom) + ", got " + std::to_string(got.top) + "/" +
                 std::to_string(got.bottom);
        }
      }
    }
    return "";
  }

  // The BMP written for `frame` holds the frame's pixels.
  void expectExported(int frame) const {
    const Frame& f = frames.at(frame - 1);
    const PillowView p = readWithPillow(dir / (f.name.substr(0, 8) + ".BMP"));
    ASSERT_EQ(p.error, "") << f.name;
    EXPECT_EQ(p.width, f.width) << f.name;
    EXPECT_EQ(p.height, f.height) << f.name;
    Bytes want;
    for (int y = 1; y <= f.height; ++y) {
      for (int x = 1; x <= f.width; ++x) want.push_back(static_cast<std::uint8_t>(indexAt(frame, x, y)));
    }
    EXPECT_EQ(p.pixels, want) << f.name;
  }

  TempDir dir;
  Bytes pix;
  std::vector<Frame> frames;
  std::vector<std::size_t> starts;
};

TEST(EndToEndViewExport, ExportsViewsStepsAndReturnsToTheLists) {
  Demo demo;
  ASSERT_GE(demo.frames.size(), 3u);
  // 30 rows: the demo's frames (48 rows high, drawn from screen row 1) fit
  // 29 rows of half blocks whole, above the line of information.
  TmuxSession s(demo.dir.path(), {}, {"COLORTERM=truecolor"}, "", 80, 30);
  ASSERT_TRUE(s.waitForText("Old Granny")) << s.screen();

  // E on frame 2 of the first pedestrian.
  s.press("Right");
  s.press("Down");
  s.type("e");
  ASSERT_TRUE(s.waitForText("Exported To: ZIMWLK02.BMP")) << s.screen();
  demo.expectExported(2);

  // Ctrl-E: every frame of the entry.
  s.press("C-e");
  ASSERT_TRUE(s.waitForText("All Old Granny files exported.")) << s.screen();
  for (int f = 1; f <= static_cast<int>(demo.frames.size()); ++f) demo.expectExported(f);

  // Enter shows frame 1 (where the export of all frames leaves the
  // selection), Down steps to frames 2 and 3.
  s.press("Enter");
  for (int f = 1; f <= 3; ++f) {
    if (f > 1) s.press("Down");
    std::string last;
    const bool shown = s.waitUntil([&](const std::string&) {
      last = s.screenWithColours();
      return demo.differences(last, f, 29).empty();
    });
    EXPECT_TRUE(shown) << "frame " << f << ": " << demo.differences(last, f, 29);
    const std::string info = "frame " + std::to_string(f) + " of " + std::to_string(demo.frames.size()) + "  " +
                             demo.frames[static_cast<std::size_t>(f - 1)].name;
    EXPECT_NE(s.screen().find(info), std::string::npos) << s.screen();
  }

  // Any other key goes back to the lists, with the frame viewed last
  // selected: the next export takes it.
  s.press("Space");
  ASSERT_TRUE(s.waitForText("Old Granny")) << s.screen();
  std::filesystem::remove(demo.dir / "ZIMWLK03.BMP");
  s.type("E");
  ASSERT_TRUE(s.waitForText("Exported To: ZIMWLK03.BMP")) << s.screen();
  demo.expectExported(3);
}

// A frame given another size by import --resize, on the screen: the lists
// read it (the scan), and the viewer shows it at its new size, compared with
// a stored picture of the screen's half blocks that was looked at once. The
// picture is frame 2 scaled by Pillow to 40 x 60 with a frame of index 40
// drawn round its edge, so its size shows.
TEST(EndToEndViewExport, AResizedFrameIsShownAtItsNewSize) {
  Demo demo;
  const std::string work = demo.dir / "ZIMWLK02.PNG";
  ASSERT_EQ(runCli(demo.dir.path(), {"export", "zim", "2", "--format", "png", "-q"}).status, 0);
  outside::commandOutput("/usr/bin/python3 -c \"from PIL import Image, ImageDraw; i = Image.open('" + work +
                         "').resize((40, 60), Image.NEAREST); ImageDraw.Draw(i).rectangle([0, 0, 39, 59], "
                         "outline=40); i.save('" + work + "')\"");
  const std::string listed = runCli(demo.dir.path(), {"list"}).out;
  const CliRun run = runCli(demo.dir.path(), {"import", "zim", "ZIMWLK02.PNG", "--resize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(runCli(demo.dir.path(), {"list"}).out, listed);

  // 34 rows: 33 rows of half blocks hold the 61 screen rows the frame
  // reaches, at 1:1.
  TmuxSession s(demo.dir.path(), {}, {"COLORTERM=truecolor", "AMBLECRAFT_GRAPHICS=blocks"}, "", 80, 34);
  ASSERT_TRUE(s.waitForText("Old Granny")) << s.screen();
  // The scan lists the frame under its name, in its place.
  s.press("Right");
  s.press("Down");
  ASSERT_TRUE(s.waitForText("ZIMWLK02.PIX")) << s.screen();
  s.press("Enter");
  ASSERT_TRUE(s.waitForText("frame 2 of 5  ZIMWLK02.PIX  40 x 60")) << s.screen();
  EXPECT_EQ(s.screen().find("shown at"), std::string::npos) << s.screen();

  // The half blocks as a picture: 80 x 66 pixels, a cell's upper and lower
  // half one above the other (magenta where a cell had no colour).
  const auto rows = cellsOf(s.screenWithColours());
  ASSERT_GE(rows.size(), 33u);
  const std::string shot = demo.dir / "screen.ppm";
  {
    std::ofstream out(shot, std::ios::binary);
    out << "P6\n80 66\n255\n";
    for (int y = 0; y < 66; ++y) {
      for (int x = 0; x < 80; ++x) {
        const auto& row = rows[static_cast<std::size_t>(y / 2)];
        const long c = x < static_cast<int>(row.size()) ? (y % 2 == 0 ? row[static_cast<std::size_t>(x)].top
                                                                      : row[static_cast<std::size_t>(x)].bottom)
                                                        : -1;
        const long rgb = c < 0 ? 0xFF00FF : c;
        out.put(static_cast<char>(rgb >> 16)).put(static_cast<char>(rgb >> 8 & 0xFF)).put(static_cast<char>(rgb & 0xFF));
      }
    }
  }
  EXPECT_EQ(outside::runPython(demo.dir, kGoldenPicture,
                               "'" + shot + "' resized_frame_view " + (updatingGolden() ? "update" : "compare") +
                                   " '" AMBLE_SOURCE_DIR "'"),
            "ok\n");
}

// Without pixels, in an 80 x 24 terminal (23 rows of half blocks above the
// line of information, 46 pixel rows): a frame that does not fit is shown
// whole, reduced by the smallest whole factor that fits, and the line says
// so. A 36 x 102 frame (drawn from screen row 1, so 103 rows) needs 1:3; the
// demo's 24 x 48 frames need 1:2.
TEST(EndToEndViewExport, BlocksShowATallFrameWholeReducedAndSaySo) {
  Demo demo;
  fixtures::Frame tall{"TALLFRAM.PIX", 36, 102, Bytes(36 * 102, 200)};
  std::vector<fixtures::Frame> frames = {tall, demo.frames.at(0)};
  ASSERT_TRUE(fixtures::writeFile(demo.dir / "GAME/DATA/PIXELMAP/ZIM.PIX", fixtures::pixFile(frames)));
  TmuxSession s(demo.dir.path(), {}, {"COLORTERM=truecolor", "AMBLECRAFT_GRAPHICS=blocks"}, "", 80, 24);
  ASSERT_TRUE(s.waitForText("TALLFRAM.PIX")) << s.screen();
  s.press("Enter");
  ASSERT_TRUE(s.waitForText("frame 1 of 2  TALLFRAM.PIX  36 x 102  shown at 1:3")) << s.screen();
  // Coloured cells exactly where 37 x 103 screen pixels at 1:3 fall: 13
  // columns and 18 rows (35 pixel rows), the frame's last row among them.
  const auto rows = cellsOf(s.screenWithColours());
  ASSERT_GE(rows.size(), 18u);
  int lowest = -1, rightmost = -1;
  for (int row = 0; row < 23 && row < static_cast<int>(rows.size()); ++row) {
    for (int column = 0; column < static_cast<int>(rows[row].size()); ++column) {
      const CellColours c = rows[row][column];
      if ((c.top > 0) || (c.bottom > 0)) {
        lowest = std::max(lowest, row);
        rightmost = std::max(rightmost, column);
      }
    }
  }
  EXPECT_EQ(lowest, 17);
  EXPECT_EQ(rightmost, 12);
  // Inside the frame, a cell shows the frame's colour.
  EXPECT_EQ(rows[5][5].top, Demo::shown(200));
  EXPECT_EQ(rows[5][5].bottom, Demo::shown(200));
  s.press("Down");
  EXPECT_TRUE(s.waitForText("frame 2 of 2  " + demo.frames.at(0).name + "  24 x 48  shown at 1:2")) << s.screen();
}

}  // namespace
}  // namespace amble::testing
