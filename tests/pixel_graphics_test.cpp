// The graphics screen in real pixels: the renderer's sixel and kitty output
// for a viewed frame decoded again (sixel by the small decoder below and by
// libsixel's sixel2png, kitty's PNG by Pillow) and compared pixel by pixel
// with the Framebuffer in the DAC's colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/render.h"
#include "host/sixel.h"
#include "app/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/view_fixtures.h"
#include "ui/viewer.h"

namespace amble::testing {
namespace {

// A sixel image as the strictest terminal paints it: each pixel's colour as
// the three percentages of the register that painted it last, -1 where
// nothing was painted, and how often each pixel was painted. A definition (#n;2;r;g;b) does not
// select the register, as in xterm and foot; only #n does. With P2 = 0 or 2
// the pixels left unpainted show register 0, as xterm and foot paint them.
struct SixelPicture {
  std::string error;  // empty when the data was well formed
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> colour;
  std::vector<int> paints;
  int registersDefined = 0;
  std::set<int> registersUsed;
};

int readNumber(const std::string& s, std::size_t& i) {
  int n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
  return n;
}

// `shared`: the registers of a terminal that keeps them from image to image.
SixelPicture decodeSixel(const std::string& dcs, std::map<int, std::array<int, 3>>* shared = nullptr) {
  SixelPicture p;
  if (dcs.rfind("\x1bP", 0) != 0) return p.error = "no DCS", p;
  const std::size_t q = dcs.find('q');
  const std::size_t end = dcs.rfind("\x1b\\");
  if (q == std::string::npos || end == std::string::npos) return p.error = "no q or ST", p;
  std::map<int, std::array<int, 3>> own;
  std::map<int, std::array<int, 3>>& registers = shared != nullptr ? *shared : own;
  int current = -1, x = 0, y = 0;
  std::size_t i = 2;
  readNumber(dcs, i);
  const bool transparent = i < q && dcs[i] == ';' && readNumber(dcs, ++i) == 1;
  i = q + 1;
  while (i < end) {
    const char c = dcs[i];
    if (c == '"') {
      ++i;
      const int pan = readNumber(dcs, i);
      ++i;
      const int pad = readNumber(dcs, i);
      ++i;
      p.width = readNumber(dcs, i);
      ++i;
      p.height = readNumber(dcs, i);
      if (pan != 1 || pad != 1) return p.error = "aspect not 1:1", p;
      p.colour.assign(static_cast<std::size_t>(p.width * p.height), {-1, -1, -1});
      p.paints.assign(static_cast<std::size_t>(p.width * p.height), 0);
    } else if (c == '#') {
      ++i;
      const int number = readNumber(dcs, i);
      if (i >= end || dcs[i] != ';') current = number;
      if (i < end && dcs[i] == ';') {
        ++i;
        if (readNumber(dcs, i) != 2) return p.error = "not an RGB register", p;
        std::array<int, 3> rgb{};
        for (int& v : rgb) {
          ++i;
          v = readNumber(dcs, i);
        }
        registers[number] = rgb;
        ++p.registersDefined;
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      y += 6;
      ++i;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      if (c == '!') {
        ++i;
        count = readNumber(dcs, i);
      }
      const int bits = dcs[i++] - '?';
      if (bits < 0 || bits > 63) return p.error = "bad sixel", p;
      if (bits != 0) {
        if (current < 0) return p.error = "paints before a register is selected", p;
        if (!registers.count(current)) return p.error = "register used before it is defined", p;
        p.registersUsed.insert(current);
      }
      for (int k = 0; k < count; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (!(bits >> b & 1)) continue;
          if (x >= p.width || y + b >= p.height) return p.error = "paints outside the raster", p;
          const std::size_t at = static_cast<std::size_t>((y + b) * p.width + x);
          p.colour[at] = registers[current];
          ++p.paints[at];
        }
      }
    } else {
      return p.error = std::string("unexpected byte ") + c, p;
    }
  }
  if (!transparent && registers.count(0)) {
    for (std::array<int, 3>& colour : p.colour) {
      if (colour[0] < 0) colour = registers[0];
    }
  }
  return p;
}

// The picture as libsixel's sixel2png paints it, as RGB bytes read back by
// Pillow; empty when it could not be decoded.
std::string sixel2pngRgb(const std::string& dcs, int& width, int& height) {
  TempDir dir;
  { std::ofstream(dir / "image.six", std::ios::binary) << dcs; }
  const std::string command = "sixel2png -i " + (dir / "image.six") + " -o " + (dir / "image.png") +
                              " && /usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "im=Image.open(sys.argv[1]).convert('RGB'); print(im.size[0], im.size[1]); "
                              "open(sys.argv[2],'wb').write(im.tobytes())\" " +
                              (dir / "image.png") + " " + (dir / "image.rgb");
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "";
  char line[64] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  if (::pclose(p) != 0 || !got || std::sscanf(line, "%d %d", &width, &height) != 2) return "";
  std::ifstream in(dir / "image.rgb", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr std::array<int, 3> kBlack{0, 0, 0};
// sixel2png shows a colour of its own, not register 0's, where an image with
// P2 = 0 leaves pixels unpainted: those are left out of its comparison.
constexpr std::array<int, 3> kUnpainted{-1, -1, -1};

// A colour in percent, as a terminal turns it back into 8 bits, is within
// this of the 8-bit colour it was made from.
constexpr int kPercentSlack = 2;

bool nearColour(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > kPercentSlack) return false;
  }
  return true;
}

// sixel2png's picture of `dcs` against `want` (8-bit colours, row by row,
// -1 where nothing is painted); "" when every pixel is near, else what is
// wrong.
std::string sixel2pngDiffers(const std::string& dcs, int width, int height,
                             const std::vector<std::array<int, 3>>& want) {
  int w = 0, h = 0;
  const std::string rgb = sixel2pngRgb(dcs, w, h);
  if (rgb.empty()) return "sixel2png could not decode it";
  if (w != width || h != height) {
    return "sixel2png size " + std::to_string(w) + " x " + std::to_string(h);
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i][0] < 0) continue;  // not painted: anything may show
    const std::array<int, 3> got{static_cast<unsigned char>(rgb[i * 3]), static_cast<unsigned char>(rgb[i * 3 + 1]),
                                 static_cast<unsigned char>(rgb[i * 3 + 2])};
    if (!nearColour(got, want[i])) {
      return "sixel2png pixel " + std::to_string(i % static_cast<std::size_t>(width)) + "," +
             std::to_string(i / static_cast<std::size_t>(width)) + " is " + std::to_string(got[0]) + "," +
             std::to_string(got[1]) + "," + std::to_string(got[2]);
    }
  }
  return "";
}

