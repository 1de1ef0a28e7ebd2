// A PIX file as a value: read into frames, written back byte for byte, and
// one frame's pixels replaced.
#include "peds/pix_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Frame;

Frame frameOf(const std::string& name, int width, int height, int seed) {
  Frame f{name, width, height, {}};
  for (int i = 0; i < width * height; ++i) f.pixels.push_back(static_cast<std::uint8_t>((i * 31 + seed) % 256));
  return f;
}

// Files of every kind the walk meets: the fuzz seeds, the demo game's, odd
// widths, and hand-made ones that end anywhere or hold markers anywhere.
std::vector<std::pair<std::string, Bytes>> samples() {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const auto& e : fs::directory_iterator(fs::path(AMBLE_SOURCE_DIR) / "fuzz/corpus/pix")) {
    out.emplace_back(e.path().filename().string(), fixtures::readFile(e.path().string()));
  }
  for (const char* ped : {"ZIM.PIX", "MUM.PIX", "COP.PIX"}) out.emplace_back(ped, fixtures::pixFile(fixtures::demoFrames(ped)));
  const Bytes odd = fixtures::pixFile({frameOf("ZIMWLK01.PIX", 24, 40, 1), frameOf("ZIMWLK02.PIX", 23, 4, 2),
                                       frameOf("ZIMWLK03.PIX", 1, 2, 3), frameOf("ZIMWLK04.PIX", 255, 3, 4)});
  out.emplace_back("one pixel", fixtures::pixFileAsIs({frameOf("ZIMWLK01.PIX", 2, 2, 1), frameOf("ZIMWLK02.PIX", 1, 1, 2)}));
  out.emplace_back("odd widths", odd);
  // Every length of a realistic file: the walk ends in each of its parts.
  for (std::size_t n = 0; n < odd.size(); n += (n < 120 ? 1 : 97)) {
    out.emplace_back("cut to " + std::to_string(n), Bytes(odd.begin(), odd.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  // Noise dense in markers, so that frames start and end anywhere.
  std::mt19937 random(7);
  for (int k = 0; k < 60; ++k) {
    Bytes noise(static_cast<std::size_t>(random() % 600));
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random() % 5 == 0 ? random() % 4 : random() % 256);
    out.emplace_back("noise " + std::to_string(k), noise);
  }
  return out;
}

TEST(PixModel, AnUnchangedModelWritesItsBytesBackByteForByte) {
  for (const auto& [label, bytes] : samples()) {
    SCOPED_TRACE(label);
    const PixModel model = readPixModel(bytes);
    ASSERT_FALSE(model.frames.empty());
    EXPECT_EQ(writePixModel(model), bytes);
  }
}

TEST(PixModel, FramesHoldTheirNamesSizesOriginsAndPixels) {
  const std::vector<Frame> frames = {frameOf("ZIMWLK01.PIX", 24, 40, 1), frameOf("ZIMWLK02.PIX", 23, 4, 2),
                                     frameOf("ZIMWLK03.PIX", 255, 3, 3)};
  const PixModel model = readPixModel(fixtures::pixFile(frames));
  ASSERT_EQ(model.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i].name);
    const PixModelFrame& m = model.frames[i];
    EXPECT_EQ(m.number, static_cast<int>(i + 1));
    EXPECT_EQ(m.name, frames[i].name);
    EXPECT_TRUE(m.nameWhole());
    EXPECT_EQ(m.header.size(), i == 0 ? 35u : 15u);
    EXPECT_EQ(m.width, frames[i].width);
    EXPECT_EQ(m.height, frames[i].height);
    EXPECT_EQ(m.originX, frames[i].width / 2);
    EXPECT_EQ(m.originY, frames[i].height / 2);
    EXPECT_EQ(m.image.width, frames[i].width);
    EXPECT_EQ(m.image.indices, frames[i].pixels);  // rows of `width` bytes, odd widths too
    EXPECT_EQ(m.pixelsInFile, frames[i].pixels.size());
    EXPECT_EQ(m.lead.back(), 1);  // the pixel-data marker
  }
}

TEST(PixModel, AnEmptyFileIsOneFrameWithTheEmptyName) {
  const PixModel model = readPixModel(Bytes{});
  ASSERT_EQ(model.frames.size(), 1u);
  EXPECT_EQ(model.frames[0].name, "");
  EXPECT_EQ(model.frames[0].width, 0);
  EXPECT_TRUE(writePixModel(model).empty());
}

