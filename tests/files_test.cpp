// The raw-access rules of the file handles, the POSIX backend's name
// matching, the read buffering and the failing test disk.
#include "testkit/test_files.h"
#include "dos/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/posix_files.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using testing::TempDir;

std::string readAll(DosFile& f, std::size_t count, std::uint32_t position = 0) {
  std::string out(count, '?');
  f.read(reinterpret_cast<std::uint8_t*>(out.data()), count, position);
  return out;
}

TEST(DosFile, PositionsCountFromOneAndSequentialReadsContinue) {
  MemoryFileSystem disk;
  disk.setFile("A.BIN", "ABCDEFGH");
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openRead("A.BIN"));
  EXPECT_EQ(f.readByte(1), 'A');
  EXPECT_EQ(f.readByte(3), 'C');
  EXPECT_EQ(f.readByte(), 'D');  // continues behind the positioned read
  EXPECT_EQ(readAll(f, 2), "EF");
  EXPECT_EQ(f.position(), 7u);
  f.seek(2);
  EXPECT_EQ(f.readByte(), 'B');
  EXPECT_EQ(ioError, 0);
}

TEST(DosFile, ShortReadZeroFillsAndSetsTheEndWhichACompleteReadClears) {
  MemoryFileSystem disk;
  disk.setFile("A.BIN", "ABC");
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openRead("A.BIN"));
  EXPECT_FALSE(f.atEnd());
  std::uint8_t buffer[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(f.read(buffer, 5, 2), 2u);
  EXPECT_EQ(std::string(buffer, buffer + 5), std::string("BC\0\0\0", 5));
  EXPECT_TRUE(f.atEnd());
  // The position moved by the whole request; further reads yield 0.
  EXPECT_EQ(f.position(), 7u);
  EXPECT_EQ(f.readByte(), 0);
  EXPECT_TRUE(f.atEnd());
  EXPECT_EQ(f.readByte(3), 'C');
  EXPECT_FALSE(f.atEnd());
  // Reading the end is not a failure.
  EXPECT_EQ(ioError, 0);
}

// readSome takes what the file has and leaves the rest of the buffer alone;
// the position moves only by what was read.
TEST(DosFile, ReadSomeStopsAtTheEndWithoutZeroFill) {
  MemoryFileSystem disk;
  disk.setFile("A.BIN", "ABC");
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openRead("A.BIN"));
  f.seek(2);
  std::uint8_t buffer[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(f.readSome(buffer, 5), 2u);
  EXPECT_EQ(std::string(buffer, buffer + 5), std::string("BC\x09\x09\x09", 5));
  EXPECT_TRUE(f.atEnd());
  EXPECT_EQ(f.position(), 4u);
  EXPECT_EQ(f.readSome(buffer, 5), 0u);
  EXPECT_EQ(ioError, 0);
}

TEST(DosFile, ReadRestStopsAtTheEndOrTheLimit) {
  MemoryFileSystem disk;
  std::vector<std::uint8_t> bytes(200 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  disk.setFile("BIG.GIF", bytes);
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openRead("BIG.GIF"));
  f.seek(11);
  EXPECT_EQ(f.readRest(1 << 20), std::vector<std::uint8_t>(bytes.begin() + 10, bytes.end())) << "the rest, over several chunks";
  ASSERT_TRUE(f.openRead("BIG.GIF"));
  EXPECT_EQ(f.readRest(70000), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 70000)) << "no more than asked";
  DosFile closed(disk, ioError);
  EXPECT_TRUE(closed.readRest(100).empty());
}

TEST(DosFile, EndConditionIsFalseRightAfterOpeningAnEmptyFile) {
  MemoryFileSystem disk;
  disk.setFile("EMPTY", "");
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openRead("EMPTY"));
  EXPECT_FALSE(f.atEnd());
  EXPECT_EQ(f.readByte(), 0);
  EXPECT_TRUE(f.atEnd());
  // Opening again starts afresh.
  ASSERT_TRUE(f.openRead("EMPTY"));
  EXPECT_FALSE(f.atEnd());
}