// The control string that starts at `from` ("\x1bP" or "\x1b_G") up to its ST.
std::vector<std::string> controlStrings(const std::string& out, const std::string& from) {
  std::vector<std::string> found;
  for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) {
    const std::size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) break;
    found.push_back(out.substr(at, end + 2 - at));
  }
  return found;
}

// The 8-bit value of a DAC component, computed here on its own.
int eightBit(int v) { return static_cast<int>(std::lround(v * 255.0 / 63.0)); }
int percent(int v8) { return static_cast<int>(std::lround(v8 * 100.0 / 255.0)); }

// A frame of many colours viewed on a screen whose DAC holds a palette of
// 256 different colours.
struct ViewedFrame : MemoryRig {
  ViewedFrame() {
    loadCatalogue(program);
    program.state.pixDir = "C:\\CARMA\\DATA\\PIXELMAP\\";
    disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP");
    // Noise, so that nearly every pixel differs from its neighbours and the
    // PNG needs several chunks.
    fixtures::Frame frame{"ZIMWLK01.PIX", 160, 120, {}};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 160 * 120; ++i) {
      seed = seed * 1103515245u + 12345u;
      frame.pixels.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    disk.setFile(pixPath(program, 1), fixtures::pixFile({frame}));
    program.frames.pedExists[1] = 1;
    program.frames.nFrames[1] = 1;
    program.frames.frameName[1][1] = "ZIMWLK01.PIX";
    program.state.curPed = 1;
    program.state.curFrame = 1;
    pc.setGraphicsMode();
    pc.dacSetIndex(0);
    // Entry 0 (around the frame, and here and there in it) black, as in the
    // game's palettes.
    for (int i = 0; i < 256; ++i) {
      pc.dacWrite(i == 0 ? 0 : i % 64);
      pc.dacWrite(i == 0 ? 0 : (i * 7 + 5) % 64);
      pc.dacWrite(i == 0 ? 0 : 63 - i / 4);
    }
    showFrame(program);
  }
  // The screen pixel shown at image pixel (x, y) of an image at `scale`.
  int sourceIndex(int x, int y, int scale, Aspect aspect) const {
    const int sy = aspect == Aspect::square ? y / scale : static_cast<int>(std::floor((y + 0.5) / (1.2 * scale)));
    return pc.framebuffer[static_cast<std::size_t>(sy * 320 + x / scale)];
  }
  std::array<int, 3> dac8(int index) const {
    const Rgb6 c = pc.dac[static_cast<std::size_t>(index)];
    return {eightBit(c.r), eightBit(c.g), eightBit(c.b)};
  }
};