// A file that ends inside a frame's pixels: they read as 0 and only those
// the file held are written back.
TEST(PixModel, PixelsCutShortReadAsZero) {
  const Bytes whole = fixtures::pixFile({frameOf("ZIMWLK01.PIX", 24, 40, 1)});
  const PixModel full = readPixModel(whole);
  const std::size_t missing = 100 + full.frames[0].trail.size();
  const Bytes cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(missing));
  const PixModel model = readPixModel(cut);
  const PixModelFrame& f = model.frames[0];
  EXPECT_EQ(f.image.indices.size(), 24u * 40u);
  EXPECT_EQ(f.pixelsInFile, 24u * 40u - 100u);
  EXPECT_EQ(Bytes(f.image.indices.begin(), f.image.indices.begin() + static_cast<std::ptrdiff_t>(f.pixelsInFile)),
            Bytes(full.frames[0].image.indices.begin(), full.frames[0].image.indices.end() - 100));
  EXPECT_EQ(Bytes(f.image.indices.end() - 100, f.image.indices.end()), Bytes(100, 0));
  EXPECT_TRUE(f.trail.empty());
}

// The new pixels make the file that the fixture builder writes for them:
// nothing else of the file moves.
TEST(PixModel, ReplacingAFramesPixelsChangesOnlyThem) {
  std::vector<Frame> frames = {frameOf("ZIMWLK01.PIX", 24, 40, 1), frameOf("ZIMWLK02.PIX", 23, 4, 2),
                               frameOf("ZIMWLK03.PIX", 8, 6, 3)};
  const PixModel before = readPixModel(fixtures::pixFile(frames));
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    std::vector<Frame> edited = frames;
    Frame& f = edited[static_cast<std::size_t>(number) - 1];
    f = frameOf(f.name, f.width, f.height, 100 + number);
    const PixEdit edit = replacePixels(before, number, f.pixels);
    ASSERT_TRUE(edit.model);
    EXPECT_EQ(edit.refusal, PixRefusal::none);
    EXPECT_EQ(writePixModel(*edit.model), fixtures::pixFile(edited));
  }
}

TEST(PixModel, ReplacementsTheLayoutCannotTakeAreRefused) {
  const Bytes file = fixtures::pixFile({frameOf("ZIMWLK01.PIX", 24, 40, 1), frameOf("ZIMWLK02.PIX", 23, 4, 2)});
  const PixModel model = readPixModel(file);
  // The file cut inside frame 2's name field: frame 2 has no whole name.
  const std::size_t nameCut = file.size() - model.frames[1].trail.size() - 23 * 4 - model.frames[1].lead.size() - 5;
  const PixModel cutModel = readPixModel(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nameCut)));
  struct Case {
    const char* what;
    const PixModel& model;
    int number;
    std::size_t pixels;
    PixRefusal refusal;
  };
  for (const Case& c : std::vector<Case>{{"frame 0", model, 0, 92, PixRefusal::noSuchFrame},
                                         {"frame 3", model, 3, 92, PixRefusal::noSuchFrame},
                                         {"too few", model, 2, 91, PixRefusal::otherSize},
                                         {"too many", model, 2, 93, PixRefusal::otherSize},
                                         {"name cut", cutModel, 2, 92, PixRefusal::nameFieldCut}}) {
    SCOPED_TRACE(c.what);
    const PixEdit edit = replacePixels(c.model, c.number, std::vector<std::uint8_t>(c.pixels, 9));
    EXPECT_FALSE(edit.model);
    EXPECT_EQ(edit.refusal, c.refusal);
  }
}

// A frame the file cuts short takes all its new pixels; the name field is
// written as the name and 0 bytes.
TEST(PixModel, AReplacedFrameCutShortIsWrittenWhole) {
  std::vector<Frame> frames = {frameOf("ZIMWLK01.PIX", 24, 40, 1)};
  const Bytes whole = fixtures::pixFile(frames);
  const PixModel full = readPixModel(whole);
  const Bytes cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(full.frames[0].trail.size() + 50));
  frames[0] = frameOf("ZIMWLK01.PIX", 24, 40, 9);
  const PixEdit edit = replacePixels(readPixModel(cut), 1, frames[0].pixels);
  ASSERT_TRUE(edit.model);
  const Bytes written = writePixModel(*edit.model);
  const Bytes expected = fixtures::pixFile(frames);
  EXPECT_EQ(written, Bytes(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(full.frames[0].trail.size())));
}

}  // namespace
}  // namespace amble
