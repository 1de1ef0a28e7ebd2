#include "peds/palettes.h"
#include "ui/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kGameDir = "C:\\GAME\\";
constexpr const char* kPalette = "C:\\GAME\\data\\reg\\palettes\\drrender.pal";

// A colour for group i that differs from its neighbours and from the
// default palette in at least one component.
std::uint8_t redOf(std::size_t i) { return static_cast<std::uint8_t>(i); }
std::uint8_t greenOf(std::size_t i) { return static_cast<std::uint8_t>(255 - i); }
std::uint8_t blueOf(std::size_t i) { return static_cast<std::uint8_t>((i * 37 + 11) & 255); }

// 65 leading bytes (0xEE, never read as colour), then `groups` groups of
// red, green, blue and a fourth byte 0x77, then `extra` bytes of one more
// group.
Bytes colourFile(std::size_t groups, std::size_t extra = 0) {
  Bytes out(65, 0xEE);
  for (std::size_t i = 0; i <= groups; ++i) {
    const std::uint8_t group[4] = {redOf(i), greenOf(i), blueOf(i), 0x77};
    const std::size_t n = i < groups ? 4 : extra;
    out.insert(out.end(), group, group + n);
  }
  return out;
}

Rgb6 sixBit(std::size_t i) {
  return Rgb6{static_cast<std::uint8_t>(redOf(i) / 4), static_cast<std::uint8_t>(greenOf(i) / 4),
              static_cast<std::uint8_t>(blueOf(i) / 4)};
}

struct PaletteRig : testing::MemoryRig {
  explicit PaletteRig(const Bytes* file) {
    installGame(kGameDir);
    if (file) disk.setFile(kPalette, *file);
    // Something on screen before the switch, to see that it goes.
    pc.framebuffer[100] = 9;
    pc.framebuffer[65535] = 9;
    loadDacPalette(program);
    buildBmpPalette(program);
  }
};

TEST(Palettes, PathFollowsTheGameDirectory) {
  testing::MemoryRig rig;
  rig.program.state.gameDir = "D:\\CARMA\\";
  EXPECT_EQ(palettePath(rig.program), "D:\\CARMA\\data\\reg\\palettes\\drrender.pal");
}

TEST(Palettes, ExactlyTwoHundredFiftySixGroups) {
  const Bytes file = colourFile(256);
  ASSERT_EQ(file.size(), 65u + 4 * 256);
  PaletteRig rig(&file);
  EXPECT_EQ(rig.pc.mode, Mode::graphics);
  EXPECT_EQ(rig.pc.framebuffer[100], 0);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(rig.pc.dac[i], sixBit(i)) << "entry " << i;
  // The read past the end hands one 0 to the DAC as the first component of
  // the entry after 255; it completes nothing.
  EXPECT_EQ(rig.pc.dacComponent, 1);
  EXPECT_EQ(rig.pc.dacLatch[0], 0);
  EXPECT_EQ(rig.pc.dacIndex, 0);

  const Bytes& table = rig.program.state.bmpPalette;
  ASSERT_EQ(table.size(), 1024u);
  for (std::size_t i = 0; i < 256; ++i) {
    const Bytes expected = {blueOf(i), greenOf(i), redOf(i), 0};
    ASSERT_EQ(Bytes(table.begin() + 4 * i, table.begin() + 4 * i + 4), expected) << "entry " << i;
  }
  EXPECT_EQ(rig.disk.openCount(), 0u);
}

TEST(Palettes, GroupsAfterTheTwoHundredFiftySixthAreIgnored) {
  const Bytes file = colourFile(300, 3);
  PaletteRig rig(&file);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(rig.pc.dac[i], sixBit(i)) << "entry " << i;
  EXPECT_EQ(rig.pc.dacComponent, 0);
  const Bytes& table = rig.program.state.bmpPalette;
  ASSERT_EQ(table.size(), 1024u);
  EXPECT_EQ(table[0], blueOf(0));
  EXPECT_EQ(table[1020], blueOf(255));
}

TEST(Palettes, NoColoursInAShortFile) {
  for (std::size_t size : {0u, 1u, 64u, 65u}) {
    const Bytes file(size, 0xEE);
    PaletteRig rig(&file);
    EXPECT_EQ(rig.pc.dac, defaultVgaPalette()) << size;
    // The one 0 of the read past the end, latched as a red component.
    EXPECT_EQ(rig.pc.dacComponent, 1) << size;
    EXPECT_EQ(rig.pc.dacIndex, 0) << size;
    EXPECT_TRUE(rig.program.state.bmpPalette.empty()) << size;
  }
}