struct ScaleCase {
  int scale;
  Aspect aspect;
  int pixelWidth, pixelHeight;  // of an 80 x 24 terminal
};

const ScaleCase kScales[] = {
    {1, Aspect::vga, 0, 0},  // 8 x 16 cells assumed: 640 x 384
    {1, Aspect::square, 0, 0},
    {2, Aspect::vga, 700, 600},
    {2, Aspect::square, 700, 600},
};

std::string renderedScreen(ViewedFrame& view, Graphics graphics, const ScaleCase& c, Renderer** keep = nullptr) {
  static std::unique_ptr<Renderer> renderer;
  RenderSettings settings;
  settings.graphics = graphics;
  settings.aspect = c.aspect;
  settings.colours = Colours::truecolor;
  renderer = std::make_unique<Renderer>(settings);
  renderer->setSize(80, 24, c.pixelWidth, c.pixelHeight);
  const std::string out = renderer->update(view.pc, false);
  if (keep) *keep = renderer.get();
  return out;
}

TEST(SixelOutput, EveryPixelInTheDacColoursAtScaleOneAndTwo) {
  ViewedFrame view;
  for (const ScaleCase& c : kScales) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.aspect == Aspect::vga ? " vga" : " square"));
    Renderer* r = nullptr;
    const std::string out = renderedScreen(view, Graphics::sixel, c, &r);
    EXPECT_EQ(r->shownScale(), c.scale);
    const auto images = controlStrings(out, "\x1bP");
    ASSERT_EQ(images.size(), 1u);
    // Placed at the top-left cell.
    EXPECT_NE(out.find("\x1b[1;1H\x1bP"), std::string::npos);
    const SixelPicture p = decodeSixel(images[0]);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.width, 320 * c.scale);
    ASSERT_EQ(p.height, (c.aspect == Aspect::vga ? 240 : 200) * c.scale);
    std::set<int> colours;
    std::vector<std::array<int, 3>> rgb;
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const int index = view.sourceIndex(x, y, c.scale, c.aspect);
        colours.insert(index);
        const auto want8 = view.dac8(index);
        const std::array<int, 3> want{percent(want8[0]), percent(want8[1]), percent(want8[2])};
        const std::size_t at = static_cast<std::size_t>(y * p.width + x);
        rgb.push_back(p.paints[at] == 0 ? kUnpainted : want8);
        // The last colour painted shows; black may be left to the terminal
        // (mlterm shows the black cells beneath there).
        if ((p.paints[at] == 0 && want != kBlack) || p.colour[at] != want) {
          if (wrong++ < 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << " painted " << p.paints[at] << " times, colour "
                          << p.colour[at][0] << "," << p.colour[at][1] << "," << p.colour[at][2];
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.paints.back(), 1) << "the bottom-right pixel: the image covers its size";
    // A register for every colour the image uses, and for no other.
    EXPECT_EQ(p.registersDefined, static_cast<int>(colours.size()));
    EXPECT_EQ(p.registersUsed.size(), colours.size());
    EXPECT_EQ(sixel2pngDiffers(images[0], p.width, p.height, rgb), "");
    EXPECT_NE(out.find("ZIMWLK01.PIX  160 x 120"), std::string::npos) << "the line of information";
  }
}

TEST(SixelOutput, APictureOfAtMost4096PixelsWhateverSizeTheTerminalTells) {
  // A 65535 x 65535 window would give scale 204: a picture of 65280 x 48960
  // pixels (3 GB). The scale stops at 12: 3840 x 2880.
  ViewedFrame view;
  for (const Aspect aspect : {Aspect::vga, Aspect::square}) {
    Renderer* r = nullptr;
    const std::string out = renderedScreen(view, Graphics::sixel, {12, aspect, 65535, 65535}, &r);
    EXPECT_EQ(r->shownScale(), 12);
    const auto images = controlStrings(out, "\x1bP");
    ASSERT_EQ(images.size(), 1u);
    const SixelPicture p = decodeSixel(images[0]);
    EXPECT_EQ(p.width, 3840);
    EXPECT_EQ(p.height, aspect == Aspect::vga ? 2880 : 2400);
  }
}

