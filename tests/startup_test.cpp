// Start-up with and without a configuration, the set-up dialogue, the
// configuration records, line input, and the exit screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/test_files.h"
#include "app/shell.h"
#include "host/posix_files.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using fixtures::Bytes;
using testing::MemoryRig;
using testing::trimmedRow;

// Both paths end in a backslash because file names are joined straight onto them. Start-up keeps
// that form too, so the tests compare its state with these strings exactly.
const std::string kGame = "C:\\GAMES\\CARMA\\";
const std::string kPixDir = kGame + "DATA\\PIXELMAP\\";
const std::string kQuestion = "Enter the path where Carmageddon can be found (eg: C:\\GAMES\\CARMA\\)";
const std::string kCredit = "Amblecraft, by Norvell v0.03, by Norvell: " + std::string(contactAddress);

// A game with two small PIX files (the rest missing) under `pixDir`.
void installGame(MemoryFileSystem& disk, const std::string& pixDir) {
  // Only two of the catalogue's files are placed: ZIM.PIX is entry 1 with 3 frames, MOO.PIX entry
  // 2 with 5. The frame counts differ so that a test can tell from nFrames which file filled which
  // slot.
  disk.addDirectory(pixDir);
  disk.setFile(pixDir + "ZIM.PIX", fixtures::pixFile(fixtures::walkingFigure("ZIM", 3, 24, 40, 0)));
  disk.setFile(pixDir + "MOO.PIX", fixtures::pixFile(fixtures::walkingFigure("MOO", 5, 26, 44, 1)));
}

std::string record(const Bytes& file, int r) {
  const std::size_t at = static_cast<std::size_t>(r - 1) * 128;
  if (file.size() < at + 2) return "<none>";
  const std::size_t length = file[at] | (file[at + 1] << 8);
  return std::string(file.begin() + static_cast<long>(at + 2), file.begin() + static_cast<long>(at + 2 + length));
}

