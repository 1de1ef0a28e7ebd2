// The table of picture formats: every row's writer and reader agree, a file
// is told by its name or its first bytes, and the names the command line
// and the import use come from the rows.
#include "convert/picture_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace amble {
namespace {

Image oddFrame() {
  Image image;
  image.width = 23;
  image.height = 4;
  for (int i = 0; i < 23 * 4; ++i) image.indices.push_back(static_cast<std::uint8_t>(i * 37 % 256));
  for (int i = 0; i < 256; ++i) {
    image.palette[static_cast<std::size_t>(i)] =
        Rgb8{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  }
  image.transparent = 0;
  return image;
}

// A new row is covered here without a line more.
TEST(PictureFormats, EveryFormatReadsBackTheFrameItWrote) {
  const Image frame = oddFrame();
  std::vector<std::uint8_t> screen(kGifScreenBytes);
  for (const PictureFormatRow& row : pictureFormats()) {
    SCOPED_TRACE(row.name);
    const EncodedPicture file = encodePicture(row.format, frame);
    ASSERT_EQ(file.result, EncodeResult::written) << file.detail;
    EXPECT_EQ(pictureFormatFor(std::string("FRAME") + row.extension, file.bytes), row.format);
    EXPECT_EQ(pictureFormatFor("FRAME", file.bytes), row.format) << "told by its first bytes";
    const PictureRead read = readPicture(file.bytes, row.format, GifScreen(screen.data(), screen.size()));
    ASSERT_EQ(read.result, PictureResult::decoded);
    EXPECT_EQ(read.width, frame.width);
    EXPECT_EQ(read.height, frame.height);
    EXPECT_EQ(read.image.image.indices, frame.indices);
    EXPECT_EQ(read.image.image.palette, frame.palette);
  }
}

TEST(PictureFormats, AFrameWithoutPixelsIsABmpOfHeadersOnly) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}}) {
    Image empty;
    empty.width = width;
    empty.height = height;
    for (const PictureFormatRow& row : pictureFormats()) {
      SCOPED_TRACE(row.name);
      const EncodedPicture file = encodePicture(row.format, empty);
      if (row.format == PictureFormat::bmp) {
        EXPECT_EQ(file.result, EncodeResult::written);
        EXPECT_EQ(file.bytes.size(), 1078u);
      } else {
        EXPECT_EQ(file.result, EncodeResult::noPixels);
        EXPECT_TRUE(file.bytes.empty());
      }
    }
  }
}

TEST(PictureFormats, NamesExtensionsAndTheFilesAnImportLooksFor) {
  std::set<std::string> names, extensions;
  for (const PictureFormatRow& row : pictureFormats()) {
    names.insert(row.name);
    extensions.insert(row.extension);
    EXPECT_EQ(formatNamed(row.name), &row);
    EXPECT_EQ(&formatRow(row.format), &row);
    EXPECT_STREQ(pictureExtension(row.format), row.extension);
  }
  EXPECT_EQ(names, (std::set<std::string>{"bmp", "gif", "png"}));
  EXPECT_EQ(extensions, (std::set<std::string>{".BMP", ".GIF", ".PNG"}));
  EXPECT_EQ(formatNamed("GIF"), nullptr);
  EXPECT_EQ(formatNamed("jpg"), nullptr);
  // Extensions in any case; a name and first bytes that tell nothing are a GIF.
  EXPECT_EQ(pictureFormatFor("edits/zimwlk01.png", std::vector<std::uint8_t>{'G', 'I', 'F'}), PictureFormat::png);
  EXPECT_EQ(pictureFormatFor("noise", std::vector<std::uint8_t>{1, 2, 3}), PictureFormat::gif);
  EXPECT_EQ(pictureFormatFor("noise", std::vector<std::uint8_t>{}), PictureFormat::gif);

  // The frame's GIF, else its PNG; a BMP is taken only when named.
  struct Case {
    std::set<std::string> there;
    std::string taken;
  };
  for (const Case& c : std::vector<Case>{{{}, "D/ZIM.GIF"},
                                         {{"D/ZIM.GIF", "D/ZIM.PNG"}, "D/ZIM.GIF"},
                                         {{"D/ZIM.PNG"}, "D/ZIM.PNG"},
                                         {{"D/ZIM.BMP"}, "D/ZIM.GIF"}}) {
    EXPECT_EQ(soughtPicture("D/ZIM", [&](const std::string& path) { return c.there.count(path) > 0; }), c.taken);
  }
}

}  // namespace
}  // namespace amble