// Small images whose encoding is known by hand.
TEST(SixelOutput, SmallImagesEncodeAsWrittenByHand) {
  const Rgb8 red{255, 0, 0}, blue{0, 0, 255};
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> indices;
    std::string data;  // after the raster attributes
    bool blackUnpainted = false;
  } cases[] = {
      {"one colour: a repeat", 300, 6, std::vector<std::uint8_t>(300 * 6, 9), "#0;2;100;0;0#0!300~"},
      // Left half red, right half blue: both in one pass, no carriage return;
      // as many pixels of each, blue (entry 4) comes first in the palette
      // and is register 0.
      {"two colours side by side", 8, 6, {}, "#0;2;0;0;100#1;2;100;0;0#1!4~#0!4~"},
      // Entries 1 and 9 are both red: one register.
      {"alike entries", 4, 6, std::vector<std::uint8_t>{1, 9, 1, 9, 9, 1, 9, 1, 1, 1, 9, 9, 9, 9, 1, 1, 1, 9, 1, 9, 9, 1, 9, 1},
       "#0;2;100;0;0#0!4~"},
      // Red over blue in every column: two passes; a second band of one row,
      // the colour selected already. Blue has more pixels: register 0.
      {"stacked, two bands", 3, 7, {}, "#0;2;0;0;100#1;2;100;0;0#1FFF$#0www-@@@"},
      // Black left to the terminal: register 0 though it is the least used,
      // and the bottom-right pixel painted, so the image covers its size.
      {"black unpainted", 3, 7, {}, "#0;2;0;0;0#1;2;100;0;0#1~~~-??#0@", true},
      {"no black: all painted", 300, 6, std::vector<std::uint8_t>(300 * 6, 9), "#0;2;100;0;0#0!300~", true},
  };
  cases[1].indices.resize(48);
  for (int i = 0; i < 48; ++i) cases[1].indices[static_cast<std::size_t>(i)] = i % 8 < 4 ? 9 : 4;
  cases[3].indices = {9, 9, 9, 9, 9, 9, 9, 9, 9, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  cases[4].indices.assign(21, 1);
  std::fill(cases[4].indices.begin() + 18, cases[4].indices.end(), 0);
  for (const Case& c : cases) {
    Image image;
    image.width = c.width;
    image.height = c.height;
    image.indices = c.indices;
    image.palette[1] = red;
    image.palette[9] = red;
    image.palette[4] = blue;
    std::string out;
    encodeSixel(image, out, SixelOptions{.blackUnpainted = c.blackUnpainted});
    const bool black = std::count(c.indices.begin(), c.indices.end(), 0) > 0;
    // P2 = 0 where pixels are left to show register 0.
    const std::string head = (c.blackUnpainted && black ? "\x1bP0;0;0q\"1;1;" : "\x1bP0;1;0q\"1;1;") +
                             std::to_string(c.width) + ";" + std::to_string(c.height);
    EXPECT_EQ(out, head + c.data + "\x1b\\") << c.what;
    EXPECT_EQ(decodeSixel(out).error, "") << c.what;
    std::vector<std::array<int, 3>> want;
    for (std::uint8_t index : c.indices) {
      const Rgb8 rgb = image.palette[index];
      want.push_back({rgb.r, rgb.g, rgb.b});
    }
    EXPECT_EQ(sixel2pngDiffers(out, c.width, c.height, want), "") << c.what;
  }
}