TEST(DosFile, OpenForReadWriteCreatesAndNeverShortens) {
  MemoryFileSystem disk;
  disk.setFile("OLD.TXT", "HELLO WORLD");
  int ioError = 0;
  {
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openReadWrite("OLD.TXT"));
    f.write("J", 1);
    f.write("ELLY");  // sequential, behind the first write
  }
  EXPECT_EQ(disk.text("OLD.TXT"), "JELLY WORLD");
  {
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openReadWrite("NEW.TXT"));
    EXPECT_EQ(f.length(), 0);
    f.write("AB", 4);  // the gap reads back as zeros
  }
  EXPECT_EQ(disk.text("NEW.TXT"), std::string("\0\0\0AB", 5));
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(disk.openCount(), 0u);
}

TEST(DosFile, ReadsSeeWhatTheSameHandleWrote) {
  MemoryFileSystem disk;
  disk.setFile("F", "ABCDEF");
  int ioError = 0;
  DosFile f(disk, ioError);
  ASSERT_TRUE(f.openReadWrite("F"));
  EXPECT_EQ(readAll(f, 6, 1), "ABCDEF");  // now cached
  f.writeByte('x', 3);
  f.write("YZ", 7);
  EXPECT_EQ(readAll(f, 8, 1), "ABxDEFYZ");
  EXPECT_EQ(f.length(), 8);
  // A read that found the end, then a write beyond it: the new byte is seen.
  EXPECT_EQ(readAll(f, 3, 8), std::string("Z\0\0", 3));
  f.writeByte('!', 9);
  EXPECT_EQ(readAll(f, 2, 9), std::string("!\0", 2));
  EXPECT_EQ(ioError, 0);
}

TEST(DosFile, FailuresSetIoErrorAndAreOtherwiseSilent) {
  MemoryFileSystem disk;
  disk.addDirectory("RO", true);
  disk.setFile("LOCKED.TXT", "KEEP");
  disk.setReadOnly("LOCKED.TXT");
  struct Case {
    const char* what;
    bool (DosFile::*open)(std::string_view);
    const char* path;
  };
  const Case cases[] = {
      {"missing file for reading", &DosFile::openRead, "MISSING.TXT"},
      {"missing directory", &DosFile::openReadWrite, "NODIR\\NEW.TXT"},
      {"read-only directory", &DosFile::openReadWrite, "RO\\NEW.TXT"},
      {"read-only file", &DosFile::openReadWrite, "LOCKED.TXT"},
      {"a directory as a file", &DosFile::openRead, "RO"},
      {"empty name", &DosFile::openRead, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ioError = 0;
    DosFile f(disk, ioError);
    EXPECT_FALSE((f.*c.open)(c.path));
    EXPECT_EQ(ioError, -1);
    EXPECT_FALSE(f.isOpen());
    // Every operation on the failed handle fails the same quiet way.
    ioError = 0;
    std::uint8_t buffer[3] = {7, 7, 7};
    EXPECT_EQ(f.read(buffer, 3, 1), 0u);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2], 0);
    EXPECT_TRUE(f.atEnd());
    EXPECT_EQ(ioError, -1);
    for (auto op : std::vector<void (*)(DosFile&)>{
             [](DosFile& h) { h.write("X", 1); },
             [](DosFile& h) { h.truncate(0); },
             [](DosFile& h) { EXPECT_EQ(h.length(), 0); },
             [](DosFile& h) { EXPECT_FALSE(h.flush()); },
         }) {
      ioError = 0;
      op(f);
      EXPECT_EQ(ioError, -1);
    }
    f.close();  // nothing to close, nothing to report
  }
  EXPECT_EQ(disk.text("LOCKED.TXT"), "KEEP");
  EXPECT_FALSE(disk.has("RO\\NEW.TXT"));
  EXPECT_EQ(disk.openCount(), 0u);
}

TEST(DosFile, ExistenceTestAndDeleteFollowTheFailureFlag) {
  MemoryFileSystem disk;
  disk.setFile("HERE.TXT", "x");
  int ioError = 0;
  EXPECT_TRUE(fileExists(disk, ioError, "here.txt"));
  EXPECT_EQ(ioError, 0);
  EXPECT_FALSE(fileExists(disk, ioError, "GONE.TXT"));
  EXPECT_EQ(ioError, -1);
  ioError = 0;
  deleteFile(disk, ioError, "GONE.TXT");
  EXPECT_EQ(ioError, -1);
  ioError = 0;
  deleteFile(disk, ioError, "HERE.TXT");
  EXPECT_EQ(ioError, 0);
  EXPECT_FALSE(disk.has("HERE.TXT"));
  EXPECT_EQ(disk.openCount(), 0u);
}

