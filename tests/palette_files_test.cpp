#include "convert/palette_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/outside_tools.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

using namespace outside;

// Reads palette files by the formats' own rules and prints the colours as
// 768 numbers. GIMP: "GIMP Palette" first, then optional "Name:" and
// "Columns:" lines, "#" comments, and one colour a line as three numbers
// 0-255 and an optional name. JASC-PAL: "JASC-PAL", "0100", the count, then
// that many "R G B" lines, lines ending CR LF. ACT: 768 bytes.
constexpr const char* kReaders = R"PY(
import re, sys
kind, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
colours = []
if kind == "gpl":
    lines = data.decode("ascii").split("\n")
    assert lines[0] == "GIMP Palette", lines[0]
    assert lines[-1] == "", "the last line ends with a newline"
    for line in lines[1:-1]:
        if line.startswith("#") or re.match(r"^(Name|Columns):", line):
            continue
        fields = line.split(None, 3)
        colours.append(tuple(int(v) for v in fields[:3]))
elif kind == "pal":
    text = data.decode("ascii")
    assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", "")
    lines = text.split("\r\n")[:-1]
    assert lines[0] == "JASC-PAL" and lines[1] == "0100", lines[:2]
    count = int(lines[2])
    assert len(lines) == 3 + count
    colours = [tuple(int(v) for v in line.split()) for line in lines[3:]]
else:
    assert len(data) == 768
    colours = [tuple(data[i:i + 3]) for i in range(0, 768, 3)]
assert all(len(c) == 3 and all(0 <= v <= 255 for v in c) for c in colours)
print(" ".join(str(v) for c in colours for v in c))
)PY";

TEST(PaletteFiles, OutsideReadersFindTheColoursInIndexOrder) {
  const std::array<Rgb8, 256> colours = distinctPalette();
  std::vector<int> expected;
  for (const Rgb8& c : colours) expected.insert(expected.end(), {c.r, c.g, c.b});
  TempDir dir;
  for (const char* format : {"gpl", "pal", "act"}) {
    SCOPED_TRACE(format);
    const auto kind = paletteFormatNamed(format);
    ASSERT_TRUE(kind);
    ASSERT_TRUE(fixtures::writeFile(dir / "palette", paletteFile(*kind, colours, "drrender")));
    EXPECT_EQ(numbers(runPython(dir, kReaders, std::string(format) + " '" + (dir / "palette") + "'")), expected);
  }
  const std::vector<std::uint8_t> gpl = paletteFile(PaletteFormat::gpl, colours, "drrender");
  const std::string head = "GIMP Palette\nName: drrender\nColumns: 16\n#\n  0 255   0\tIndex 0\n  7 254   1\tIndex 1\n";
  EXPECT_EQ(std::string(gpl.begin(), gpl.begin() + static_cast<std::ptrdiff_t>(head.size())), head);

  // The swatches: Pillow finds index 16 y + x at (x, y) and the colours as
  // the table, all opaque.
  ASSERT_TRUE(fixtures::writeFile(dir / "swatches.png", paletteFile(PaletteFormat::png, colours, "drrender")));
  const PillowImage png = readWithPillow(dir / "swatches.png");
  EXPECT_EQ(png.mode, "P");
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 16);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(png.indices.at(static_cast<std::size_t>(i)), i);
  EXPECT_EQ(png.palette, expected);
  EXPECT_EQ(png.alpha, std::vector<int>(256, 255));
}

TEST(PaletteFiles, OnlyTheFourFormatNames) {
  for (const char* name : {"GPL", "bmp", "", "gpl ", "pn"}) EXPECT_FALSE(paletteFormatNamed(name)) << name;
  EXPECT_EQ(paletteFormatNamed("png"), PaletteFormat::png);
}

}  // namespace
}  // namespace amble::testing