// Images for a terminal that keeps its registers from one image to the next,
// or shows some of the pixels already: what each defines and paints. The
// registers held before the image are defined for sixel2png, which keeps
// none, as the terminal holds them.
TEST(SixelOutput, HeldRegistersAndShownPixelsAsWrittenByHand) {
  const Rgb8 red{255, 0, 0}, blue{0, 0, 255};
  const std::array<int, 3> redPercent{100, 0, 0}, blackPercent{0, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> indices;  // 4 x 6, palette 1 red, 4 blue, 0 black
    bool shared;
    std::vector<std::array<int, 3>> held;  // before the image
    std::vector<std::uint8_t> shown;       // per pixel; empty: none
    std::string header, data;
    int heldAfter;
    bool everyPixelPainted = false;  // shown ones too, each in its own colour
  } cases[] = {
      // Register 0 is black from the first image on, though this one has
      // none, and the colours take the next ones.
      {"the first image", std::vector<std::uint8_t>(24, 1), true, {}, {}, "\x1bP0;1;0q", "#0;2;0;0;0#1;2;100;0;0#1!4~", 2},
      // Red is held: only blue is defined, in the next free register.
      {"a held colour is selected alone", {}, true, {blackPercent, redPercent}, {}, "\x1bP0;1;0q",
       "#2;2;0;0;100#1~~#2~~", 3},
      // Black left to the terminal in the held register 0 (P2 = 0), but in
      // the last column of the last band, so that the image covers its size.
      {"black in register 0", {}, true, {blackPercent, redPercent}, {}, "\x1bP0;0;0q", "#1~~?_$???#0^", 2},
      // The two middle columns show already: red paints the outer ones; the
      // blue columns need nothing, but blue is still defined.
      {"shown pixels left alone", {}, false, {}, {}, "\x1bP0;1;0q", "#0;2;100;0;0#1;2;0;0;100#0~??~", 0},
      // A pixel turned black is painted (P2 = 1: nothing shows register 0);
      // the red one shown beside it, of the run's colour, is painted along.
      {"black painted where it changed", {}, true, {blackPercent, redPercent}, {}, "\x1bP0;1;0q", "#0~#1~~~", 2},
      // Red on top, and under it in three columns; blue under it in the
      // third, its bottom pixel changed: red's run goes on over the blue
      // pixels shown, and blue paints them again along with the changed one.
      {"shown pixels painted over and again", {}, false, {}, {}, "\x1bP0;1;0q", "#0;2;100;0;0#1;2;0;0;100#0!4~$??#1w", 0,
       true},
  };
  cases[1].indices = {1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4};
  cases[2].indices.assign(24, 1);
  for (int i : {2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22}) cases[2].indices[static_cast<std::size_t>(i)] = 0;
  cases[3].indices = {1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4, 1};
  cases[3].shown.assign(24, 0);
  for (std::size_t i = 0; i < 24; ++i) cases[3].shown[i] = i % 4 == 1 || i % 4 == 2;
  cases[4].indices = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
  cases[4].shown.assign(24, 0);
  for (std::size_t i = 0; i < 24; ++i) cases[4].shown[i] = i % 4 == 2;
  cases[5].indices.assign(24, 1);
  for (std::size_t i : {14u, 18u, 22u}) cases[5].indices[i] = 4;
  cases[5].shown.assign(24, 0);
  cases[5].shown[14] = cases[5].shown[18] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    image.width = 4;
    image.height = 6;
    image.indices = c.indices;
    image.palette[1] = red;
    image.palette[4] = blue;
    SixelRegisters registers;
    for (const auto& colour : c.held) registers.hold(colour);
    SixelOptions options{.blackUnpainted = !c.shown.size()};
    if (c.shared) options.registers = &registers;
    if (!c.shown.empty()) options.shown = &c.shown;
    std::string out;
    encodeSixel(image, out, options);
    EXPECT_EQ(out, c.header + "\"1;1;4;6" + c.data + "\x1b\\");
    if (c.shared) {
      EXPECT_EQ(registers.held(), c.heldAfter);
    }
    // What the terminal shows: the pixels painted, in their colours.
    std::string held;
    for (std::size_t r = 0; r < c.held.size(); ++r) {
      held += "#" + std::to_string(r) + ";2;" + std::to_string(c.held[r][0]) + ";" + std::to_string(c.held[r][1]) +
              ";" + std::to_string(c.held[r][2]);
    }
    std::string selfContained = out;
    selfContained.insert(selfContained.find("4;6") + 3, held);
    EXPECT_EQ(decodeSixel(selfContained).error, "");
    std::vector<std::array<int, 3>> want;
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
      const Rgb8 rgb = image.palette[c.indices[i]];
      const bool left =
          !c.everyPixelPainted && ((!c.shown.empty() && c.shown[i]) || (c.shown.empty() && c.indices[i] == 0));
      want.push_back(left ? kUnpainted : std::array<int, 3>{rgb.r, rgb.g, rgb.b});
    }
    EXPECT_EQ(sixel2pngDiffers(selfContained, 4, 6, want), "");
  }
}