// ---------------------------------------------------------------------------
// Buffering: the walks read one byte at a time.

TEST(DosFile, ByteByByteWalkCostsOnlyAFewBackendOperations) {
  MemoryFileSystem disk;
  std::vector<std::uint8_t> data(50 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  disk.setFile("BIG.PIX", data);
  FailingFileSystem counting(disk, 0);
  int ioError = 0;
  {
    DosFile f(counting, ioError);
    ASSERT_TRUE(f.openRead("BIG.PIX"));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < data.size(); ++i) wrong += f.readByte() != data[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(f.readByte(), 0);
    EXPECT_TRUE(f.atEnd());
    // Positioned reads inside the cached part cost nothing either.
    for (std::uint32_t p = 1; p <= 1000; p += 3) EXPECT_EQ(f.readByte(p), data[p - 1]);
  }
  // open, one or two reads of the cache, the read at the end, close.
  EXPECT_LE(counting.operations(), 6);
  EXPECT_EQ(ioError, 0);

  FailingFileSystem writes(disk, 0);
  {
    DosFile f(writes, ioError);
    ASSERT_TRUE(f.openReadWrite("COPY.PIX"));
    for (std::uint8_t b : data) f.writeByte(b);
  }
  EXPECT_LE(writes.operations(), 6);
  EXPECT_EQ(disk.bytes("COPY.PIX"), data);
  EXPECT_EQ(ioError, 0);
}

// readUntil against the byte-at-a-time search it stands for, over a file
// larger than the buffer: where it stops, what it says, the end condition.
TEST(DosFile, ReadUntilStopsWhereAByteByByteSearchStops) {
  constexpr std::size_t kSize = 150 * 1024;
  std::vector<std::uint8_t> data(kSize, 0x55);
  for (const std::size_t at : {std::size_t{0}, std::size_t{100}, std::size_t{65535}, std::size_t{65536},
                               std::size_t{65600}, std::size_t{140000}}) {
    data[at] = 1;
  }
  data[kSize - 1] = 3;  // the only 3, the file's last byte
  MemoryFileSystem disk;
  disk.setFile("BIG.PIX", data);
  struct Case {
    std::uint32_t from;
    std::uint8_t marker;
  };
  const Case cases[] = {{1, 1},         {2, 1},         {91, 1},        {102, 1},   {65536, 1},
                        {65537, 1},     {65538, 1},     {70000, 1},     {140002, 1}, {1, 3},
                        {kSize - 2, 3}, {kSize, 3},     {kSize + 1, 3}, {kSize + 9, 1}, {200, 0x77}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " for " + std::to_string(c.marker));
    int ioError = 0;
    DosFile bytewise(disk, ioError);
    DosFile searched(disk, ioError);
    ASSERT_TRUE(bytewise.openRead("BIG.PIX"));
    ASSERT_TRUE(searched.openRead("BIG.PIX"));
    // The buffer of the searching handle starts elsewhere.
    searched.readByte(c.from > 70000 ? 1 : 90000);
    bytewise.seek(c.from);
    searched.seek(c.from);
    bool found = false;
    for (;;) {
      std::uint8_t byte = 0;
      if (bytewise.read(&byte, 1) == 0) break;
      if (byte == c.marker) {
        found = true;
        break;
      }
    }
    EXPECT_EQ(searched.readUntil(c.marker), found);
    EXPECT_EQ(searched.position(), bytewise.position());
    EXPECT_EQ(searched.atEnd(), bytewise.atEnd());
    EXPECT_EQ(ioError, 0);
  }
  int ioError = 0;
  DosFile closed(disk, ioError);
  EXPECT_FALSE(closed.readUntil(1));
  EXPECT_EQ(ioError, -1);
}