// Runs start-up; the exit status when it ended the program, else -1.
int startUpEnds(MemoryRig& rig) {
  // Only ProgramEnd is caught. Any other exception, such as the one for a question with no keys
  // left, passes through and fails the test.
  try {
    startUp(rig.program);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

// The path is typed without its closing backslash, yet the stored paths have it. No configuration
// exists beforehand, so the question must come up by itself, without a switch.
TEST(StartUp, FirstStartAsksForTheGameAndWritesTheConfiguration) {
  MemoryRig rig;
  installGame(rig.disk, kPixDir);
  rig.frontend.type("C:\\GAMES\\CARMA\r");
  ASSERT_EQ(startUpEnds(rig), -1);
  EXPECT_EQ(trimmedRow(rig.pc, 1), kQuestion);
  EXPECT_EQ(trimmedRow(rig.pc, 2), ">C:\\GAMES\\CARMA");
  EXPECT_EQ(trimmedRow(rig.pc, 3), "Initializing, Please Wait...");
  EXPECT_EQ(trimmedRow(rig.pc, 4), "");
  const Bytes& config = rig.disk.bytes("PED_INFO.CFG");
  // Record 1 takes its full 128 bytes because record 2 starts behind it; the empty record 2 adds
  // just its 2-byte length word, 128 + 2 = 130.
  ASSERT_EQ(config.size(), 130u);
  EXPECT_EQ(record(config, 1), kPixDir);
  EXPECT_EQ(record(config, 2), "");
  const EditorState& s = rig.program.state;
  EXPECT_EQ(s.pixDir, kPixDir);
  EXPECT_EQ(s.gameDir, kGame);
  EXPECT_EQ(s.cdFlag, "");
  EXPECT_EQ(rig.program.frames.nFrames[1], 3);
  // Frames count from 1, so slot 5 holds the last of MOO's five names.
  EXPECT_EQ(rig.program.frames.frameName[2][5], "MOOWLK05.PIX");
  // Entry 3 has no file in this small game. A missing PIX file is only marked absent and does not
  // stop start-up.
  EXPECT_EQ(rig.program.frames.pedExists[3], 0);
  // The directory probe is gone again; nothing stays open.
  EXPECT_FALSE(rig.disk.has(kPixDir + "AMBLKIT.TMP"));
  EXPECT_EQ(rig.disk.openCount(), 0u);
}

// With a usable path in record 1, start-up goes straight to the waiting line and must leave the
// configuration byte for byte as it was.
TEST(StartUp, ConfiguredStartAsksNothing) {
  for (const char* tail : {"", "-cd", "-CDROM"}) {  // -CD counts only during set-up
    SCOPED_TRACE(tail);
    MemoryRig rig;
    installGame(rig.disk, kPixDir);
    rig.disk.setFile("PED_INFO.CFG", fixtures::configFile(kPixDir));
    rig.program.commandTail = tail;
    ASSERT_EQ(startUpEnds(rig), -1);  // no keys: a question would throw
    EXPECT_EQ(trimmedRow(rig.pc, 1), "Initializing, Please Wait...");
    // The waiting line on row 1 with nothing below it shows that neither the question nor a prompt
    // was printed.
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(trimmedRow(rig.pc, row), "") << row;
    EXPECT_EQ(rig.program.state.gameDir, kGame);
    EXPECT_EQ(rig.program.state.cdFlag, "");
    EXPECT_EQ(rig.program.frames.nFrames[2], 5);
    EXPECT_EQ(rig.disk.bytes("PED_INFO.CFG"), fixtures::configFile(kPixDir));
  }
}

// The switch is found in any letter case and even inside a longer word, as "x-DIRy" shows.
TEST(StartUp, DirSwitchAnywhereInTheTailForcesTheQuestion) {
  const std::string other = "D:\\CARMA\\";
  for (const char* tail : {"-dir", "x-DIRy", "foo -Dir"}) {
    SCOPED_TRACE(tail);
    MemoryRig rig;
    installGame(rig.disk, other + "DATA\\PIXELMAP\\");
    // The stored path is valid in form but its directory is not on this disk; the game sits under
    // D: only. Start-up can therefore succeed only by using the typed path. The old "CD" flag is
    // there to show that set-up replaces record 2 as well.
    rig.disk.setFile("PED_INFO.CFG", fixtures::configFile(kPixDir, "CD"));
    rig.program.commandTail = tail;
    rig.frontend.type(other + "\r");
    ASSERT_EQ(startUpEnds(rig), -1);
    EXPECT_EQ(trimmedRow(rig.pc, 1), kQuestion);
    const Bytes& config = rig.disk.bytes("PED_INFO.CFG");
    // Never shortened: the old "CD" stays behind the new, empty record 2.
    EXPECT_EQ(config.size(), 132u);
    EXPECT_EQ(record(config, 1), other + "DATA\\PIXELMAP\\");
    // Set up without -CD: a hard-disk installation now.
    EXPECT_EQ(record(config, 2), "");
    EXPECT_EQ(rig.program.state.cdFlag, "");
    EXPECT_EQ(rig.program.frames.nFrames[1], 3);
  }
}

// Blanks around the path and enclosing quotes are dropped before the closing backslash is added.
// An empty answer is not refused: it becomes a lone backslash, so the game is looked for in the
// root directory.
TEST(StartUp, TypedPathsWithAndWithoutTheClosingBackslash) {
  struct Case {
    std::string typed, pixDir, gameDir;
  };
  for (const Case& c : {Case{"C:\\GAMES\\CARMA", kPixDir, kGame}, Case{"C:\\GAMES\\CARMA\\", kPixDir, kGame},
                        Case{"  C:\\GAMES\\CARMA  ", kPixDir, kGame},
                        Case{"\"C:\\GAMES\\CARMA\"", kPixDir, kGame},
                        Case{"", "\\DATA\\PIXELMAP\\", "\\"}}) {
    SCOPED_TRACE(c.typed);
    MemoryRig rig;
    installGame(rig.disk, c.pixDir);
    rig.frontend.type(c.typed + "\r");
    ASSERT_EQ(startUpEnds(rig), -1);
    EXPECT_EQ(rig.program.state.pixDir, c.pixDir);
    EXPECT_EQ(rig.program.state.gameDir, c.gameDir);
    EXPECT_EQ(record(rig.disk.bytes("PED_INFO.CFG"), 1), c.pixDir);
  }
}

// Failing to store the path is not fatal. The typed path still serves this run, but with nothing
// remembered the next start has to ask again.
TEST(StartUp, ConfigurationThatCannotBeCreatedAsksEveryTimeAndGoesOn) {
  MemoryRig rig;
  installGame(rig.disk, kPixDir);
  rig.disk.addDirectory("", true);  // a write-protected current directory
  rig.frontend.type("C:\\GAMES\\CARMA\r");
  ASSERT_EQ(startUpEnds(rig), -1);
  EXPECT_FALSE(rig.disk.has("PED_INFO.CFG"));
  EXPECT_EQ(rig.program.state.pixDir, kPixDir);
  EXPECT_EQ(rig.program.state.gameDir, kGame);
  EXPECT_EQ(rig.program.frames.nFrames[1], 3);
  EXPECT_EQ(trimmedRow(rig.pc, 3), "Initializing, Please Wait...");
}

// Checks the whole exit screen, colours included: attribute 0x07 is foreground 7 on background 0,
// the same pair the Pc must be left with. The ASSERT in the cell loop leaves only this helper, at
// the first wrong cell, and the calling test goes on; such an ASSERT also requires the helper to
// return void.
void expectExitScreen(const Pc& pc, const std::string& reason) {
  EXPECT_EQ(trimmedRow(pc, 1), kCredit);
  EXPECT_EQ(trimmedRow(pc, 2), "Please read the file AMBLKIT.TXT for more information.");
  EXPECT_EQ(trimmedRow(pc, 3), "");
  EXPECT_EQ(trimmedRow(pc, 4), "Major Errors Reported by Program:  " + reason);
  for (int row = 5; row <= 24; ++row) EXPECT_EQ(trimmedRow(pc, row), "") << row;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= kColumns; ++column) ASSERT_EQ(pc.cell(row, column).attr, 0x07);
  }
  EXPECT_EQ(pc.foreground, 7);
  EXPECT_EQ(pc.background, 0);
  EXPECT_EQ(pc.cursorRow, 5);
  EXPECT_EQ(pc.cursorColumn, 1);
}