// The 40-column text of the graphics screen (the import's size question)
// goes beside the image where the terminal is wide enough, else over its
// corner; a frame change sends the image alone; new text repaints.
TEST(SixelOutput, TextBesideOrOverTheImageAndWhatAChangeSends) {
  for (const int columns : {120, 80}) {
    SCOPED_TRACE(columns);
    Pc pc;
    pc.setGraphicsMode();
    pc.locate(1, 1);
    pc.setColor(15);
    pc.printText("Original X: 20", false);
    RenderSettings settings;
    settings.graphics = Graphics::sixel;
    Renderer r(settings);
    r.setSize(columns, 30);  // cells of 8 x 16: the image is 40 columns wide
    const std::string first = r.update(pc, false);
    const int textColumn = columns == 120 ? 42 : 1;
    const std::string at = "\x1b[1;" + std::to_string(textColumn) + "H";
    // (Blanks leave the picture showing: the words are written one by one.)
    const std::size_t text = first.find("Original");
    ASSERT_NE(text, std::string::npos);
    EXPECT_NE(first.rfind(at, text), std::string::npos) << first.substr(text - 40, 60);
    EXPECT_LT(first.find("\x1bP"), text) << "the image first, the text on it";

    pc.framebuffer[5000] = 3;  // another frame: only a new image
    const std::string step = r.update(pc, false);
    EXPECT_EQ(step.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(controlStrings(step, "\x1bP").size(), 1u);
    // Over the image, a sixel image paints over the text: it is written again.
    EXPECT_EQ(step.find("Original") != std::string::npos, columns == 80);

    pc.locate(2, 1);
    pc.printText("Your X: 21", false);  // new text: all anew
    const std::string asked = r.update(pc, false);
    EXPECT_NE(asked.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(asked.find("Your"), std::string::npos);
    EXPECT_EQ(r.update(pc, false), "");
  }
}

// A step in the viewer sends only the cells that the change touches, as an
// image placed at the first of them, and what it paints there (by both
// decoders) is the screen's pixels in that place, every one of them but
// black ones: a terminal may not keep what an image leaves unpainted (mlterm
// and foot show the cells' background there, xterm register 0).
TEST(SixelOutput, AChangeSendsOnlyTheCellsItTouches) {
  ViewedFrame view;
  RenderSettings settings;
  settings.graphics = Graphics::sixel;
  settings.colours = Colours::truecolor;
  Renderer r(settings);
  r.setSize(80, 24, 1280, 768);  // cells of 16 x 32: scale 3, 960 x 720
  const std::string first = r.update(view.pc, false);
  ASSERT_EQ(r.shownScale(), 3);
  EXPECT_NE(first.find("\x1b[1;1H\x1bP"), std::string::npos);

  struct Change {
    const char* what;
    int left, top, right, bottom;  // screen pixels, right and bottom exclusive
  } changes[] = {{"a patch inside", 100, 50, 110, 60}, {"one pixel", 0, 0, 1, 1}, {"the bottom right", 300, 190, 320, 200}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const auto before = view.pc.framebuffer;
    for (int y = c.top; y < c.bottom; ++y) {
      for (int x = c.left; x < c.right; ++x) {
        std::uint8_t& p = view.pc.framebuffer[static_cast<std::size_t>(y * 320 + x)];
        p = static_cast<std::uint8_t>(p + 1);
      }
    }
    const std::string step = r.update(view.pc, false);
    EXPECT_EQ(step.find("\x1b[2J"), std::string::npos);
    const auto images = controlStrings(step, "\x1bP");
    ASSERT_EQ(images.size(), 1u);
    // The move just before the image gives its cell.
    const std::size_t dcs = step.find("\x1bP");
    const std::size_t csi = step.rfind("\x1b[", dcs);
    int row = 0, column = 0;
    ASSERT_EQ(std::sscanf(step.c_str() + csi, "\x1b[%d;%dH", &row, &column), 2) << step.substr(csi, 12);
    const int x0 = (column - 1) * 16, y0 = (row - 1) * 32;
    const SixelPicture p = decodeSixel(images[0]);
    ASSERT_EQ(p.error, "");
    // Whole cells, or up to the image's edge.
    EXPECT_TRUE(p.width % 16 == 0 || x0 + p.width == 960) << p.width;
    EXPECT_TRUE(p.height % 32 == 0 || y0 + p.height == 720) << p.height;
    // It covers the change: the change's corners at scale 3 (rows 6 for 5).
    EXPECT_LE(x0, c.left * 3);
    EXPECT_GE(x0 + p.width, c.right * 3);
    EXPECT_LE(y0, c.top * 36 / 10);
    EXPECT_GE(y0 + p.height, c.bottom * 36 / 10);
    EXPECT_LT(p.width * p.height, 960 * 720 / 4) << "a part, not the whole";
    std::vector<std::array<int, 3>> rgb;
    int wrong = 0, changed = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const int sy = static_cast<int>(std::floor((y0 + y + 0.5) / 3.6));
        const std::size_t source = static_cast<std::size_t>(sy * 320 + (x0 + x) / 3);
        changed += view.pc.framebuffer[source] != before[source];
        const auto want8 = view.dac8(view.pc.framebuffer[source]);
        const std::array<int, 3> want{percent(want8[0]), percent(want8[1]), percent(want8[2])};
        const std::size_t at = static_cast<std::size_t>(y * p.width + x);
        rgb.push_back(p.paints[at] == 0 ? kUnpainted : want8);
        const bool left = p.paints[at] == 0 && want != kBlack;
        if ((left || p.colour[at] != want) && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.paints.back(), 1) << "the bottom-right pixel";
    EXPECT_GT(changed, 0);
    EXPECT_EQ(sixel2pngDiffers(images[0], p.width, p.height, rgb), "");
    EXPECT_EQ(r.update(view.pc, false), "") << "nothing when nothing changed";
  }
}

// A terminal that keeps its sixel registers from image to image and, where
// an image with P2 = 1 paints nothing, what it showed before (xterm and foot
// with registers shared): the colours it shows in the picture's area.
struct KeepingTerminal {
  KeepingTerminal(int w, int h, int cellW, int cellH)
      : width(w), height(h), cellWidth(cellW), cellHeight(cellH), shown(static_cast<std::size_t>(w * h), kBlack) {}
  // Takes in what the renderer wrote; "" or what was wrong with it.
  std::string take(const std::string& out) {
    if (out.find("\x1b[2J") != std::string::npos) {
      std::fill(shown.begin(), shown.end(), kBlack);
      inUse.clear();  // the images are gone; the registers stay
    }
    for (std::size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 1)) {
      const std::size_t end = out.find("\x1b\\", at);
      const std::size_t csi = out.rfind("\x1b[", at);
      int row = 0, column = 0;
      if (end == std::string::npos || std::sscanf(out.c_str() + csi, "\x1b[%d;%dH", &row, &column) != 2) {
        return "an image without its place";
      }
      const std::string dcs = out.substr(at, end + 2 - at);
      const auto before = registers;
      const SixelPicture p = decodeSixel(dcs, &registers);
      if (!p.error.empty()) return p.error;
      for (int r : inUse) changed += before.at(r) != registers.at(r);
      inUse.insert(p.registersUsed.begin(), p.registersUsed.end());
      defined += p.registersDefined;
      ++images;
      const bool keeps = dcs.rfind("\x1bP0;1;", 0) == 0;
      const int x0 = (column - 1) * cellWidth, y0 = (row - 1) * cellHeight;
      for (int y = 0; y < p.height && y0 + y < height; ++y) {
        for (int x = 0; x < p.width && x0 + x < width; ++x) {
          const std::array<int, 3>& c = p.colour[static_cast<std::size_t>(y * p.width + x)];
          std::array<int, 3>& cell = shown[static_cast<std::size_t>((y0 + y) * width + x0 + x)];
          if (c[0] >= 0) {
            cell = c;
          } else if (!keeps) {
            cell = registers.count(0) ? registers[0] : kUnpainted;
          }
        }
      }
    }
    return "";
  }
  int width, height, cellWidth, cellHeight;
  std::vector<std::array<int, 3>> shown;
  std::map<int, std::array<int, 3>> registers;
  std::set<int> inUse;  // by the images on the screen
  // Registers given another colour while an image on the screen used them.
  int changed = 0, defined = 0, images = 0;
};

// The pixels of `view`'s screen at scale 3 with the VGA aspect, in the
// DAC's colours in percent, against what `terminal` shows; "" when alike.
std::string differsFromScreen(const ViewedFrame& view, const KeepingTerminal& terminal) {
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const auto want8 = view.dac8(view.sourceIndex(x, y, 3, Aspect::vga));
      const std::array<int, 3> want{percent(want8[0]), percent(want8[1]), percent(want8[2])};
      const std::array<int, 3>& got = terminal.shown[static_cast<std::size_t>(y * 960 + x)];
      if (got != want) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got[0]) + "," +
               std::to_string(got[1]) + "," + std::to_string(got[2]);
      }
    }
  }
  return "";
}