TEST(Palettes, IncompleteLastGroup) {
  struct Case {
    std::size_t groups, extra;
    std::size_t dacEntries;  // entries that take the file's colours
    std::size_t tableEntries;
  };
  // Three bytes: the read past the end stands for the fourth, so the table
  // gets the group. Two: that read is blue 0, completing the DAC entry.
  // One: a latched red only.
  for (const Case c : {Case{5, 3, 6, 6}, Case{5, 2, 6, 5}, Case{5, 1, 5, 5}, Case{255, 3, 256, 256},
                       Case{255, 2, 256, 255}, Case{0, 3, 1, 1}, Case{0, 2, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.groups << " groups + " << c.extra);
    const Bytes file = colourFile(c.groups, c.extra);
    PaletteRig rig(&file);
    for (std::size_t i = 0; i < 256; ++i) {
      Rgb6 expected = i < c.dacEntries ? sixBit(i) : defaultVgaPalette()[i];
      if (c.extra == 2 && i == c.groups) expected.b = 0;
      ASSERT_EQ(rig.pc.dac[i], expected) << "entry " << i;
    }
    const Bytes& table = rig.program.state.bmpPalette;
    ASSERT_EQ(table.size(), 4 * c.tableEntries);
    if (c.extra == 3) {
      const Bytes last = {blueOf(c.groups), greenOf(c.groups), redOf(c.groups), 0};
      EXPECT_EQ(Bytes(table.end() - 4, table.end()), last);
    }
  }
}

TEST(Palettes, MissingFileKeepsTheDefaultColours) {
  PaletteRig rig(nullptr);
  EXPECT_EQ(rig.pc.mode, Mode::graphics);
  EXPECT_EQ(rig.pc.framebuffer[100], 0);
  EXPECT_EQ(rig.pc.dac, defaultVgaPalette());
  EXPECT_EQ(rig.pc.dacComponent, 0);
  EXPECT_TRUE(rig.program.state.bmpPalette.empty());
  EXPECT_EQ(rig.program.state.ioError, -1);
  EXPECT_FALSE(rig.disk.has(kPalette));  // opened for reading only
}

TEST(Palettes, EightBitValuesLoseTheirLowTwoBits) {
  Bytes file(65, 0);
  const std::uint8_t values[] = {0, 1, 2, 3, 252, 253, 254, 255, 4, 128, 131, 251};
  for (std::size_t i = 0; i < sizeof values; i += 3) {
    file.insert(file.end(), values + i, values + i + 3);
    file.push_back(200);
  }
  PaletteRig rig(&file);
  EXPECT_EQ(rig.pc.dac[0], (Rgb6{0, 0, 0}));
  EXPECT_EQ(rig.pc.dac[1], (Rgb6{0, 63, 63}));
  EXPECT_EQ(rig.pc.dac[2], (Rgb6{63, 63, 1}));
  EXPECT_EQ(rig.pc.dac[3], (Rgb6{32, 32, 62}));
  const Bytes expected = {2, 1, 0, 0, 253, 252, 3, 0, 4, 255, 254, 0, 251, 131, 128, 0};
  EXPECT_EQ(rig.program.state.bmpPalette, expected);
}

// The game's own file: 64 bytes of chunk headers, 256 entries of (0, red,
// green, blue), then an 8-byte end chunk. Its zeros are not colours: entries
// 0 and 1 keep the colours of the file.
TEST(Palettes, GameFileLoadsAllItsColoursAndNoMore) {
  fixtures::Palette colours{};
  for (std::size_t i = 0; i < 256; ++i) colours[i] = {redOf(i), greenOf(i), blueOf(i)};
  const Bytes file = fixtures::paletteFile(colours);
  ASSERT_EQ(file.size(), 65u + 4 * 256 + 7);
  PaletteRig rig(&file);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(rig.pc.dac[i], sixBit(i)) << "entry " << i;
  EXPECT_NE(rig.pc.dac[1], (Rgb6{0, 0, 0}));
  EXPECT_EQ(rig.pc.dacComponent, 0);
  const Bytes& table = rig.program.state.bmpPalette;
  ASSERT_EQ(table.size(), 1024u);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(table[4 * i], blueOf(i));
    ASSERT_EQ(table[4 * i + 1], greenOf(i));
    ASSERT_EQ(table[4 * i + 2], redOf(i));
    ASSERT_EQ(table[4 * i + 3], 0);
  }
}

// A reload after a GIF has put its colours into the DAC starts again from
// the mode's defaults and entry 0.
TEST(Palettes, EachLoadStartsFromTheModeSwitch) {
  const Bytes file = colourFile(10);
  PaletteRig rig(&file);
  rig.pc.dacSetIndex(0);
  for (int i = 0; i < 3 * 20; ++i) rig.pc.dacWrite(5);
  rig.pc.dacWrite(7);
  loadDacPalette(rig.program);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(rig.pc.dac[i], i < 10 ? sixBit(i) : defaultVgaPalette()[i]) << "entry " << i;
  }
}

}  // namespace
}  // namespace amble