// Every operation of a small read-modify-write job, made to fail in turn:
// the failure always shows in ioError, and nothing is reported as a success.
TEST(FailingFileSystem, FailsEachOperationInTurn) {
  auto job = [](FileSystem& files, int& ioError) {
    DosFile f(files, ioError);
    f.openReadWrite("DATA.BIN");
    std::uint8_t buffer[4];
    f.read(buffer, 4, 1);
    f.write("NEW!", 1);
    const bool flushed = f.flush();
    f.close();
    return flushed;
  };
  MemoryFileSystem plain;
  plain.setFile("DATA.BIN", "OLD!");
  FailingFileSystem counter(plain, 0);
  int ioError = 0;
  EXPECT_TRUE(job(counter, ioError));
  EXPECT_EQ(ioError, 0);
  const long total = counter.operations();
  ASSERT_GE(total, 5);  // open, read, write, sync, close

  for (long n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    MemoryFileSystem disk;
    disk.setFile("DATA.BIN", "OLD!");
    FailingFileSystem failing(disk, n);
    ioError = 0;
    const bool flushed = job(failing, ioError);
    EXPECT_EQ(failing.failed(), n <= total);
    EXPECT_EQ(ioError, n <= total ? -1 : 0);
    if (n <= total && flushed) {
      // Only a failure after the data reached the disk may leave flush true.
      EXPECT_EQ(disk.text("DATA.BIN"), "NEW!");
    }
    const std::string after = disk.text("DATA.BIN");
    EXPECT_TRUE(after == "OLD!" || after == "NEW!") << after;
    EXPECT_EQ(disk.openCount(), 0u);
  }
}

// A file written anew, with every operation made to fail in turn: the target
// is its old bytes or all the new ones, and only a commit that put the new
// ones there reports success.
TEST(FailingFileSystem, ANewFileReachesItsTargetWholeOrNotAtAll) {
  const std::string longer(70000, 'n');  // more than one buffered write
  auto job = [&](FileSystem& files, int& ioError) {
    DosFile f(files, ioError);
    f.openNew("DATA.BIN");
    f.write(longer, 1);
    f.write("tail");
    return f.commit();
  };
  MemoryFileSystem plain;
  plain.setFile("DATA.BIN", "OLD!");
  FailingFileSystem counter(plain, 0);
  int ioError = 0;
  ASSERT_EQ(job(counter, ioError), Commit::done);
  const long total = counter.operations();
  for (long n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    MemoryFileSystem disk;
    disk.setFile("DATA.BIN", "OLD!");
    FailingFileSystem failing(disk, n);
    ioError = 0;
    const Commit result = job(failing, ioError);
    EXPECT_EQ(result == Commit::done, n > total);
    EXPECT_EQ(ioError, n <= total ? -1 : 0);
    EXPECT_EQ(disk.text("DATA.BIN"), n <= total ? "OLD!" : longer + "tail");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"DATA.BIN"});
    EXPECT_EQ(disk.openCount(), 0u);
  }
}

// ---------------------------------------------------------------------------
// The POSIX backend

TEST(PosixFiles, ComponentsMatchWithoutRegardToCase) {
  TempDir dir;
  ASSERT_TRUE(fixtures::writeFile(dir / "DATA/PIXELMAP/ZIM.PIX", {1, 2, 3}));
  ASSERT_TRUE(fixtures::writeFile(dir / "lower/pixelmap/zim.pix", {4, 5}));
  PosixFileSystem disk;
  int ioError = 0;
  struct Case {
    std::string path;
    std::uint8_t first;
  };
  const Case cases[] = {
      {dir.path() + "\\data\\pixelmap\\zim.pix", 1},
      {dir.path() + "/DATA\\PixelMap\\Zim.Pix", 1},
      {dir.path() + "/" + "DATA\\PIXELMAP\\ZIM.PIX", 1},  // as the demo configuration has it
      {dir.path() + "//DATA//PIXELMAP//ZIM.PIX", 1},
      {dir.path() + "\\LOWER\\PIXELMAP\\ZIM.PIX", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openRead(c.path));
    EXPECT_EQ(f.readByte(), c.first);
  }
  EXPECT_EQ(ioError, 0);
  DosFile f(disk, ioError);
  EXPECT_FALSE(f.openRead(dir.path() + "\\DATA\\PIXELMAP"));  // a directory
  EXPECT_EQ(ioError, -1);
}