// Steps on a terminal that keeps registers and pixels: each colour is
// defined once, no register ever takes another colour (xterm would repaint
// what it showed earlier in it), each step paints only what changed, and
// the terminal shows the screen after every step. Where the registers run
// out, the screen is cleared and painted anew with the registers afresh.
TEST(SixelOutput, StepsOnATerminalThatKeepsRegistersAndPixels) {
  for (const int registers : {256, 40}) {
    SCOPED_TRACE(registers);
    ViewedFrame view;
    // Few colours in the frame, so that 40 registers hold them: 24.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        std::uint8_t& p = view.pc.framebuffer[static_cast<std::size_t>(y * 320 + x)];
        if (p != 0) p = static_cast<std::uint8_t>(1 + p % 23);
      }
    }
    RenderSettings settings;
    settings.graphics = Graphics::sixel;
    settings.colours = Colours::truecolor;
    settings.sharedRegisters = registers;
    settings.keepsBeneath = true;
    Renderer r(settings);
    r.setSize(80, 24, 1280, 768);  // cells of 16 x 32: scale 3, 960 x 720
    KeepingTerminal terminal(960, 720, 16, 32);
    ASSERT_EQ(terminal.take(r.update(view.pc, false)), "");
    ASSERT_EQ(differsFromScreen(view, terminal), "");
    const int firstDefined = terminal.defined;
    std::uint32_t seed = 99;
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE(step);
      // A quarter of the frame's pixels change: to black, or to one of the
      // other colours; from step 4 on, to colours not shown before.
      for (int y = 1; y < 121; ++y) {
        for (int x = 1; x < 161; ++x) {
          seed = seed * 1103515245u + 12345u;
          if (seed >> 30 != 0) continue;
          const int colour = static_cast<int>(seed >> 8) % 24;
          view.pc.framebuffer[static_cast<std::size_t>(y * 320 + x)] =
              static_cast<std::uint8_t>(colour == 0 ? 0 : colour + (step >= 4 ? 30 * (step - 3) : 0));
        }
      }
      const std::string out = r.update(view.pc, false);
      ASSERT_EQ(terminal.take(out), "");
      EXPECT_EQ(differsFromScreen(view, terminal), "");
      const bool anew = out.find("\x1b[2J") != std::string::npos;
      // 24 colours, and 23 more at each step from 4 on: 40 registers hold
      // those of steps 1-3 only.
      EXPECT_EQ(anew, registers == 40 && step >= 4);
      if (!anew) {
        EXPECT_NE(out.find("\x1bP0;1;0q"), std::string::npos) << "only what changed";
      }
    }
    EXPECT_EQ(terminal.changed, 0) << "a register took another colour";
    if (registers == 256) {
      EXPECT_EQ(terminal.defined, firstDefined + 3 * 23) << "each colour once";
    }
  }
}

