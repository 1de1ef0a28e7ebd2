// The command line, run as the real binary without a terminal: what it lists,
// what it writes (compared with the screen's own commands and read back by
// outside tools), and that every refusal changes nothing.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "app/cli_frames.h"
#include "app/cli_verbs.h"
#include "app/shell.h"
#include "convert/png_codec.h"
#include "host/posix_files.h"
#include "testkit/test_files.h"
#include "tests/support/cli_run.h"
#include "tests/support/frame_gif.h"
#include "tests/support/outside_tools.h"
#include "tests/support/pty.h"
#include "testkit/test_files.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tests/view_fixtures.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

// Hands one argument to the helper script and gives back what it printed, less its trailing
// newlines, so that callers can compare it with a literal. A failing script gives a sentence in
// place of a result: it matches no expected text, so the caller's own comparison fails and shows
// it.
std::string checkWithPython(const std::string& kind, const std::string& arg) {
  // Starts as a failure, so a run that does not set it is not mistaken for success.
  int status = -1;
  std::string out = runCommand({"/usr/bin/python3", AMBLE_SOURCE_DIR "/tests/tools/cli_check.py", kind, arg}, &status);
  if (status != 0) return "cli_check.py " + kind + " failed";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Two lowercase digits a byte, high half first: 0x90 gives "90". A frame name with control bytes
// or broken UTF-8 can then travel as a plain ASCII command argument.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned char because a signed 0x90 would be negative, and its shifted
  // value would index before the start of the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Gives back the full path, ready to hand to another process.
std::string writeTemp(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir / name;
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Splits at newlines without counting an empty line after the last one: "a\nb\n" gives two lines,
// "a\n\nb" three and an empty text none. The tests rely on this when they take the size as the
// number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // On a last line without a newline, end is npos and the length is huge; substr cuts it to what
    // is left of the text.
    lines.push_back(text.substr(start, end - start));
    // Must come before the step below: npos + 1 wraps to 0, and the loop would start over from the
    // beginning.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// 40 frames, more than the screen lists: frames 5 and 38 share a name, frame
// 3 is of odd width, and frame 7's name holds bytes that are not UTF-8, a
// control byte, a valid UTF-8 letter, a quote and a backslash.
const std::string kOddName = std::string("N\x90\x01\xc3\xa9\"\\Q.PIX");

// The loop counts from 1, as the command line does, so frame n is at index n - 1 of the result.
// The number also goes in as the pattern's last argument, and the sizes vary with it, so that a
// frame taken for another shows up in the comparisons.
std::vector<Frame> manyFrames() {
  std::vector<Frame> frames;
  for (int i = 1; i <= 40; ++i) {
    // The padding keeps every name at eight characters before the extension, which lets the tests
    // get the exported file's stem with substr(0, 8).
    std::string name = "BIGFRM" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".PIX";
    if (i == 5 || i == 38) name = "TWINNAME.PIX";
    if (i == 7) name = kOddName;
    // The first frame's size is stored halved: it must be even.
    const int width = i == 3 ? 37 : 20 + 2 * (i % 5);
    // Frame 1 is given height 32 because the general rule would make it 30 + 1 % 7 = 31, which is
    // odd. Frame 40 comes out as 20 + 2 * 0 = 20 wide and 30 + 5 = 35 high, the numbers the
    // listing test spells out.
    frames.push_back(patternFrame(name, width, i == 1 ? 32 : 30 + i % 7, i));
  }
  return frames;
}

// Two entries are made special, one with a missing file and one with 40 frames, so that the
// listing has to show a missing file without failing and count past what the screen lists.
TEST(CommandLine, ListsTheCatalogueAsTextAndJson) {
  CliGame game;
  fs::remove(game.pix("MOO.PIX"));
  // Entry 1 holds more frames than the screen lists.
  ASSERT_TRUE(fixtures::writeFile(game.pix("ZIM.PIX"), fixtures::pixFileAsIs(manyFrames())));

  const CliRun text = game.run({"list"});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = linesOf(text.out);
  // One line an entry and no heading, so lines[e - 1] is entry e.
  ASSERT_EQ(lines.size(), 31u) << text.out;
  EXPECT_EQ(lines[0], " 1  Old Granny                   ZIM.PIX     40 frames");
  EXPECT_EQ(lines[1], " 2  Cow                          MOO.PIX     missing");
  // The first 45 characters are the number and its gap (4), the name column (29) and the file
  // column (12). The comparison stops there, before the frame count, which this line leaves to the
  // JSON check below.
  EXPECT_EQ(lines[26].substr(0, 45), "27  Duplicate of Some Girl/Guy?  BITCH.PIX   ");

  const CliRun json = game.run({"list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // The names and file names come from the program's own catalogue, loaded into a rig in memory,
  // so the test need not repeat 31 entries. The literal lines above guard against a catalogue that
  // is wrong in both places.
  MemoryRig rig;
  loadCatalogue(rig.program);
  const Program& names = rig.program;
  // The expected text has its keys in alphabetical order and ", " and ": " as separators. It is
  // compared with what cli_check.py prints for the file, so a change of key order here must agree
  // with that script.
  std::string want = "[";
  for (int e = 1; e <= kPeds; ++e) {
    const CatalogueEntry& entry = names.catalogue.entry[e];
    // Entry 1 was replaced by the 40 frames and entry 2 was removed, so it counts 0; the others
    // still hold the demo frames for their file name.
    const std::size_t count = e == 1 ? 40 : e == 2 ? 0 : fixtures::demoFrames(entry.pixFile).size();
    // Names go in without escaping, which holds as long as no catalogue name contains a quote or a
    // backslash.
    want += std::string(e > 1 ? ", " : "") + "{\"entry\": " + std::to_string(e) + ", \"exists\": " +
            (e == 2 ? "false" : "true") + ", \"file\": \"" + entry.pixFile + "\", \"frames\": " +
            std::to_string(count) + ", \"name\": \"" + entry.displayName + "\"}";
  }
  want += "]";
  TempDir scratch;
  EXPECT_EQ(checkWithPython("json", writeTemp(scratch, "list.json", json.out)), want);
}

// The same file is listed as JSON and as text. The JSON is checked for all 40 frames, the text for
// its heading, its line count and the frames most likely to go wrong: the odd width, the last one
// and the strange name.
TEST(CommandLine, ListsEveryFrameOfAnyPixFile) {
  TempDir dir;  // no game here: a file given by its path needs none
  const std::vector<Frame> frames = manyFrames();
  ASSERT_TRUE(fixtures::writeFile(dir / "mods/big.pix", fixtures::pixFileAsIs(frames)));

  const CliRun json = runCli(dir.path(), {"frames", "mods/big.pix", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  std::string want = "{\"file\": \"mods/big.pix\", \"frames\": [";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    // The point x, y is half the size, rounded down: frame 3 is 37 x 33 and gives 18 and 16. The
    // name goes to the script as hex and comes back in its JSON form, so the escaping of frame 7's
    // name is not written out by hand here.
    want += std::string(i > 0 ? ", " : "") + "{\"height\": " + std::to_string(f.height) +
            ", \"name\": " + checkWithPython("name", hex(f.name)) + ", \"number\": " + std::to_string(i + 1) +
            ", \"width\": " + std::to_string(f.width) + ", \"x\": " + std::to_string(f.width / 2) +
            ", \"y\": " + std::to_string(f.height / 2) + "}";
  }
  want += "]}";
  EXPECT_EQ(checkWithPython("json", writeTemp(dir, "frames.json", json.out)), want);

  const CliRun text = runCli(dir.path(), {"frames", "mods/big.pix"});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = linesOf(text.out);
  // A heading and 40 frames, so here lines[n] is frame n.
  ASSERT_EQ(lines.size(), 41u) << text.out;
  EXPECT_EQ(lines[0], "   #  NAME          WIDTH  HEIGHT      X      Y");
  EXPECT_EQ(lines[3], "   3  BIGFRM03.PIX     37      33     18     16");
  EXPECT_EQ(lines[40], "  40  BIGFRM40.PIX     20      35     10     17");
  // The control byte is shown as its glyph, never sent to a terminal.
  EXPECT_EQ(lines[7], "   7  N\u00c9\u263a\u00e9\"\\Q.PIX      24      30     12     15");
}

// The screen's Ctrl-E on every entry, in-process on the real disk: the keys
// the user would press, through the main loop.
void exportEverythingOnTheScreen(const std::string& dir) {
  InDirectory here(dir);
  MemoryRig rig;
  for (int e = 1; e <= kPeds; ++e) {
    rig.frontend.press(std::string(1, key::ctrlE));
    rig.frontend.pressExtended(key::down);
  }
  PosixFileSystem files;
  rig.routeFilesTo(files);
  // Running out of keys is the normal end of such a run, since no key to quit is queued. Only that
  // exception is swallowed; another one would still fail the test.
  try {
    runProgram(rig.program);
  } catch (const KeysExhausted&) {
  }
}

// Reads the files of one folder, not of those below it, into a map by file name. The extension
// includes its dot and is compared with its case, so ".BMP" does not find "a.bmp".
std::map<std::string, Bytes> filesWithExtension(const std::string& dir, const std::string& extension) {
  std::map<std::string, Bytes> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) out[entry.path().filename().string()] = fixtures::readFile(entry.path());
  }
  return out;
}

// The screen's export and the command line's run on the same game, one into the game's root and
// the other into cli, and the two sets of files are compared byte for byte.
TEST(CommandLine, ExportWritesTheScreensBytesForEveryFrameOfEveryEntry) {
  CliGame game;
  // The last entry with frames of odd widths and a taller frame.
  std::vector<Frame> odd = fixtures::demoFrames("PRS.PIX");
  // The frames keep their names, so the exported file names stay the same while the sizes change.
  // Widths 37 and 41 are not multiples of four, so their BMP rows need padding.
  odd[1] = patternFrame(odd[1].name, 37, 50, 2);
  odd[2] = patternFrame(odd[2].name, 41, 120, 3);
  ASSERT_TRUE(fixtures::writeFile(game.pix("PRS.PIX"), fixtures::pixFile(odd)));
  exportEverythingOnTheScreen(game.dir.path());
  // Taken before the command line runs, and from the root folder alone, so nothing of the second
  // export can get into it.
  const std::map<std::string, Bytes> screen = filesWithExtension(game.dir.path(), ".BMP");

  fs::create_directory(game.dir / "cli");
  std::size_t listed = 0;
  for (int e = 1; e <= kPeds; ++e) {
    const CliRun run = game.run({"export", std::to_string(e), "--out", "cli"});
    EXPECT_EQ(run.status, 0) << e << ": " << run.err;
    // No output on standard error also means that no two frames of one entry share a name, since
    // that would be reported.
    EXPECT_EQ(run.err, "");
    listed += linesOf(run.out).size();
  }
  const std::map<std::string, Bytes> cli = filesWithExtension(game.dir / "cli", ".BMP");
  // One line is printed for each file written. If two entries wrote to the same name, the lines
  // would outnumber the files in the folder and this would fail.
  EXPECT_EQ(listed, cli.size());
  // With equal sizes, finding every screen file among the others is enough to show that the two
  // sets of names are the same.
  ASSERT_EQ(cli.size(), screen.size());
  for (const auto& [name, bytes] : screen) {
    // Stops the test before at(), which would throw for a missing name.
    ASSERT_TRUE(cli.count(name)) << name;
    EXPECT_EQ(cli.at(name), bytes) << name;
  }
}

// Runs in a folder without PED_INFO.CFG, so the palette is found through --game. That folder holds
// just a palette file, which is enough to export a PIX file given by its path.
TEST(CommandLine, ExportTakesFramesByNumberOrName) {
  TempDir dir;
  const std::vector<Frame> frames = manyFrames();
  ASSERT_TRUE(fixtures::writeFile(dir / "big.pix", fixtures::pixFileAsIs(frames)));
  ASSERT_TRUE(fixtures::writeFile(dir / "GAME/DATA/REG/PALETTES/DRRENDER.PAL",
                                  fixtures::paletteFile(fixtures::demoPalette())));
  fs::create_directory(dir / "out");
  // Frame 38 by its number (its name is frame 5's); names in any case, with
  // or without the extension; options before, between and after.
  const CliRun run = runCli(dir.path(), {"export", "--out=out", "big.pix", "38", "bigfrm40", "--game", "GAME",
                                         "BigFrm39.pix"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out/TWINNAME.BMP\nout/BIGFRM40.BMP\nout/BIGFRM39.BMP\n");
  for (const int n : {38, 39, 40}) {
    // Frame 38 is 26 pixels wide and frame 5, which has the same name, is 20, so the width alone
    // would show that the wrong twin was written.
    const Frame& f = frames[static_cast<std::size_t>(n - 1)];
    const PillowView p = readWithPillow(dir / ("out/" + f.name.substr(0, 8) + ".BMP"));
    ASSERT_EQ(p.error, "") << n;
    EXPECT_EQ(p.width, f.width);
    EXPECT_EQ(p.pixels, f.pixels) << n;
  }

  // Every frame: the one whose name cannot name a file is refused and
  // counted, the others written; the shared name is reported.
  fs::remove_all(dir / "out");
  // The folder has to exist before the run: --out does not create it.
  fs::create_directory(dir / "out");
  const CliRun all = runCli(dir.path(), {"export", "big.pix", "--out", "out", "--game", "GAME"});
  EXPECT_EQ(all.status, 1);
  // All frames but number 7. TWINNAME.BMP is printed twice, for frames 5 and 38, so these 39 lines
  // stand for 38 files on disk.
  EXPECT_EQ(linesOf(all.out).size(), 39u);
  const std::vector<std::string> errors = all.errLines();
  ASSERT_EQ(errors.size(), 3u) << all.err;
  EXPECT_EQ(errors[0], "amblecraft: big.pix frame 7 (N\u00c9\u263a\u00e9\"\\Q.PIX): the name cannot be used as a "
                       "file name; not exported");
  EXPECT_EQ(errors[1], "amblecraft: out/TWINNAME.BMP: written again by frame 38, replacing frame 5 (they share a "
                       "name)");
  EXPECT_EQ(errors[2], "amblecraft: 1 of 40 frames not exported");
}

// A GIF as giflib reads it: the logical screen, the global colour table and
// the pixels of its one image.
struct GiflibView {
  std::string error;
  int width = 0, height = 0, images = 0;
  std::vector<int> palette;  // red, green, blue of each entry
  Bytes pixels;
};

// Reads the whole file and copies what the tests need out of giflib's structures. A failure is
// told in error, with the other fields left empty, so callers check error first.
GiflibView readWithGiflib(const std::string& path) {
  GiflibView v;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  // Nothing was opened here, so there is nothing to close.
  if (!gif) {
    v.error = "DGifOpenFileName failed";
    return v;
  }
  if (DGifSlurp(gif) == GIF_ERROR) {
    // The file was opened even though its contents could not be read, so it must still be closed,
    // or its handle and memory would leak.
    DGifCloseFile(gif, &error);
    v.error = "DGifSlurp failed";
    return v;
  }
  v.width = gif->SWidth;
  v.height = gif->SHeight;
  v.images = gif->ImageCount;
  // A GIF may lack a global colour table, and then this pointer is null; the palette stays empty
  // and the comparison with the expected colours fails without a crash.
  if (gif->SColorMap) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      v.palette.insert(v.palette.end(), {c.Red, c.Green, c.Blue});
    }
  }
  if (v.images > 0) {
    const SavedImage& image = gif->SavedImages[0];
    // One byte a pixel, in the image's own size and not the logical screen's. The bytes are copied
    // because closing the file, just below, frees the saved images.
    v.pixels.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return v;
}

// The demo palette flattened to red, green, blue, red and so on, the form in which both GIF
// readers give theirs.
std::vector<int> demoPaletteNumbers() {
  std::vector<int> out;
  for (const fixtures::Colour& c : fixtures::demoPalette()) out.insert(out.end(), {c[0], c[1], c[2]});
  return out;
}

// Pixels that fill the string table several times over.
Frame noiseFrame(const std::string& name, int width, int height) {
  Frame f{name, width, height, {}};
  std::uint32_t x = 12345;
  for (int i = 0; i < width * height; ++i) {
    // The arithmetic is unsigned and 32 bits wide, so overflow wraps by definition and gives the
    // same sequence everywhere.
    x = x * 1103515245u + 12345u;
    // Takes the top eight bits, since the low bits of such a generator repeat after a short period
    // and would make poor noise.
    f.pixels.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return f;
}

// Two independent readers, giflib and Pillow, must agree with the source frame on pixels and
// palette. Importing the same files then closes the circle on the program's own reader.
TEST(CommandLine, GifExportHoldsTheFrameAndImportsBackToTheSameBytes) {
  CliGame game;
  // A full-screen frame of noise, an odd width and a plain demo frame.
  std::vector<Frame> frames = {noiseFrame("NOISEFRM.PIX", 320, 200), patternFrame("ODDWIDTH.PIX", 37, 50, 4),
                               fixtures::demoFrames("ZIM.PIX").at(0)};
  ASSERT_TRUE(fixtures::writeFile(game.pix("ZIM.PIX"), fixtures::pixFile(frames)));
  // Kept from before the export, as the measure for both the imported file and its backup.
  const Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  fs::create_directory(game.dir / "gifs");
  // The operand zim finds the entry by its file name, in any case and without the extension.
  const CliRun run = game.run({"export", "zim", "--format", "gif", "--out", "gifs"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "gifs/NOISEFRM.GIF\ngifs/ODDWIDTH.GIF\ngifs/ZIMWLK01.GIF\n");
  for (const Frame& f : frames) {
    const std::string path = game.dir / ("gifs/" + f.name.substr(0, 8) + ".GIF");
    const GiflibView g = readWithGiflib(path);
    ASSERT_EQ(g.error, "") << f.name;
    EXPECT_EQ(g.width, f.width);
    EXPECT_EQ(g.height, f.height);
    EXPECT_EQ(g.images, 1);
    EXPECT_EQ(g.palette, demoPaletteNumbers()) << f.name;
    EXPECT_EQ(g.pixels, f.pixels) << f.name;
    const PillowView p = readWithPillow(path);
    ASSERT_EQ(p.error, "") << f.name;
    EXPECT_EQ(p.width, f.width);
    EXPECT_EQ(p.palette, demoPaletteNumbers()) << f.name;
    EXPECT_EQ(p.pixels, f.pixels) << f.name;
  }
  const CliRun back = game.run({"import", "zim", "--from", "gifs"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
  // The backup is made even though no pixel changed, and it holds the file from before the import.
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.BAK")), before);
}

// Frames of odd widths (1, 3, 23, 255) through every export, on the screen
// and on the command line: Pillow reads each file as the frame's own
// pixels, and importing the unedited files leaves the PIX file as it was,
// byte for byte.
TEST(CommandLine, OddWidthFramesComeBackByteForByteThroughEveryExport) {
  // The same PIX file serves every round below. Each import must leave it as it was, so every
  // round starts from the same bytes.
  CliGame game;
  // The first frame's size is stored halved: it must be even.
  const std::vector<Frame> frames = {patternFrame("ODDWID00.PIX", 24, 40, 1), patternFrame("ODDWID01.PIX", 1, 6, 2),
                                     patternFrame("ODDWID03.PIX", 3, 5, 3), patternFrame("ODDWID23.PIX", 23, 4, 4),
                                     patternFrame("ODDWI255.PIX", 255, 3, 5)};
  ASSERT_TRUE(fixtures::writeFile(game.pix("ZIM.PIX"), fixtures::pixFile(frames)));
  const Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  // Checks a folder's pictures against the frames and returns their paths, relative to the game's
  // folder, ready to be given to importBack. EXPECT is used throughout because ASSERT returns
  // without a value, which a function returning a vector cannot do.
  const auto expectFramesIn = [&](const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const Frame& f : frames) {
      const std::string path = game.dir / (folder + "/" + f.name.substr(0, 8) + extension);
      const PillowView p = readWithPillow(path);
      EXPECT_EQ(p.error, "") << path;
      EXPECT_EQ(p.width, f.width) << path;
      EXPECT_EQ(p.pixels, f.pixels) << path;
      files.push_back(folder + "/" + f.name.substr(0, 8) + extension);
    }
    return files;
  };
  // Names each file on the command line, where the GIF test uses --from, so the route that matches
  // single files to frames by name is covered too.
  const auto importBack = [&](const std::vector<std::string>& files, const std::string& what) {
    std::vector<std::string> args = {"import", "zim"};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun run = game.run(args);
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before) << what;
  };

  for (const std::string format : {"bmp", "gif", "png"}) {
    fs::create_directory(game.dir / format);
    const CliRun run = game.run({"export", "zim", "--format", format, "--out", format});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string extension = "." + format;
    // The exported files have upper-case extensions, so the format "bmp" is looked for as ".BMP".
    // The cast is needed because toupper is undefined for a negative char.
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    importBack(expectFramesIn(format, extension), format + " from the command line");
  }

  // The screen's Ctrl-E writes BMPs (or PNGs when asked), the files its E
  // writes too; the PNGs go back with the screen's Ctrl-I.
  for (const bool png : {false, true}) {
    const std::string folder = png ? "screen-png" : "screen-bmp";
    fs::create_directory(game.dir / folder);
    // Each folder gets its own PED_INFO.CFG that points back at the one game. The screen then
    // writes its pictures into this folder while it reads and replaces the PIX file of the shared
    // game.
    ASSERT_TRUE(fixtures::writeFile(game.dir / (folder + "/PED_INFO.CFG"),
                                    fixtures::configFile(game.dir / "GAME/DATA\\PIXELMAP\\")));
    InDirectory here(game.dir / folder);
    struct stat old {};
    // The inode is noted before the screen runs, to be compared after the import.
    ASSERT_EQ(::stat(game.pix("ZIM.PIX").c_str(), &old), 0);
    MemoryRig rig;
    rig.program.preferences.exportPng = png;
    rig.frontend.press(std::string(1, key::ctrlE));
    // No cursor key comes between the two, so the import works on the entry that was just
    // exported.
    if (png) rig.frontend.press(std::string(1, key::ctrlI));
    PosixFileSystem files;
    rig.routeFilesTo(files);
    try {
      runProgram(rig.program);
    } catch (const KeysExhausted&) {
    }
    const std::vector<std::string> written = expectFramesIn(folder, png ? ".PNG" : ".BMP");
    if (png) {
      // The import wrote the file anew (it replaces the file whole).
      struct stat now {};
      ASSERT_EQ(::stat(game.pix("ZIM.PIX").c_str(), &now), 0);
      // The pictures are unedited, so equal bytes alone could also mean that Ctrl-I did nothing. A
      // changed inode shows that the import did run.
      EXPECT_NE(now.st_ino, old.st_ino);
      EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before) << "PNG from the screen, by the screen";
    } else {
      importBack(written, "BMP from the screen");
    }
  }
}

// The screen's I on frame 2 of the first entry, in-process on the real disk.
void importOnTheScreen(const std::string& dir) {
  InDirectory here(dir);
  MemoryRig rig;
  rig.frontend.pressExtended(key::right);
  rig.frontend.pressExtended(key::down);
  rig.frontend.type("I");
  PosixFileSystem files;
  rig.routeFilesTo(files);
  try {
    runProgram(rig.program);
  } catch (const KeysExhausted&) {
  }
}

// Two equal games get the same edit, one through the screen and one through the command line, and
// must end with the same PIX file and the same backup.
TEST(CommandLine, ImportWritesTheScreensBytes) {
  CliGame screen, cli;
  const Frame original = fixtures::demoFrames("ZIM.PIX").at(1);
  // Same name and size as frame 2, but a pattern from another number, so the import has something
  // to change.
  const Bytes gif = gifOf(patternFrame(original.name, original.width, original.height, 77));
  ASSERT_TRUE(fixtures::writeFile(screen.dir / "ZIMWLK02.GIF", gif));
  // The command line's copy lies in a subfolder and has a lower-case name: the match with frame
  // ZIMWLK02.PIX ignores both the folder and the case.
  ASSERT_TRUE(fixtures::writeFile(cli.dir / "edits/zimwlk02.gif", gif));
  const Bytes before = fixtures::readFile(cli.pix("ZIM.PIX"));
  importOnTheScreen(screen.dir.path());

  const CliRun run = cli.run({"import", "1", "edits/zimwlk02.gif"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "edits/zimwlk02.gif\n");
  // Without this, the comparison below would also pass if both imports had done nothing.
  EXPECT_NE(fixtures::readFile(cli.pix("ZIM.PIX")), before);
  EXPECT_EQ(fixtures::readFile(cli.pix("ZIM.PIX")), fixtures::readFile(screen.pix("ZIM.PIX")));
  EXPECT_EQ(fixtures::readFile(cli.pix("ZIM.BAK")), before);
  EXPECT_EQ(fixtures::readFile(screen.pix("ZIM.BAK")), before);

  // A restore brings the file from before back.
  const CliRun restored = cli.run({"restore", "1"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(fixtures::readFile(cli.pix("ZIM.PIX")), before);
}

// The picture's file name, edited, matches no frame, so the number alone decides where it goes.
TEST(CommandLine, ImportByNumberChangesOneOfTwoFramesOfAName) {
  TempDir dir;
  const std::vector<Frame> frames = manyFrames();
  ASSERT_TRUE(fixtures::writeFile(dir / "big.pix", fixtures::pixFileAsIs(frames)));
  // Index 37 is frame 38, the second one called TWINNAME.PIX.
  const Frame& twin = frames[37];
  const Frame edited = patternFrame(twin.name, twin.width, twin.height, 200);
  ASSERT_TRUE(fixtures::writeFile(dir / "edited.gif", gifOf(edited)));
  const CliRun run = runCli(dir.path(), {"import", "big.pix", "edited.gif", "--frame=38"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Bytes after = fixtures::readFile(dir / "big.pix");
  // The offsets of the frames' pixels in the file after the import. Their number is checked before
  // they are used as indices below.
  const std::vector<std::size_t> starts = pixelStarts(after);
  ASSERT_EQ(starts.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Every frame is compared, not just the edited one, so a change to frame 5, the other of that
    // name, or a write that runs over into a neighbour would be seen.
    const Frame& want = i == 37 ? edited : frames[i];
    const Bytes got(after.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                    after.begin() + static_cast<std::ptrdiff_t>(starts[i] + want.pixels.size()));
    EXPECT_EQ(got, want.pixels) << "frame " << i + 1;
  }
  // The backup's name is the PIX file's with .BAK for its extension, the rest kept in its own
  // case.
  EXPECT_EQ(fixtures::readFile(dir / "big.BAK"), fixtures::pixFileAsIs(frames));
}

// Of the five exported pictures one is taken away and one is spoiled, so the import meets all
// three outcomes: frames 1, 2 and 5 go in, 3 has no picture and 4 has a bad one.
TEST(CommandLine, ImportFromAFolderReportsWhatItLeft) {
  CliGame game;
  const Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  fs::create_directory(game.dir / "gifs");
  ASSERT_EQ(game.run({"export", "zim", "--format=gif", "--out=gifs", "-q"}).status, 0);
  fs::remove(game.dir / "gifs/ZIMWLK03.GIF");
  // Opening the stream empties the exported GIF first, so the junk is the whole file.
  std::ofstream(game.dir / "gifs/ZIMWLK04.GIF") << "not a picture";
  const CliRun run = game.run({"import", "zim", "--from", "gifs"});
  EXPECT_EQ(run.status, 1);
  // Frame 5 is still imported after the failure at frame 4: a bad picture does not stop the ones
  // that follow.
  EXPECT_EQ(run.out, "gifs/ZIMWLK01.GIF\ngifs/ZIMWLK02.GIF\ngifs/ZIMWLK05.GIF\n");
  const std::vector<std::string> errors = run.errLines();
  ASSERT_EQ(errors.size(), 3u) << run.err;
  EXPECT_EQ(errors[0], "amblecraft: gifs/ZIMWLK04.GIF: not a GIF file; ZIM.PIX frame 4 (ZIMWLK04.PIX) left unchanged");
  // The two counts have different bases. Five frames less the one without a file leave four
  // pictures that were tried, and one of those four failed.
  EXPECT_EQ(errors[1], "amblecraft: 1 of 5 frames of ZIM.PIX had no GIF or PNG file; left as they are");
  EXPECT_EQ(errors[2], "amblecraft: 1 of 4 frames not imported");
  // The pictures that went in were unedited exports, so the file comes out as it was even though
  // the status tells of a partial failure.
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
}

// A true-colour picture going into a PIX file given by its path is matched
// to the palette of the game that --game or PED_INFO.CFG names, whether it
// is one frame's picture or a sheet; with no game to be found both are
// refused.
TEST(CommandLine, TrueColourIntoAPixFileByItsPathTakesTheGamesPalette) {
  // The PIX file lies outside the game's picture folder, so its path alone does not lead to a
  // palette.
  CliGame game;
  fs::copy_file(game.pix("ZIM.PIX"), game.dir / "mine.pix");
  const Bytes before = fixtures::readFile(game.dir / "mine.pix");
  ASSERT_EQ(game.run({"export", "mine.pix", "1", "--format=png", "-q"}).status, 0);
  ASSERT_EQ(game.run({"export", "mine.pix", "--sheet", "-q"}).status, 0);
  // Saves both pictures again in place as plain RGB. The colours stay, but the palette indices
  // that a PIX file stores are gone, so the import has to find them again from the game's palette.
  ASSERT_EQ(outside::runPython(game.dir, "from PIL import Image\nimport sys\nfor f in sys.argv[1:]:\n"
                                         "    Image.open(f).convert('RGB').save(f)\nprint('ok')\n",
                               "'" + game.dir / "ZIMWLK01.PNG" + "' '" + game.dir / "mine.sheet.png" + "'"),
            "ok\n");
  // The empty option leaves the program to find the game through PED_INFO.CFG in the current
  // folder; the other names it outright. Both must give the same messages and the same file.
  for (const std::vector<std::string>& gameOption : {std::vector<std::string>{}, {"--game", "GAME"}}) {
    SCOPED_TRACE(gameOption.empty() ? "PED_INFO.CFG" : "--game");
    std::vector<std::string> frame = {"import", "mine.pix", "ZIMWLK01.PNG"};
    std::vector<std::string> sheet = {"import", "mine.pix", "--sheet", "mine.sheet.png"};
    frame.insert(frame.end(), gameOption.begin(), gameOption.end());
    sheet.insert(sheet.end(), gameOption.begin(), gameOption.end());
    const CliRun one = game.run(frame);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "amblecraft: ZIMWLK01.PNG: colours matched to the game palette\n");
    const CliRun all = game.run(sheet);
    EXPECT_EQ(all.status, 0) << all.err;
    // The matched colours lead back to the indices already in the file, so the sheet import sees
    // no difference and says so.
    EXPECT_EQ(all.out, "mine.sheet.png: no frame changed; mine.pix left as it is\n");
    EXPECT_EQ(fixtures::readFile(game.dir / "mine.pix"), before);
  }
  // With the configuration gone and no --game given, no palette can be found, and true colours
  // cannot be turned into indices.
  fs::remove(game.dir / "PED_INFO.CFG");
  const CliRun one = game.run({"import", "mine.pix", "ZIMWLK01.PNG"});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("true colour, and no game palette"), std::string::npos) << one.err;
  const CliRun all = game.run({"import", "mine.pix", "--sheet", "mine.sheet.png"});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.err.find("true colour, and no game palette"), std::string::npos) << all.err;
}

// The three files are read back to the same list of numbers, so a format that changed the order or
// the scale of the colours would show.
TEST(CommandLine, WritesTheGamePaletteInThreeFormats) {
  CliGame game;
  std::string want;
  for (const fixtures::Colour& c : fixtures::demoPalette()) {
    // All the components in one row, as in "r g b r g b"; the test for an empty string keeps a
    // space from the front.
    for (int v : c) want += (want.empty() ? "" : " ") + std::to_string(v);
  }
  for (const std::string format : {"gpl", "pal", "act"}) {
    const std::string file = "game." + format;
    const CliRun run = game.run({"palette", "--format", format, "--out", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file + "\n");
    EXPECT_EQ(checkWithPython(format, game.dir / file), want) << format;
  }
  // Standard output by default, GIMP's format.
  const CliRun out = game.run({"palette"});
  EXPECT_EQ(out.status, 0);
  // Standard output must carry the bytes of the .gpl file and nothing else, so it can be
  // redirected straight into a file.
  EXPECT_EQ(Bytes(out.out.begin(), out.out.end()), fixtures::readFile(game.dir / "game.gpl"));
}

TEST(CommandLine, RestorePutsTheBackupBack) {
  CliGame game;
  const Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  Bytes edited = before;
  // Flipping all the bits of the last byte is sure to make it differ, whatever it was.
  edited.back() ^= 0xFF;
  ASSERT_TRUE(fixtures::writeFile(game.pix("ZIM.BAK"), before));
  ASSERT_TRUE(fixtures::writeFile(game.pix("ZIM.PIX"), edited));
  // The second round shows that restoring does not use up the backup: it stays where it is and can
  // be restored again.
  for (int i = 0; i < 2; ++i) {
    const CliRun run = game.run({"restore", "zim"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.BAK")), before);
  }
  const CliRun quiet = game.run({"restore", "ZIM.PIX", "-q"});
  EXPECT_EQ(quiet.status, 0);
  // The two streams are joined so that one comparison shows both to be empty.
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// Each refusal: its exit status, one line on standard error naming the
// problem, nothing on standard output, and no file changed.
TEST(CommandLine, RefusalsChangeNothing) {
  // One row of the table: the command, what must come of it and how the game differs from the
  // usual one. The two switches default to false, so most rows leave them out.
  struct Case {
    std::vector<std::string> args;
    // The status depends on what the problem is with, not just on its kind: a PIX file that is
    // missing gives 1 (missing.pix), while a picture named on the command line that is missing
    // gives 2 (missing.gif).
    int status;
    std::string message;  // found in the one line, after "amblecraft: "
    bool noConfig = false;
    bool noMoo = false;  // the game lacks MOO.PIX
  };
  const std::vector<Case> cases = {
      {{"bogus"}, 2, "unknown verb bogus"},
      {{"--bogus", "list"}, 2, "unknown option --bogus"},
      {{"export", "zim", "--bogus"}, 2, "export: unknown option --bogus"},
      {{"export", "zim", "--format"}, 2, "export: --format needs a value"},
      {{"export", "zim", "--format=jpg"}, 2, "export: --format jpg: not one of bmp, gif, png"},
      {{"export", "zim", "--opaque"}, 2, "--opaque is for --format png"},
      {{"list", "--json=yes"}, 2, "list: --json takes no value"},
      {{"export", "zim", "--window"}, 2, "export: unknown option --window"},
      {{"frames"}, 2, "frames: missing arguments; usage: amblecraft frames PED"},
      {{"frames", "1", "2"}, 2, "frames: too many arguments"},
      {{"frames", "32"}, 2, "no catalogue entry 32 (entries are 1 to 31)"},
      {{"frames", "0"}, 2, "no catalogue entry 0"},
      {{"export", "granny"}, 2, "no catalogue entry granny"},
      {{"export", "zim", "6"}, 2, "ZIM.PIX: no frame 6 (the file holds 5 frames)"},
      {{"export", "zim", "1", "ZIMWLK99"}, 2, "ZIM.PIX: no frame named ZIMWLK99"},
      {{"export", "zim", "--out", "nowhere"}, 2, "--out nowhere: no such folder"},
      {{"export", "zim", "--out="}, 2, "--out \"\": no such folder"},
      {{"list", "--game", "nowhere"}, 2, "--game nowhere: no such folder"},
      {{"palette", "--out", "nowhere/game.gpl"}, 2, "--out nowhere/game.gpl: no such folder nowhere"},
      {{"palette", "--out=edits"}, 2, "--out edits: not a file name"},
      {{"list", "--game", "empty"}, 2, "no game found in empty/"},
      {{"list"}, 2, "no game: no PED_INFO.CFG in the current folder and no --game DIR", true},
      {{"export", "zim"}, 2, "no game: no PED_INFO.CFG", true},
      {{"frames", "missing.pix"}, 1, "missing.pix: no such file"},
      {{"export", "2"}, 1, "GAME/DATA/PIXELMAP/MOO.PIX: no such file", false, true},
      {{"frames", "edits/"}, 1, "edits/: not a regular file"},
      {{"restore", "zim"}, 1, "GAME/DATA/PIXELMAP/ZIM.BAK: no backup to restore ZIM.PIX from; nothing changed"},
      {{"help", "bogus"}, 2, "help: unknown verb bogus"},
      {{"import", "zim", "missing.gif"}, 2, "missing.gif: no such file"},
      {{"import", "zim", "edits/OTHER.GIF"}, 2, "edits/OTHER.GIF: ZIM.PIX has no frame named OTHER"},
      {{"import", "zim", "edits/OTHER.GIF", "--frame", "9"}, 2, "ZIM.PIX: no frame 9 (the file holds 5 frames)"},
      {{"import", "zim", "edits/OTHER.GIF", "edits/ZIMWLK02.GIF", "--frame", "2"}, 2, "--frame N takes exactly one"},
      {{"import", "zim", "edits/ZIMWLK02.GIF", "--from", "edits"}, 2, "--from DIR imports every frame"},
      {{"import", "zim", "--from", "nowhere"}, 2, "--from nowhere: no such folder"},
      {{"import", "zim", "--from", "empty"}, 1, "no GIF or PNG file for any frame of ZIM.PIX in empty; nothing imported"},
      {{"export"}, 2, "export: missing arguments; usage: amblecraft export PED [FRAME...]"},
      {{"import"}, 2, "import: missing arguments; usage: amblecraft import PED [FILE...]"},
      {{"export", "--all", "zim"}, 2, "--all exports every frame of the game; give no PED or FRAME"},
      {{"export", "--all", "--animation"}, 2, "--all writes one file a frame"},
      {{"import", "--all"}, 2, "--all needs --from DIR"},
      {{"import", "--all", "zim", "--from", "edits"}, 2, "--all takes the pictures of --from DIR; give no PED"},
      {{"import", "--all", "--from", "edits", "--frame", "1"}, 2, "--frame, --sheet, --resize and --origin go with"},
      {{"import", "--all", "--from", "nowhere"}, 2, "--from nowhere: no such folder"},
      {{"import", "--all", "--from", "empty"}, 1, "no picture in empty is named after a frame of the game"},
      {{"import", "zim", "edits/OTHER.GIF", "--frame", "1"}, 1,
       "edits/OTHER.GIF: 10 x 10, but ZIM.PIX frame 1 (ZIMWLK01.PIX) is 24 x 48; left unchanged"},
      {{"import", "zim", "edits/ZIMWLK03.GIF"}, 1, "edits/ZIMWLK03.GIF: not a GIF file"},
      {{"import", "zim", "edits/ZIMWLK04.PNG"}, 1,
       "edits/ZIMWLK04.PNG: damaged (cut short); ZIM.PIX frame 4 (ZIMWLK04.PIX) left unchanged"},
      {{"import", "zim", "edits/ZIMWLK05.png"}, 1, "edits/ZIMWLK05.png: not a PNG file"},
      {{"import", "mods/noext"}, 2, "mods/noext: needs a name ending in an extension"},
      {{"restore", "mods/noext"}, 2, "mods/noext: needs a name ending in an extension"},
      // Not a PIX file, by its first 16 bytes: a GIF in the PED's place (the
      // arguments swapped, with a picture the size of the frame a walk of the
      // GIF finds), or a PIX file's header cut short.
      {{"frames", "edits/X.GIF"}, 1, "edits/X.GIF: not a PIX file"},
      {{"import", "edits/X.GIF", "edits/FIT.GIF", "--frame", "1"}, 1, "edits/X.GIF: not a PIX file"},
      {{"export", "edits/X.GIF", "--format", "png"}, 1, "edits/X.GIF: not a PIX file"},
      {{"frames", "edits/short.pix"}, 1, "edits/short.pix: not a PIX file"},
      // A file whose reads fail (EIO): no frame of it is known.
      {{"frames", "/proc/self/mem"}, 1, "/proc/self/mem: cannot be read"},
      {{"export", "/proc/self/mem", "--format", "gif"}, 1, "/proc/self/mem: cannot be read"},
  };
  // Each row gets a game of its own with the same extra files, so one row cannot affect the next.
  for (const Case& c : cases) {
    CliGame game;
    fs::create_directory(game.dir / "empty");
    ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/OTHER.GIF", gifOf(patternFrame("OTHER", 10, 10, 1))));
    ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/ZIMWLK02.GIF", gifOf(fixtures::demoFrames("ZIM.PIX")[1])));
    std::ofstream(game.dir / "edits/ZIMWLK03.GIF") << "not a picture";
    {
      // A PNG of the frame, cut short in its image data.
      const Frame f = fixtures::demoFrames("ZIM.PIX")[3];
      Image image;
      image.width = f.width;
      image.height = f.height;
      image.indices = f.pixels;
      Bytes png = encodeIndexedPng(image, false).bytes;
      // A PNG ends with a closing chunk of 12 bytes, so taking off 30 removes that, the 4-byte
      // checksum before it and the last bytes of the image data.
      png.resize(png.size() - 30);
      ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/ZIMWLK04.PNG", png));
    }
    std::ofstream(game.dir / "edits/ZIMWLK05.png") << "not a picture";
    {
      // Bytes 33 and 35 give half the first frame's size as a walk reads it.
      const Bytes gif = gifOf(patternFrame("X", 24, 22, 5));
      ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/X.GIF", gif));
      // A zero here would make a picture without width or height below, and the row that uses it
      // would be refused for the wrong reason.
      ASSERT_TRUE(gif[32] != 0 && gif[34] != 0);
      // FIT.GIF gets the very size that X.GIF would seem to give its first frame, twice the two
      // bytes. A check of sizes would therefore let it in, and the refusal has to come from seeing
      // that X.GIF is not a PIX file.
      ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/FIT.GIF", gifOf(patternFrame("FIT", 2 * gif[32], 2 * gif[34], 6))));
      const Bytes pix = fixtures::readFile(game.pix("ZIM.PIX"));
      // One byte less than the 16 the check looks at.
      ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/short.pix", Bytes(pix.begin(), pix.begin() + 15)));
    }
    if (c.noConfig) fs::remove(game.dir / "PED_INFO.CFG");
    if (c.noMoo) fs::remove(game.pix("MOO.PIX"));
    // Taken after the row's own removals, so the comparison at the end covers just what the
    // command did.
    const auto before = treeHashes(game.dir.path());
    const CliRun run = game.run(c.args);
    std::string where;
    for (const std::string& a : c.args) where += a + " ";
    EXPECT_EQ(run.status, c.status) << where << run.err;
    EXPECT_EQ(run.out, "") << where;
    const std::vector<std::string> lines = run.errLines();
    // Stops here if there is no line, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << where << run.err;
    // rfind with position 0 looks at the very start and nowhere else, so this asks whether the
    // line begins with the program's name.
    EXPECT_EQ(lines[0].rfind("amblecraft: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_EQ(treeHashes(game.dir.path()), before) << where;
  }
}

// Separates what goes to the interactive program from what the command line answers itself. The
// old-style switches in the first list must reach the screen and not be refused as unknown options
// or verbs.
TEST(CommandLine, TheScreenStartsOnlyWithoutAVerb) {
  TempDir dir;
  // No terminal here: the interactive program says so.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-dir"}, {"-DIR", "-cd"}, {"-cdrom"}, {"X-DIRY"}}) {
    const CliRun run = runCli(dir.path(), args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("amblecraft: needs a terminal", 0), 0u) << run.err;
  }
  // The usage of the program and of every verb fits 80 columns.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"help", "list"}, {"help", "frames"}, {"help", "export"},
        {"help", "import"}, {"help", "restore"}, {"help", "palette"}, {"help", "play"}, {"help", "help"},
        {"export", "--help"}}) {
    const CliRun run = runCli(dir.path(), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: amblecraft", 0), 0u) << run.out;
    // Counts bytes, which is at least as strict as counting columns for text outside ASCII.
    for (const std::string& line : linesOf(run.out)) EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_NE(runCli(dir.path(), {"--help"}).out.find("[--window [--aspect vga|square]]"), std::string::npos)
      << "the usage names the window's switches";
  const CliRun version = runCli(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("amblecraft ", 0), 0u);
  // "--" ends the options: a file whose name starts with a dash.
  ASSERT_TRUE(fixtures::writeFile(dir / "-odd.pix", fixtures::pixFile(fixtures::demoFrames("ZIM.PIX"))));
  const CliRun dashed = runCli(dir.path(), {"frames", "--", "-odd.pix"});
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  // The heading and the five demo frames.
  EXPECT_EQ(linesOf(dashed.out).size(), 6u);
  // Nor is a name the window's option once "--" has ended them.
  ASSERT_TRUE(fixtures::writeFile(dir / "--aspect=x.pix", fixtures::pixFile(fixtures::demoFrames("ZIM.PIX"))));
  const CliRun named = runCli(dir.path(), {"frames", "--", "--aspect=x.pix"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(linesOf(named.out).size(), 6u);
}

// The command line in-process, on the real disk, its output kept.
class StreamHost : public CliHost {
 public:
  FileSystem& files() override { return files_; }
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }
  // Neither stream counts as a terminal, so the export's progress counter stays out of the text
  // that the tests compare.
  bool outIsTerminal() override { return false; }
  bool errIsTerminal() override { return false; }
  bool isDirectory(std::string_view path) override { return fs::is_directory(std::string(path)); }

  PosixFileSystem files_;
  std::ostringstream out_, err_;
};

// The verb is registered with nothing but its own handler, yet it must get the common lookup of a
// PED, the --game option, the form of the error messages and a line in the help.
TEST(CommandLine, AVerbAddedByAFrontEndSharesTheRules) {
  CliGame game;
  InDirectory here(game.dir.path());
  CommandLine cli;
  // The handler returns an exit status, or throws CliStop with a status and a message. It writes
  // through the host, not to std::cout, which is how the test gets to see the output.
  cli.addVerb({"count", "PED", "how many frames a PIX file holds", {}, 1, 1, [](Invocation& call) {
                 const PedFile file = findPedFile(call, call.operands[0]);
                 // Reads one colour to show that a palette did arrive. Rgb8{} is black, so this
                 // works as long as the palette's second colour is something else.
                 if (findGamePalette(call)[1] == Rgb8{}) throw CliStop{kExitPartial, "no colours"};
                 call.host.out() << file.label << " " << readPixFrames(call.host.files(), file.path).frames.size()
                                 << "\n";
                 return kExitDone;
               }});
  StreamHost counted;
  EXPECT_EQ(cli.run({"count", "zim"}, counted), 0) << counted.err_.str();
  EXPECT_EQ(counted.out_.str(), "ZIM.PIX 5\n");
  StreamHost refused;
  // The verb lists no options of its own, so --game being understood, and refused in the usual
  // words, comes from the shared rules.
  EXPECT_EQ(cli.run({"count", "--game", "nowhere", "1"}, refused), 2);
  EXPECT_EQ(refused.err_.str(), "amblecraft: --game nowhere: no such folder\n");
  StreamHost help;
  EXPECT_EQ(cli.run({"--help"}, help), 0);
  EXPECT_NE(help.out_.str().find("\n  count PED               how many frames a PIX file holds\n"), std::string::npos)
      << help.out_.str();
}

// Every read of ZIM.PIX fails (EIO, a bad sector) from its n-th opening on:
// frames, list, an export (its frames and their pixels from one read) and
// the import open it once.
TEST(CommandLine, AReadThatFailsIsAFailureAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    // The number of the opening, from 1, at which the reads start to fail. Since these commands
    // open ZIM.PIX once, 1 is the value that reaches them.
    int fromOpen;
    std::string message;
  } cases[] = {
      {{"export", "zim", "1", "--out", "out", "--format", "gif"}, 1, "ZIM.PIX: cannot be read"},
      {{"export", "zim", "1", "--out", "out", "--format", "png"}, 1, "ZIM.PIX: cannot be read"},
      {{"export", "zim", "1", "--out", "out"}, 1, "ZIM.PIX: cannot be read"},
      {{"frames", "zim"}, 1, "ZIM.PIX: cannot be read"},
      {{"list"}, 1, "ZIM.PIX: cannot be read"},
      {{"import", "zim", "ZIMWLK01.GIF"}, 1, "ZIM.PIX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    CliGame game;
    fs::create_directory(game.dir / "out");
    // Files from an earlier export stand in the way of the new ones. An export that emptied or
    // removed its target before it had read the frame would change them, and the hashes below
    // would show it.
    for (const char* earlier : {"out/ZIMWLK01.GIF", "out/ZIMWLK01.PNG", "out/ZIMWLK01.BMP"}) {
      std::ofstream(game.dir / earlier) << "an earlier export";
    }
    // A sound picture of the right size, so the import's failure can come from ZIM.PIX alone.
    ASSERT_TRUE(fixtures::writeFile(game.dir / "ZIMWLK01.GIF", gifOf(patternFrame("ZIMWLK01", 24, 48, 3))));
    const auto before = treeHashes(game.dir.path());
    InDirectory here(game.dir.path());
    // Lends its real file system to the failing one; the commands themselves run on eio, declared
    // below.
    StreamHost host;
    FailingReadsFileSystem failing(host.files_, "ZIM.PIX", c.fromOpen);
    // An unnamed type cannot declare a constructor, so the file system is set through a pointer,
    // and that has to happen before the run: files() dereferences it.
    struct : StreamHost {
      FileSystem* routed = nullptr;
      FileSystem& files() override { return *routed; }
    } eio;
    eio.routed = &failing;
    EXPECT_EQ(CommandLine().run(c.args, eio), 1) << eio.err_.str();
    EXPECT_NE(eio.err_.str().find(c.message), std::string::npos) << eio.err_.str();
    if (c.args[0] == "frames") {
      EXPECT_EQ(eio.out_.str(), "");
    }
    // A listing goes on past the file it cannot read: the entry says so where its count would be,
    // and the status still tells of the failure.
    if (c.args[0] == "list") {
      EXPECT_NE(eio.out_.str().find("ZIM.PIX     cannot be read\n"), std::string::npos) << eio.out_.str();
    }
    EXPECT_EQ(treeHashes(game.dir.path()), before);
  }
}

// The real disk, but a picture whose name ends in `name` is junk from its
// second opening on: replaced between a check and its use, as by another
// program saving over it.
class JunkOnSecondOpen : public ForwardingFileSystem {
 public:
  JunkOnSecondOpen(FileSystem& inner, std::string name) : ForwardingFileSystem(inner), name_(std::move(name)) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override {
    std::unique_ptr<RawFile> file = inner_.open(path, access);
    // The order of the tests matters: the count goes up just for a successful opening of the named
    // file, so other files do not use up the first opening. The name is compared with its case.
    if (!file || !path.ends_with(name_) || ++opens_ < 2) return file;
    return std::make_unique<Junk>(std::move(file));
  }

 private:
  struct Junk : RawFile {
    explicit Junk(std::unique_ptr<RawFile> f) : inner(std::move(f)) {}
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* b, std::size_t n) override {
      const std::int64_t got = inner->readAt(offset, b, n);
      // The true bytes are read first and then overwritten, so lengths and errors stay those of
      // the real file. The value depends on the position in the file and not on how the reads are
      // cut up: offset 0 gives 0xA5 and offset 1 gives 0xA4, nothing like a GIF's opening "GIF". A
      // negative result skips the loop.
      for (std::int64_t i = 0; i < got; ++i) b[i] = static_cast<std::uint8_t>(0xA5 ^ (offset + static_cast<std::uint64_t>(i)));
      return got;
    }
    bool writeAt(std::uint64_t o, const std::uint8_t* b, std::size_t n) override { return inner->writeAt(o, b, n); }
    std::int64_t size() override { return inner->size(); }
    bool truncate(std::uint64_t n) override { return inner->truncate(n); }
    bool sync() override { return inner->sync(); }
    bool close() override { return inner->close(); }
    std::unique_ptr<RawFile> inner;
  };
  std::string name_;
  int opens_ = 0;
};

// The command succeeds here only if what it imports comes from the first opening, since a later
// one gives junk.
TEST(CommandLine, APictureReplacedAfterItsCheckGivesATrueMessage) {
  // Replaced by junk at any later opening: the picture as it was checked is
  // the one that goes in (it is read once), and the words say so.
  CliGame game;
  const Frame edited = patternFrame("ZIMWLK01.PIX", 24, 48, 9);
  ASSERT_TRUE(fixtures::writeFile(game.dir / "ZIMWLK01.GIF", gifOf(edited)));
  const Bytes original = fixtures::readFile(game.pix("ZIM.PIX"));
  InDirectory here(game.dir.path());
  struct : StreamHost {
    FileSystem* routed = nullptr;
    FileSystem& files() override { return *routed; }
  } host;
  JunkOnSecondOpen junk(host.files_, "ZIMWLK01.GIF");
  host.routed = &junk;
  EXPECT_EQ(CommandLine().run({"import", "zim", "ZIMWLK01.GIF"}, host), 0) << host.err_.str();
  EXPECT_EQ(host.out_.str(), "ZIMWLK01.GIF\n");
  EXPECT_EQ(host.err_.str(), "");
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.BAK")), original);
  // Reads through the real file system, past the junk, to see what has reached the disk.
  const PixFrames frames = readPixFrames(host.files_, game.pix("ZIM.PIX"));
  ASSERT_FALSE(frames.frames.empty());
  EXPECT_EQ(readFramePixels(host.files_, game.pix("ZIM.PIX"), frames.frames[0]), edited.pixels);
}

// The real disk, but the memory runs out as the new ZIM.PIX is written: the
// first write to it throws std::bad_alloc, as an allocation in the middle of
// the rewrite would.
class MemoryRunsOut : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    std::unique_ptr<NewFile> file = inner_.create(target, links);
    // The target is the name the file is to have in the end, so the backup and other files created
    // on the way are written normally and the failure falls on the rewrite itself.
    if (!file || !target.ends_with("ZIM.PIX")) return file;
    return std::make_unique<Throwing>(std::move(file));
  }

 private:
  struct Throwing : NewFile {
    explicit Throwing(std::unique_ptr<NewFile> f) : inner(std::move(f)) {}
    std::int64_t readAt(std::uint64_t o, std::uint8_t* b, std::size_t n) override { return inner->readAt(o, b, n); }
    // Throws before any byte gets through. As the exception passes up, the wrapper is destroyed
    // together with the file it owns, which has not been committed.
    bool writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override { throw std::bad_alloc(); }
    std::int64_t size() override { return inner->size(); }
    bool truncate(std::uint64_t n) override { return inner->truncate(n); }
    bool sync() override { return inner->sync(); }
    bool close() override { return inner->close(); }
    Commit commit(bool overwrite) override { return inner->commit(overwrite); }
    std::unique_ptr<NewFile> inner;
  };
};

TEST(CommandLine, OutOfMemoryIsAFailureThatLeavesNothingBehind) {
  // Caught at the command's edge: a message, status 1, the hold of ZIM.PIX
  // (its lock file) and the working file gone, ZIM.PIX as it was.
  CliGame game;
  ASSERT_TRUE(fixtures::writeFile(game.dir / "ZIMWLK01.GIF", gifOf(patternFrame("ZIMWLK01", 24, 48, 3))));
  const Bytes original = fixtures::readFile(game.pix("ZIM.PIX"));
  // Not const, because an entry for the backup may be added below.
  auto before = treeHashes(game.dir.path());
  InDirectory here(game.dir.path());
  struct : StreamHost {
    FileSystem* routed = nullptr;
    FileSystem& files() override { return *routed; }
  } host;
  MemoryRunsOut failing(host.files_);
  host.routed = &failing;
  EXPECT_EQ(CommandLine().run({"import", "zim", "ZIMWLK01.GIF"}, host), 1);
  EXPECT_EQ(host.err_.str(), "amblecraft: import: out of memory; stopped\n");
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), original);
  // The backup, made before the rewrite began, is the file as it was.
  if (fs::exists(game.pix("ZIM.BAK"))) {
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.BAK")), original);
    // The backup is a copy of ZIM.PIX, so the expected tree gets it with the same hash. Any
    // further file left behind, such as a lock or a half-written one, would still make the trees
    // differ.
    before.emplace("GAME/DATA/PIXELMAP/ZIM.BAK", before.at("GAME/DATA/PIXELMAP/ZIM.PIX"));
  }
  EXPECT_EQ(treeHashes(game.dir.path()), before);
}

// An import opens its picture and the PIX file once each, with --resize and
// --sheet too.
TEST(CommandLine, ImportOpensEachFileOnce) {
  CliGame game;
  const Frame original = fixtures::demoFrames("ZIM.PIX").at(1);
  ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/zimwlk02.gif",
                                  gifOf(patternFrame(original.name, original.width, original.height, 77))));
  InDirectory here(game.dir.path());
  class Counting : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<RawFile> open(std::string_view path, Access access) override {
      // The key is the name after the last separator of either kind, in upper case:
      // "edits/zimwlk02.gif" counts as ZIMWLK02.GIF. Without a separator, npos + 1 wraps to 0 and
      // the whole path is taken. Attempts that fail to open count too.
      ++opens[upperCase(path.substr(path.find_last_of("/\\") + 1))];
      return inner_.open(path, access);
    }
    std::map<std::string, int> opens;  // by file name
  };
  class CountingHost : public StreamHost {
   public:
    FileSystem& files() override { return counting_; }
    // Wraps the file system inherited from StreamHost, which is built before this member, so the
    // reference is valid when it is taken.
    Counting counting_{files_};
  } host;
  EXPECT_EQ(CommandLine().run({"import", "1", "edits/zimwlk02.gif"}, host), 0) << host.err_.str();
  EXPECT_EQ(host.counting_.opens["ZIMWLK02.GIF"], 1);
  EXPECT_EQ(host.counting_.opens["ZIM.PIX"], 1);
  // An export of every frame reads the PIX file once too (it was once a
  // frame and once more), and writes the frames' own pixels.
  host.counting_.opens.clear();
  EXPECT_EQ(CommandLine().run({"export", "1", "--format", "gif", "-q"}, host), 0) << host.err_.str();
  EXPECT_EQ(host.counting_.opens["ZIM.PIX"], 1);
  const std::vector<Frame> frames = fixtures::demoFrames("ZIM.PIX");
  // Frame 3, which the import above did not touch, so the demo frame's pixels are still the right
  // ones to expect.
  EXPECT_EQ(readWithGiflib(game.dir / "ZIMWLK03.GIF").pixels, frames.at(2).pixels);
  // A sheet read back, and a picture of another size: each file once.
  ASSERT_EQ(CommandLine().run({"export", "1", "--sheet", "-q"}, host), 0) << host.err_.str();
  host.counting_.opens.clear();
  EXPECT_EQ(CommandLine().run({"import", "1", "--sheet", "ZIM.sheet.png", "-q"}, host), 0) << host.err_.str();
  EXPECT_EQ(host.counting_.opens["ZIM.SHEET.PNG"], 1);
  EXPECT_EQ(host.counting_.opens["ZIM.SHEET.JSON"], 1);
  EXPECT_EQ(host.counting_.opens["ZIM.PIX"], 1);
  // Two pixels wider than the frame, so the picture goes in only with --resize, and the PIX file
  // has to be rewritten with a frame of another size.
  ASSERT_TRUE(fixtures::writeFile(game.dir / "edits/zimwlk02.gif",
                                  gifOf(patternFrame(original.name, original.width + 2, original.height, 78))));
  host.counting_.opens.clear();
  EXPECT_EQ(CommandLine().run({"import", "1", "edits/zimwlk02.gif", "--resize", "-q"}, host), 0) << host.err_.str();
  EXPECT_EQ(host.counting_.opens["ZIMWLK02.GIF"], 1);
  EXPECT_EQ(host.counting_.opens["ZIM.PIX"], 1);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested here, while Clang answers through __has_feature. That question
// stands in an #if of its own because a compiler without __has_feature could not parse it, even
// behind a defined() on the same line.
#define AMBLE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMBLE_ADDRESS_SANITIZER 1
#endif
#endif

TEST(CommandLine, OutOfMemoryOnTheRealProgram) {
#ifdef AMBLE_ADDRESS_SANITIZER
  // Skipping returns from the test at once, so nothing below runs in such a build.
  GTEST_SKIP() << "a build with AddressSanitizer cannot run under ulimit -v (its shadow memory takes terabytes of "
                  "address space) and aborts rather than throw when memory runs out; the in-process test "
                  "OutOfMemoryIsAFailureThatLeavesNothingBehind covers this build";
#endif
  // A 70 MB picture under a 100 MB limit of address space.
  CliGame game;
  Bytes big = gifOf(patternFrame("ZIMWLK01", 24, 48, 3));
  // The GIF at the front is a real one and the rest is filler: 70 << 20 is 73,400,320 bytes. The
  // limit of 100000 is in units of 1024 bytes, 102,400,000 in all, which has to hold the program
  // itself too.
  big.resize(70u << 20, 0x55);
  ASSERT_TRUE(fixtures::writeFile(game.dir / "ZIMWLK01.GIF", big));
  const auto before = treeHashes(game.dir.path());
  int status = -1;
  // The limit is set in the shell, so it binds the program and not the test. exec puts the program
  // in the shell's place, so the status is its own, and 2>&1 brings its message into the text
  // compared below.
  const std::string out = runCommand({"sh", "-c", "cd '" + game.dir.path() + "' && ulimit -v 100000 && exec " +
                                                    AMBLE_BINARY + " import zim ZIMWLK01.GIF 2>&1"},
                                     &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out, "amblecraft: import: out of memory; stopped\n");
  // Memory runs out over the picture, before ZIM.PIX is touched, so here there is not even a
  // backup to allow for.
  EXPECT_EQ(treeHashes(game.dir.path()), before);
  // The screen's I: the terminal given back as it was, the same words.
  PtySession pty(game.dir.path(), {"/bin/sh", "-c", std::string("ulimit -v 100000 && exec ") + AMBLE_BINARY},
                 {"TERM=xterm-256color", "LANG=C.UTF-8", "AMBLECRAFT_GRAPHICS=blocks", "AMBLECRAFT_COLORS=256"});
  // Waits until the screen is drawn, so that the key reaches a program that is ready to read it.
  ASSERT_TRUE(pty.waitFor("Pedestrian Name:")) << pty.output();
  pty.write("i");
  EXPECT_EQ(pty.waitForExit(), std::optional<int>(1));
  // Takes in what is still on its way from the terminal, since the message comes at the very end
  // of the run.
  pty.settle();
  EXPECT_NE(pty.output().find("amblecraft: out of memory; stopped"), std::string::npos) << pty.output();
  // These flags include echo and line input. A program that died without restoring them would
  // leave the user's shell not showing what is typed.
  EXPECT_EQ(pty.modes().c_lflag, pty.initialModes().c_lflag);
  EXPECT_EQ(treeHashes(game.dir.path()), before);
}

// On a terminal, export shows a counter on standard error and erases it at
// the end; --quiet shows nothing. `script` gives the run a terminal and
// records what reached it.
TEST(CommandLine, ProgressOnATerminalOnly) {
  CliGame game;
  fs::create_directory(game.dir / "out");
  // Runs one export under script and returns all that the terminal got. The program's standard
  // output goes to /dev/null, so just standard error is recorded, and -e passes the program's own
  // status on. Each call writes the same log anew.
  const auto terminalBytes = [&](const std::string& extra) {
    const std::string log = game.dir / "typescript";
    int status = -1;
    runCommand({"script", "-q", "-e", "-c",
                std::string("cd '") + game.dir.path() + "' && " AMBLE_BINARY " export 4 --out out " + extra +
                    " >/dev/null",
                log},
               &status);
    EXPECT_EQ(status, 0);
    const Bytes bytes = fixtures::readFile(log);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string shown = terminalBytes("");
  // The carriage return takes the cursor back to the first column, so each count is drawn over the
  // one before. Entry 4 has 26 frames.
  EXPECT_NE(shown.find("\ramblecraft: exporting 1/26"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\ramblecraft: exporting 26/26"), std::string::npos);
  const std::size_t last = shown.rfind("amblecraft: exporting");
  // The search starts from the last counter, so an erasure earlier in the run would not satisfy
  // it. The sequence returns to the first column and clears to the end of the line.
  EXPECT_NE(shown.find("\r\x1b[K", last), std::string::npos) << "the counter is erased at the end";
  // Looks for the program's name, with which its messages begin, so a stray warning would fail
  // this as well as a counter.
  EXPECT_EQ(terminalBytes("--quiet").find("amblecraft: "), std::string::npos);
}

}  // namespace
}  // namespace amble::testing