// While a folder is kept, its files named as written are found in the
// folder that stood there when it was kept; afterwards by their path again.
TEST(PosixFiles, AKeptFolderIsTheOneThatStoodThereWhenItWasKept) {
  TempDir dir;
  ASSERT_TRUE(fixtures::writeFile(dir / "PIX/A.PIX", {'o', 'l', 'd'}));
  ASSERT_TRUE(fixtures::writeFile(dir / "PIX/SUB/B.PIX", {'s', 'u', 'b'}));
  PosixFileSystem disk;
  EXPECT_EQ(disk.keepFolder(dir.path() + "\\MISSING\\"), nullptr);
  const auto read = [&](const std::string& path) {
    int ioError = 0;
    DosFile f(disk, ioError);
    return f.openRead(dir.path() + path) ? readAll(f, 3) : std::string("none");
  };
  {
    const std::unique_ptr<KeptFolder> kept = disk.keepFolder(dir.path() + "\\PIX\\");
    ASSERT_NE(kept, nullptr);
    std::filesystem::rename(dir / "PIX", dir / "GONE");
    ASSERT_TRUE(fixtures::writeFile(dir / "PIX/A.PIX", {'n', 'e', 'w'}));
    EXPECT_EQ(read("\\PIX\\A.PIX"), "old");
    EXPECT_EQ(read("\\PIX\\SUB\\B.PIX"), "none") << "only files directly in the folder";
  }
  EXPECT_EQ(read("\\PIX\\A.PIX"), "new");
  MemoryFileSystem memory;
  EXPECT_EQ(memory.keepFolder("C:\\"), nullptr);
}

// Where a folder holds the same name in several spellings: the one as
// written, else the one in capitals, whatever order the folder lists them in.
TEST(PosixFiles, AComponentIsTakenAsWrittenElseInCapitals) {
  TempDir dir;
  for (const char* spelling : {"reg", "Reg", "REG", "rEG"}) {
    const std::string folder = dir / ("DATA/" + std::string(spelling));
    ASSERT_TRUE(fixtures::writeFile(folder + "/DRRENDER.PAL", fixtures::Bytes(spelling, spelling + 3)));
    ASSERT_TRUE(fixtures::writeFile(folder + "/drrender.pal", {'l', 'o', 'w'}));
  }
  ASSERT_TRUE(fixtures::writeFile(dir / "DATA/mixed/Inner.pal", {'m', 'i', 'x'}));
  PosixFileSystem disk;
  struct Case {
    std::string path;
    std::string content;
  };
  const Case cases[] = {
      {"\\data\\Reg\\DRRENDER.PAL", "Reg"},
      {"\\data\\reg\\drrender.pal", "low"},
      {"\\data\\reG\\drrender.Pal", "REG"},
      {"\\data\\Reg\\..\\reG\\drrender.Pal", "REG"},
      {"\\data\\MIXED\\INNER.PAL", "mix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int ioError = 0;
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openRead(dir.path() + c.path));
    EXPECT_EQ(readAll(f, 3), c.content);
  }
}

TEST(PosixFiles, CreatedFileKeepsTheProgramsSpellingAndIsNeverShortened) {
  TempDir dir;
  ASSERT_TRUE(fixtures::writeFile(dir / "DATA/PIXELMAP/ZIM.PIX", {1, 2, 3, 4}));
  PosixFileSystem disk;
  int ioError = 0;
  {
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openReadWrite(dir.path() + "\\data\\pixelmap\\Zim.Tmp"));
    f.write("ok");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "DATA/PIXELMAP/Zim.Tmp"));
  EXPECT_EQ(fixtures::readFile(dir / "DATA/PIXELMAP/Zim.Tmp"), (fixtures::Bytes{'o', 'k'}));
  {
    DosFile f(disk, ioError);
    ASSERT_TRUE(f.openReadWrite(dir.path() + "\\data\\pixelmap\\zim.pix"));
    f.writeByte(9, 2);
  }
  EXPECT_EQ(fixtures::readFile(dir / "DATA/PIXELMAP/ZIM.PIX"), (fixtures::Bytes{1, 9, 3, 4}));
  // No second file in another spelling.
  EXPECT_FALSE(std::filesystem::exists(dir / "DATA/PIXELMAP/zim.pix"));
  EXPECT_EQ(ioError, 0);
  deleteFile(disk, ioError, dir.path() + "\\Data\\PixelMap\\ZIM.TMP");
  EXPECT_EQ(ioError, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "DATA/PIXELMAP/Zim.Tmp"));
}

}  // namespace
}  // namespace amble