// Decodes base64 and the PNG inside it with Pillow; the pixels as RGB bytes.
std::string pillowRgb(const std::string& base64Text, int& width, int& height) {
  TempDir dir;
  { std::ofstream(dir / "image.b64") << base64Text; }
  const std::string command = "/usr/bin/python3 -c \"import base64,sys; from PIL import Image; import io; "
                              "im=Image.open(io.BytesIO(base64.b64decode(open(sys.argv[1]).read()))); "
                              "print(im.format, im.mode, im.size[0], im.size[1]); "
                              "open(sys.argv[2],'wb').write(im.convert('RGB').tobytes())\" " +
                              (dir / "image.b64") + " " + (dir / "image.rgb");
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  if (!got) return "";
  char format[16] = {}, mode[16] = {};
  if (std::sscanf(line, "%15s %15s %d %d", format, mode, &width, &height) != 4 || std::string(format) != "PNG") {
    return "";
  }
  std::ifstream in(dir / "image.rgb", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KittyOutput, EveryPixelInTheDacColoursAtScaleOneAndTwo) {
  ViewedFrame view;
  for (const ScaleCase& c : kScales) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.aspect == Aspect::vga ? " vga" : " square"));
    const std::string out = renderedScreen(view, Graphics::kitty, c);
    const auto chunks = controlStrings(out, "\x1b_G");
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_NE(out.find("\x1b[1;1H\x1b_G"), std::string::npos) << "placed at the top-left cell";
    std::string joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const std::string& chunk = chunks[i];
      const std::size_t semicolon = chunk.find(';');
      const std::string keys = chunk.substr(3, semicolon - 3);
      const std::string payload = chunk.substr(semicolon + 1, chunk.size() - 2 - semicolon - 1);
      EXPECT_LE(payload.size(), 4096u);
      if (i == 0) {
        EXPECT_NE(keys.find("a=T,f=100,"), std::string::npos) << keys;
        // Over the cells (the image is opaque): nothing they held shows.
        EXPECT_NE(keys.find(",z=0,"), std::string::npos) << keys;
      }
      EXPECT_NE(keys.find(i + 1 < chunks.size() ? "m=1" : "m=0"), std::string::npos) << keys;
      joined += payload;
    }
    int width = 0, height = 0;
    const std::string rgb = pillowRgb(joined, width, height);
    ASSERT_EQ(width, 320 * c.scale);
    ASSERT_EQ(height, (c.aspect == Aspect::vga ? 240 : 200) * c.scale);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto want = view.dac8(view.sourceIndex(x, y, c.scale, c.aspect));
        const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
        const std::array<int, 3> got{static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
                                     static_cast<unsigned char>(rgb[at + 2])};
        if (got != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace amble::testing