TEST(StartUp, GameNotFoundEndsOnTheExitScreen) {
  struct Case {
    const char* what;
    std::string typed;
  };
  for (const Case& c : {Case{"no such directory", "C:\\NOWHERE"}, Case{"read-only directory", "C:\\LOCKED\\"},
                        Case{"game without its PIXELMAP folder", "C:\\EMPTY"}}) {
    SCOPED_TRACE(c.what);
    MemoryRig rig;
    // This directory exists but takes no new files. Start-up tests a path by making a temporary
    // file in it, so a read-only directory is reported as not found, just like a missing one.
    rig.disk.addDirectory("C:\\LOCKED\\DATA\\PIXELMAP", true);
    rig.disk.addDirectory("C:\\EMPTY\\DATA");
    // Colours other than the default are set first; otherwise the attribute checks would pass even
    // if the exit screen never reset them.
    rig.pc.setColor(14, 1);
    rig.frontend.type(c.typed + "\r");
    EXPECT_EQ(startUpEnds(rig), 1) << "start-up gave up";
    EXPECT_EQ(rig.program.state.fatalMessage, "Carmageddon Not Found at directory");
    expectExitScreen(rig.pc, "Carmageddon Not Found at directory");
    // The configuration file was created by the first read, and stays empty.
    ASSERT_TRUE(rig.disk.has("PED_INFO.CFG"));
    // The typed path is stored only once the game was found there, so a wrong answer is not
    // remembered for the next start.
    EXPECT_TRUE(rig.disk.bytes("PED_INFO.CFG").empty());
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

// Each round declines the question once and then accepts it, so it also covers that "n" returns to
// a program that still reacts to Escape.
TEST(StartUp, QuitWithYesOrEnterShowsTheExitScreen) {
  for (const std::string answer : {"Y", "y", "\r"}) {
    SCOPED_TRACE(answer);
    MemoryRig rig;
    installGame(rig.disk, kPixDir);
    rig.disk.setFile("PED_INFO.CFG", fixtures::configFile(kPixDir));
    rig.frontend.press(std::string(1, key::escape));
    rig.frontend.press("n");  // the question can be declined
    rig.frontend.press(std::string(1, key::escape));
    rig.frontend.press(answer);
    // Starting at -1 makes a plain return from runProgram fail the check for 0. A normal quit ends
    // with status 0, a failed start-up with 1.
    int status = -1;
    try {
      runProgram(rig.program);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 0);
    // No keys may be left over: a program that ended at the first Escape would leave "n" and the
    // rest unread.
    EXPECT_TRUE(rig.frontend.keys.empty());
    expectExitScreen(rig.pc, "None");
  }
}

// ---------------------------------------------------------------------------
// Records of the configuration file

struct RecordCase {
  const char* what;
  Bytes file;
  int record;
  std::string expect;  // "keep" marks an unchanged value
  int ioError;
};

// Pads up to the given size and keeps the bytes already there; a smaller size would cut the file
// instead.
Bytes withTail(Bytes b, std::size_t size, std::uint8_t fill) {
  b.resize(size, fill);
  return b;
}

TEST(Config, ReadingRecords) {
  const Bytes good = fixtures::configFile("C:\\G\\DATA\\PIXELMAP\\", "CD");
  // A record has room for 128 - 2 = 126 characters, hence the limit. The bytes {0, 1} are low byte
  // first and mean 256, which is refused. Bytes behind the end of the file read as 0: a length of
  // 5 with only "AB" present gives "AB" and three zeros, and the 129-byte file has just the low
  // byte 3 of its length word, giving three zeros. Expected texts with zeros need an explicit
  // size, since a plain literal would stop at the first one.
  const RecordCase cases[] = {
      {"record 1", good, 1, "C:\\G\\DATA\\PIXELMAP\\", 0},
      {"record 2", good, 2, "CD", 0},
      {"record beyond the end", good, 3, "", 0},
      {"every record of an empty file", {}, 1, "", 0},
      {"record starting exactly at the end", withTail({2, 0, 'A', 'B'}, 128, 0), 2, "", 0},
      {"length 126 is the longest", withTail({126, 0}, 128, 'x'), 1, std::string(126, 'x'), 0},
      {"length above 126 fails", withTail({127, 0}, 200, 'x'), 1, "keep", -1},
      {"length word 0x0100", withTail({0, 1}, 300, 'x'), 1, "keep", -1},
      {"file ends inside the text", {5, 0, 'A', 'B'}, 1, std::string("AB\0\0\0", 5), 0},
      {"file ends inside the length word", withTail({}, 129, 3), 2, std::string("\0\0\0", 3), 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRig rig;
    rig.disk.setFile("PED_INFO.CFG", c.file);
    DosFile file = rig.program.file();
    ASSERT_TRUE(file.openReadWrite("PED_INFO.CFG"));
    // Preset so that a refused read can be told from one that returned an empty text: on error the
    // variable must stay untouched.
    std::string value = "keep";
    readRecord(rig.program, file, c.record, value);
    file.close();
    EXPECT_EQ(value, c.expect);
    EXPECT_EQ(rig.program.state.ioError, c.ioError);
    EXPECT_EQ(rig.disk.bytes("PED_INFO.CFG"), c.file);  // reading never changes the file
  }
}

// The old file is longer than two records need and ends in 'Z' bytes, so a write that shortened or
// cleared anything would show.
TEST(Config, WritingNeverTruncatesAndRefusesLongTexts) {
  MemoryRig rig;
  Bytes old = withTail(fixtures::configFile("OLD\\DATA\\PIXELMAP\\", "CD"), 300, 'Z');
  rig.disk.setFile("PED_INFO.CFG", old);
  DosFile file = rig.program.file();
  ASSERT_TRUE(file.openReadWrite("PED_INFO.CFG"));
  writeRecord(rig.program, file, 1, "NEW");
  writeRecord(rig.program, file, 2, "");
  EXPECT_EQ(rig.program.state.ioError, 0);
  // One character over the limit of 126. The final comparison still finds "NEW" in record 1, so
  // the refusal happens before any byte is written.
  writeRecord(rig.program, file, 1, std::string(127, 'L'));
  EXPECT_EQ(rig.program.state.ioError, -1);
  file.close();
  Bytes expect = old;
  // Only these five bytes change in record 1; the rest of the old, longer path stays behind them,
  // out of reach of the new length 3. In record 2 only the length word becomes 0, and the old "CD"
  // remains at offsets 130 and 131.
  const Bytes first = {3, 0, 'N', 'E', 'W'};
  std::copy(first.begin(), first.end(), expect.begin());
  expect[128] = 0;
  expect[129] = 0;
  EXPECT_EQ(rig.disk.bytes("PED_INFO.CFG"), expect);
}

// The configuration read without the dialogue, as a command line reads it:
// never created, both records, the game folder derived as start-up does.
TEST(Config, ReadingWithoutTheDialogue) {
  MemoryRig rig;
  EXPECT_FALSE(readConfiguration(rig.disk, ConfigAccess::readOnly));
  EXPECT_FALSE(rig.disk.has("PED_INFO.CFG")) << "reading only never makes the file";
  const std::optional<Configuration> made = readConfiguration(rig.disk, ConfigAccess::createWhenMissing);
  ASSERT_TRUE(made);
  EXPECT_TRUE(rig.disk.has("PED_INFO.CFG"));
  EXPECT_FALSE(gamePathsOf(*made)) << "an empty record 1 names no game";

  rig.disk.setFile("PED_INFO.CFG", fixtures::configFile("C:\\G\\DATA\\PIXELMAP\\", "CD"));
  const std::optional<GamePaths> paths = gamePathsOf(*readConfiguration(rig.disk, ConfigAccess::readOnly));
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->pixDir, "C:\\G\\DATA\\PIXELMAP\\");
  EXPECT_EQ(paths->gameDir, "C:\\G\\");
  EXPECT_EQ(paths->cdFlag, "CD");
  // The game folder is the PIX path less its last 14 characters, DATA\PIXELMAP\. "SHORT" has only
  // 5, so the folder comes out empty.
  EXPECT_EQ(gamePathsOf(Configuration{"SHORT", ""})->gameDir, "") << "too short to hold DATA\\PIXELMAP\\";

  // The missing separator is added as a slash here, following the path's own style. The set-up
  // dialogue adds a backslash instead, as the first start on the real disk shows.
  EXPECT_EQ(gamePathsIn("/games/carma").pixDir, "/games/carma/DATA\\PIXELMAP\\");
  EXPECT_EQ(gamePathsIn("/games/carma/").gameDir, "/games/carma/");
  EXPECT_EQ(gamePathsIn("C:\\CARMA\\").pixDir, "C:\\CARMA\\DATA\\PIXELMAP\\");
}

// A path that does not fit record 1 is refused at the prompt and asked for
// again; one that just fits is taken and remembered.
TEST(StartUp, PathTooLongToStoreIsAskedForAgain) {
  MemoryRig rig;
  const std::string tooLong = "C:\\" + std::string(109, 'G') + "\\";  // pixDir of 127 characters
  // 3 + 108 = 111 characters, plus the added backslash and 14 more, make exactly 126. That is
  // where the 111 in the message comes from.
  const std::string fits = "C:\\" + std::string(108, 'G');  // 126, with the backslash added
  ASSERT_EQ(tooLong.size() + 14, 127u);
  installGame(rig.disk, fits + "\\DATA\\PIXELMAP\\");
  rig.disk.setFile("PED_INFO.CFG", fixtures::configFile(kPixDir));
  rig.program.commandTail = "-DIR";
  rig.frontend.type(tooLong + "\r" + fits + "\r");
  ASSERT_EQ(startUpEnds(rig), -1);
  // The question takes row 1, and the prompt with its 113 typed characters runs over rows 2 and 3,
  // so the refusal lands on row 4.
  EXPECT_EQ(trimmedRow(rig.pc, 4), "That path is too long (111 characters at most). Please enter a shorter one.");
  EXPECT_EQ(rig.disk.bytes("PED_INFO.CFG"), fixtures::configFile(fits + "\\DATA\\PIXELMAP\\"));
  EXPECT_EQ(rig.program.state.gameDir, fits + "\\");
  EXPECT_EQ(rig.program.frames.nFrames[1], 3);
}

// ---------------------------------------------------------------------------
// Line input

TEST(InputLine, OneTextItemPerLine) {
  struct Case {
    std::string typed;
    std::string value;
    int redos;
  };
  // Blanks outside quotes are dropped, those inside are kept. A quote counts only as the first
  // character after the blanks; within the text it is an ordinary character. A comma outside
  // quotes, or text behind the closing quote, gets the line refused, and the next typed line is
  // taken as a new attempt.
  const Case cases[] = {
      {"plain", "plain", 0},
      {"   leading and trailing   ", "leading and trailing", 0},
      {"\"  quoted, with comma  \"", "  quoted, with comma  ", 0},
      {"  \"quoted\"   ", "quoted", 0},
      {"\"unclosed quote", "unclosed quote", 0},
      {"in\"side", "in\"side", 0},
      {"", "", 0},
      {"     ", "", 0},
      {"a,b\rgood", "good", 1},
      {"\"q\" more\r,\rfine", "fine", 2},
      {"ab\bc", "ac", 0},  // backspace takes back a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::ScriptedFrontend frontend;
    Pc pc(&frontend);
    frontend.type(c.typed + "\r");
    EXPECT_EQ(pc.inputLine(">"), c.value);
    int redos = 0;
    // Counting the messages on the screen gives the number of refusals. With two of them, attempts
    // stand on rows 1, 3 and 5 and messages on rows 2 and 4, leaving the cursor on row 6.
    for (int row = 1; row <= 25; ++row) redos += trimmedRow(pc, row) == "Redo from start";
    EXPECT_EQ(redos, c.redos);
    // Each attempt takes its own row; each refusal one more.
    EXPECT_EQ(pc.cursorRow, 2 + 2 * c.redos);
    EXPECT_EQ(pc.cursorColumn, 1);
  }
}

// The refused text stays visible above the message, and none of it is carried into the second
// attempt.
TEST(InputLine, RefusedLineShowsRedoFromStartAndThePromptAgain) {
  testing::ScriptedFrontend frontend;
  Pc pc(&frontend);
  frontend.type("C:\\A,B\rC:\\A\r");
  EXPECT_EQ(pc.inputLine(">"), "C:\\A");
  EXPECT_EQ(trimmedRow(pc, 1), ">C:\\A,B");
  EXPECT_EQ(trimmedRow(pc, 2), "Redo from start");
  EXPECT_EQ(trimmedRow(pc, 3), ">C:\\A");
}

// ---------------------------------------------------------------------------
// On the real disk: the demo game as make-demo-game writes it.

TEST(StartUp, DemoGameFromTheMakerStartsWithoutQuestions) {
  testing::TempDir dir;
  // The single quotes keep the shell from splitting or changing the paths, and the maker's own
  // output is dropped.
  const std::string command = std::string(AMBLE_DEMO_MAKER) + " '" + (dir / "game") + "' '" +
                              (dir / "PED_INFO.CFG") + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes config = fixtures::readFile(dir / "PED_INFO.CFG");
  ASSERT_EQ(config.size(), 130u);
  // The stored path mixes slashes and backslashes, so the real file system layer has to accept
  // both in one name.
  EXPECT_EQ(record(config, 1), dir.path() + "/game/DATA\\PIXELMAP\\");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "game/DATA/REG/PALETTES/DRRENDER.PAL"));

  // Start-up opens PED_INFO.CFG by its bare name, so the current directory must be changed before
  // it runs.
  testing::InDirectory here(dir.path());
  MemoryRig rig;
  PosixFileSystem disk;
  rig.routeFilesTo(disk);
  const Pc& pc = rig.pc;
  Program& program = rig.program;
  // Called directly, not through startUpEnds: no keys are scripted, so a question or an early end
  // throws and fails the test.
  startUp(program);
  EXPECT_EQ(trimmedRow(pc, 1), "Initializing, Please Wait...");
  EXPECT_EQ(program.state.gameDir, dir.path() + "/game/");
  for (int e = 1; e <= kPeds; ++e) {
    SCOPED_TRACE(program.catalogue.entry[e].pixFile);
    EXPECT_EQ(program.frames.pedExists[e], 1);
    EXPECT_EQ(program.frames.nFrames[e],
              static_cast<int>(fixtures::demoFrames(program.catalogue.entry[e].pixFile).size()));
  }
  EXPECT_EQ(fixtures::readFile(dir / "PED_INFO.CFG"), config);
}

TEST(StartUp, FirstStartOnTheRealDiskCreatesTheConfigurationHere) {
  testing::TempDir dir;
  // The folders are made in lower case while the answer below says CARMA, so the game is found
  // only if names match in either case.
  ASSERT_TRUE(fixtures::writeFile(dir / "carma/data/pixelmap/zim.pix",
                                  fixtures::pixFile(fixtures::walkingFigure("ZIM", 4, 30, 50, 2))));
  testing::InDirectory here(dir.path());
  MemoryRig rig;
  PosixFileSystem disk;
  rig.routeFilesTo(disk);
  Program& program = rig.program;
  rig.frontend.type(dir.path() + "/CARMA\r");
  startUp(program);
  // The path keeps the spelling that was typed, not the one on the disk, with a backslash added
  // even behind slashes.
  const std::string pixDir = dir.path() + "/CARMA\\DATA\\PIXELMAP\\";
  EXPECT_EQ(program.state.pixDir, pixDir);
  EXPECT_EQ(program.frames.pedExists[1], 1);
  EXPECT_EQ(program.frames.nFrames[1], 4);
  EXPECT_EQ(record(fixtures::readFile(dir / "PED_INFO.CFG"), 1), pixDir);
  EXPECT_FALSE(std::filesystem::exists(dir / "carma/data/pixelmap/AMBLKIT.TMP"));
  // Only the configuration was added.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.exists();
  // The two are the game folder made above and the new PED_INFO.CFG.
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace amble
