// The file copy, the backup before an import and the restore from it.
#include "testkit/test_files.h"
#include "convert/file_copy.h"
#include "app/commands.h"
#include "convert/pix_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell.h"
#include "host/posix_files.h"
#include "tests/support/test_support.h"

namespace amble {
namespace {

using testing::MemoryRig;
using Bytes = std::vector<std::uint8_t>;

// Runs copies, restores and backups on in-memory disks, and one copy on the host's real disk, then
// compares file bytes, file names, ioError and open handles with what is expected. Contents come
// from a seeded generator, so a test rebuilds the bytes it expects instead of keeping them, and
// different seeds tell old contents from new. Wrappers around the in-memory disk count length
// queries, fail one chosen operation or refuse new files. A wrapper takes effect once routeFilesTo
// points the program at it, while set-up and checks go straight to the disk underneath.
Bytes pattern(std::size_t n, unsigned seed = 1) {
  Bytes b(n);
  // Unsigned arithmetic wraps, so equal n and seed give equal bytes in every call. With the same
  // seed a shorter pattern is the beginning of a longer one, so contents that must be told apart
  // need another seed or a compared length.
  unsigned x = seed * 2654435761u + 17;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, the lowest one simply alternating, so the
    // byte is taken from bit 16 upwards. A block that is dropped, doubled or swapped then shows in
    // the comparison.
    v = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

bool noCopyLeftOver(const MemoryFileSystem& disk) {
  for (const auto& name : disk.names()) {
    // The length test comes first because size() - 4 would wrap for a shorter name and compare
    // would throw on that position.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".CPY") == 0) return false;
  }
  return true;
}

// Counts how often each file's length is asked for.
class LengthCounter : public ForwardingFileSystem {
 public:
  explicit LengthCounter(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override {
    auto file = inner_.open(path, access);
    // A failed open is passed on before sizes gets an entry, as a wrapper around null would crash
    // on its first call.
    if (!file) return nullptr;
    // The key is the normalised path, so C:\CD\SRC.PIX is counted under C:/CD/SRC.PIX. A count
    // adds up over all handles opened on that path.
    return std::make_unique<Counted>(std::move(file), sizes[MemoryFileSystem::normalise(path)]);
  }
  bool remove(std::string_view path) override { return inner_.remove(path); }
  std::map<std::string, int> sizes;

 private:
  class Counted : public RawFile {
   public:
    Counted(std::unique_ptr<RawFile> inner, int& count) : inner_(std::move(inner)), count_(count) {}
    std::int64_t readAt(std::uint64_t o, std::uint8_t* b, std::size_t n) override { return inner_->readAt(o, b, n); }
    bool writeAt(std::uint64_t o, const std::uint8_t* b, std::size_t n) override { return inner_->writeAt(o, b, n); }
    std::int64_t size() override {
      ++count_;
      return inner_->size();
    }
    bool truncate(std::uint64_t n) override { return inner_->truncate(n); }
    bool sync() override { return inner_->sync(); }
    bool close() override { return inner_->close(); }

   private:
    std::unique_ptr<RawFile> inner_;
    // Refers to an entry of the outer map. Entries of std::map stay where they are when others are
    // added, but the LengthCounter must outlive the handles it gave out.
    int& count_;
  };
};

TEST(CopyFile, BlockEdgesGiveExactCopies) {
  // The lengths lie on 10000 and one byte to either side, on its double, at zero, and at sizes
  // with a remainder: 70001 is seven times 10000 and a single byte.
  for (std::size_t n : {0u, 1u, 9999u, 10000u, 10001u, 20000u, 25000u, 70001u}) {
    SCOPED_TRACE(n);
    MemoryRig rig;
    MemoryFileSystem& disk = rig.disk;
    disk.addDirectory("C:\\CD");
    disk.addDirectory("C:\\HD");
    disk.setFile("C:\\CD\\SRC.PIX", pattern(n));
    LengthCounter counter(disk);
    rig.routeFilesTo(counter);
    Program& program = rig.program;

    // A new destination: created, but ioError -1 as its existence test failed.
    program.state.ioError = 0;
    EXPECT_EQ(copyFile(program.files, program.state.ioError,
                       "C:\\CD\\SRC.PIX", "C:\\HD\\DST.PIX", 1), CopyOutcome::copied);
    EXPECT_EQ(disk.bytes("C:\\HD\\DST.PIX"), pattern(n));
    EXPECT_EQ(program.state.ioError, -1);
    // Read before the second copy below, which opens the source again and would add to the count.
    EXPECT_EQ(counter.sizes["C:/CD/SRC.PIX"], 1) << "the source length is taken once";

    // An existing, longer destination with overwrite 1: exactly the source's
    // bytes afterwards, and ioError 0.
    disk.setFile("C:\\HD\\DST.PIX", pattern(n + 30000, 2));
    // Set to the opposite of the expected value, so the 0 checked below must come from copyFile
    // itself.
    program.state.ioError = -1;
    EXPECT_EQ(copyFile(program.files, program.state.ioError,
                       "C:\\CD\\SRC.PIX", "C:\\HD\\DST.PIX", 1), CopyOutcome::copied);
    EXPECT_EQ(disk.bytes("C:\\HD\\DST.PIX"), pattern(n));
    EXPECT_EQ(program.state.ioError, 0);
    EXPECT_TRUE(noCopyLeftOver(disk));
    EXPECT_EQ(disk.openCount(), 0u);
  }
}

// What ioError and the destination are after each kind of call.
TEST(CopyFile, OverwriteRuleAndIoErrorTable) {
  struct Case {
    const char* what;
    bool sourceThere;
    bool destinationThere;
    bool destinationReadOnly;
    int overwrite;
    bool expectCopied;
    int expectIoError;
  };
  // The outcome and ioError are separate signals. A copy to a new name succeeds with ioError -1,
  // and a kept destination is not copied yet leaves 0, so a caller must not judge success by
  // ioError.
  const Case cases[] = {
      {"new destination, overwrite 0", true, false, false, 0, true, -1},
      {"new destination, overwrite 1", true, false, false, 1, true, -1},
      {"existing destination, overwrite 0 keeps it", true, true, false, 0, false, 0},
      {"existing destination, overwrite 1 replaces it", true, true, false, 1, true, 0},
      {"read-only destination keeps its bytes", true, true, true, 1, false, -1},
      {"missing source leaves the destination", false, true, false, 1, false, -1},
      {"missing source creates nothing", false, false, false, 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRig rig;
    // The folder exists in each row, since a missing one would make the copy fail for a reason the
    // table does not list.
    rig.disk.addDirectory("D");
    if (c.sourceThere) rig.disk.setFile("S.PIX", pattern(12345));
    if (c.destinationThere) rig.disk.setFile("D\\T.BAK", pattern(500, 9));
    if (c.destinationReadOnly) rig.disk.setReadOnly("D\\T.BAK");
    rig.program.state.ioError = 0;
    const bool copied = copyFile(rig.program.files, rig.program.state.ioError,
                                 "S.PIX", "D\\T.BAK", c.overwrite) == CopyOutcome::copied;
    EXPECT_EQ(copied, c.expectCopied);
    EXPECT_EQ(rig.program.state.ioError, c.expectIoError);
    // Exactly one of three end states is allowed: the 12345 source bytes, the 500 old bytes, or no
    // file at all.
    if (c.expectCopied) {
      EXPECT_EQ(rig.disk.bytes("D\\T.BAK"), pattern(12345));
    } else if (c.destinationThere) {
      EXPECT_EQ(rig.disk.bytes("D\\T.BAK"), pattern(500, 9));
    } else {
      EXPECT_FALSE(rig.disk.has("D\\T.BAK"));
    }
    EXPECT_TRUE(noCopyLeftOver(rig.disk));
    EXPECT_EQ(rig.disk.openCount(), 0u);
  }
}

TEST(CopyFile, DestinationDirectoryMissingCreatesNothing) {
  MemoryRig rig;
  rig.disk.setFile("S.PIX", pattern(3000));
  EXPECT_NE(copyFile(rig.program.files, rig.program.state.ioError, "S.PIX", "NOWHERE\\T.PIX", 1), CopyOutcome::copied);
  EXPECT_EQ(rig.program.state.ioError, -1);
  // The exact list also catches a stray file whose name does not end in .CPY.
  EXPECT_EQ(rig.disk.names(), std::vector<std::string>{"S.PIX"});
}

TEST(CopyFile, CopyOntoItselfKeepsTheFile) {
  MemoryRig rig;
  rig.disk.setFile("S.PIX", pattern(23456));
  // Both spellings name one file. A copy that emptied its destination before it had read the
  // source would lose the 23456 bytes.
  EXPECT_EQ(copyFile(rig.program.files, rig.program.state.ioError, "S.PIX", "s.pix", 1), CopyOutcome::copied);
  EXPECT_EQ(rig.disk.bytes("S.PIX"), pattern(23456));
}

// A failure at any one file operation of a copy: the destination is either
// what it was or the complete copy, never shortened, never gone; no copy
// file is left behind and every handle is closed.
TEST(CopyFile, FailureAtEveryOperationLeavesOldOrNew) {
  for (bool destinationThere : {true, false}) {
    for (std::size_t n : {0u, 10000u, 25000u, 140001u}) {
      long total = 0;
      // Round 0 fails nothing and yields the number of operations; the later rounds fail operation
      // 1, 2 and so on up to that number. If round 0 counts 12, rounds 0 to 12 run. The count is
      // taken anew for each size and destination, as the operations differ.
      for (long failAt = 0; failAt == 0 || failAt <= total; ++failAt) {
        SCOPED_TRACE(::testing::Message() << "there " << destinationThere << " size " << n << " fail " << failAt);
        // A new rig each round keeps the effects of one failure out of the next.
        MemoryRig rig;
        MemoryFileSystem& disk = rig.disk;
        disk.addDirectory("HD");
        disk.setFile("CD\\SRC.PIX", pattern(n));
        if (destinationThere) disk.setFile("HD\\DST.PIX", pattern(777, 5));
        FailingFileSystem failing(disk, failAt);
        rig.routeFilesTo(failing);
        Program& program = rig.program;
        const bool copied = copyFile(program.files, program.state.ioError,
                                     "CD\\SRC.PIX", "HD\\DST.PIX", 1) == CopyOutcome::copied;
        if (failAt == 0) {
          total = failing.operations();
          // Without a successful round 0 the total means nothing, so the test stops here.
          ASSERT_TRUE(copied);
        }
        // A round with a failed operation may still report copied. What is required is that the
        // report and the destination's bytes agree.
        if (copied) {
          EXPECT_EQ(disk.bytes("HD\\DST.PIX"), pattern(n));
        } else if (destinationThere) {
          EXPECT_EQ(disk.bytes("HD\\DST.PIX"), pattern(777, 5));
        } else {
          EXPECT_FALSE(disk.has("HD\\DST.PIX"));
        }
        // ioError is checked for failed copies alone, because a successful one leaves -1 or 0
        // depending on whether the destination existed.
        if (!copied) {
          EXPECT_EQ(program.state.ioError, -1);
        }
        EXPECT_EQ(disk.bytes("CD\\SRC.PIX"), pattern(n));
        EXPECT_TRUE(noCopyLeftOver(disk));
        EXPECT_EQ(disk.openCount(), 0u);
      }
      // Guards the loop itself: if the copy bypassed the failing disk, the total would be 0 and
      // the test would pass after one round.
      EXPECT_GT(total, 5);
    }
  }
}

struct EntryRig : MemoryRig {
  EntryRig() {
    installGame("C:\\CARMA\\");
    // restoreSelected works on the selected record, so this number must match the one given to
    // pixPath below, or the tests would watch the wrong file.
    program.state.curPed = 3;
    pix = pixPath(program, 3);
    bak = siblingPath(pix, ".BAK");
    tmp = siblingPath(pix, ".TMP");
  }
  std::string pix, bak, tmp;
};

TEST(Restore, WithoutBackupTheFileStaysIntact) {
  EntryRig rig;
  rig.disk.setFile(rig.pix, pattern(30000));
  EXPECT_EQ(restoreSelected(rig.program).result, RestoreOutcome::noBackup);
  EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(30000));
  // The rig starts without files, so one name means that neither a backup nor a temporary file was
  // made.
  EXPECT_EQ(rig.disk.names().size(), 1u);
}

TEST(Restore, PutsTheBackupBackAndKeepsIt) {
  EntryRig rig;
  rig.disk.setFile(rig.pix, pattern(5000, 3));
  rig.disk.setFile(rig.bak, pattern(30000));
  // Planted as a marker: a new scan of the record would replace it.
  rig.program.frames.frameName[3][1] = "OLDNAME1.PIX";
  // The first round replaces 5000 bytes with 30000; the second shows that the backup was not used
  // up and can be restored over an identical file.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(restoreSelected(rig.program).result, RestoreOutcome::restored);
    EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(30000));
    EXPECT_EQ(rig.disk.bytes(rig.bak), pattern(30000));
  }
  EXPECT_EQ(rig.program.frames.frameName[3][1], "OLDNAME1.PIX") << "no new scan";
  // The PIX file missing altogether is restored too.
  rig.disk.remove(rig.pix);
  EXPECT_EQ(restoreSelected(rig.program).result, RestoreOutcome::restored);
  EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(30000));
}

TEST(Restore, ReadOnlyPixFileIsReportedAndKept) {
  EntryRig rig;
  rig.disk.setFile(rig.pix, pattern(5000, 3));
  rig.disk.setReadOnly(rig.pix);
  // With a backup present, the result cannot be noBackup, so the read-only state decides.
  rig.disk.setFile(rig.bak, pattern(30000));
  EXPECT_EQ(restoreSelected(rig.program).result, RestoreOutcome::readOnly);
  EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(5000, 3));
}

TEST(Restore, FailureAtEveryOperationLeavesOldOrBackup) {
  long total = 0;
  for (long failAt = 0; failAt == 0 || failAt <= total; ++failAt) {
    SCOPED_TRACE(failAt);
    MemoryRig rig;
    MemoryFileSystem& disk = rig.disk;
    FailingFileSystem failing(disk, failAt);
    rig.routeFilesTo(failing);
    Program& program = rig.program;
    loadCatalogue(program);
    program.state.pixDir = "G\\DATA\\PIXELMAP\\";
    program.state.curPed = 31;
    const std::string pix = pixPath(program, 31);
    disk.setFile(pix, pattern(4321, 4));
    disk.setFile(siblingPath(pix, ".BAK"), pattern(34567));
    const RestoreOutcome outcome = restoreSelected(program).result;
    if (failAt == 0) {
      total = failing.operations();
      ASSERT_EQ(outcome, RestoreOutcome::restored);
    }
    // The reported outcome selects the expected bytes: 34567 from the backup if restored,
    // otherwise the old 4321.
    EXPECT_EQ(disk.bytes(pix), outcome == RestoreOutcome::restored ? pattern(34567) : pattern(4321, 4));
    if (outcome != RestoreOutcome::restored) {
      // A restore may fail only because an operation was made to fail, not for a reason of its
      // own.
      EXPECT_TRUE(failing.failed());
    }
    EXPECT_EQ(disk.bytes(siblingPath(pix, ".BAK")), pattern(34567));
    EXPECT_TRUE(noCopyLeftOver(disk));
    EXPECT_EQ(disk.openCount(), 0u);
  }
}

// The backup an import makes before it rewrites the PIX file: the file as
// it was read, made only when there is none.
bool backUpForImport(EntryRig& rig) {
  PixRewrite rewrite(rig.program.files, rig.pix);
  // The backup is tried only after a successful open, and false does not tell which step failed.
  // The rewrite ends with this function without replacing the PIX file, so the tests see the
  // backup step alone.
  return rewrite.open() == ImportProblem::none && rewrite.backUp();
}

TEST(BackupBeforeImport, BackupOnceAndThePixFileKept) {
  EntryRig rig;
  rig.disk.setFile(rig.pix, pattern(26000, 1));
  EXPECT_TRUE(backUpForImport(rig));
  EXPECT_EQ(rig.disk.bytes(rig.bak), pattern(26000, 1));
  EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(26000, 1)) << "the PIX file stays until replaced";
  EXPECT_FALSE(rig.disk.has(rig.tmp)) << "the PIX file itself is read";

  // A later import: the PIX file has changed, the backup stays.
  rig.disk.setFile(rig.pix, pattern(19000, 2));
  // An existing backup counts as success. It keeps the 26000 bytes of the first import although
  // the PIX file now holds 19000 others.
  EXPECT_TRUE(backUpForImport(rig));
  EXPECT_EQ(rig.disk.bytes(rig.bak), pattern(26000, 1));
  EXPECT_EQ(rig.disk.names().size(), 2u);
}

TEST(BackupBeforeImport, RefusesWhenNoBackupCanBeMade) {
  EntryRig rig;
  rig.disk.setFile(rig.pix, pattern(2600));
  // The PIX file can be held, but no file can be made in its folder.
  class NoNewFiles : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Creation alone is refused; other calls still reach the disk, so the PIX file can be opened
    // and the refusal comes at the backup.
    std::unique_ptr<NewFile> create(std::string_view, Links) override { return nullptr; }
  } noNewFiles(rig.disk);
  rig.routeFilesTo(noNewFiles);
  EXPECT_FALSE(backUpForImport(rig));
  EXPECT_EQ(rig.disk.bytes(rig.pix), pattern(2600));
  EXPECT_EQ(rig.disk.names().size(), 1u);

  // Nor in a read-only folder, where not even the hold can be taken.
  rig.routeFilesTo(rig.disk);
  // The program is back on the plain disk, so this refusal comes from the folder, marked read-only
  // by the second argument, and not from the wrapper.
  rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP", true);
  EXPECT_FALSE(backUpForImport(rig));
  EXPECT_EQ(rig.disk.names().size(), 1u);
}

// The first start of a CD installation copies the 31 PIX files from the CD
// (found without regard to case), marks record 2 "CD" and scans twice.
TEST(CdInstallation, FirstStartCopiesEveryPixFile) {
  MemoryRig rig;
  rig.program.commandTail = "-dir -cd";
  rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP");
  loadCatalogue(rig.program);
  for (int e = 1; e <= kPeds; ++e) {
    // Length and seed both depend on the record, from 1977 bytes for record 1 to 31287 for record
    // 31, so a file copied under the wrong name shows. The older ZIM.PIX is longer than them all,
    // so a leftover tail shows too.
    rig.disk.setFile("D:\\data\\pixelmap\\" + rig.program.catalogue.entry[e].pixFile,
                     pattern(1000 + 977 * e, e));
  }
  // An older copy on the hard disk is replaced.
  rig.disk.setFile("C:\\CARMA\\DATA\\PIXELMAP\\ZIM.PIX", pattern(90000, 99));
  // Both answers are queued before startUp, which asks for them during its single call: first the
  // game's folder, then the CD's.
  rig.frontend.type("C:\\CARMA\r");
  rig.frontend.type("D:\\\r");
  startUp(rig.program);
  for (int e = 1; e <= kPeds; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(rig.disk.bytes(pixPath(rig.program, e)), pattern(1000 + 977 * e, e));
    EXPECT_EQ(rig.program.frames.pedExists[e], 1);
  }
  const auto& config = rig.disk.bytes("PED_INFO.CFG");
  // Stops the test on a wrong length, since the checks below index up to 131, the last byte.
  ASSERT_EQ(config.size(), 132u);
  EXPECT_EQ(config[128], 2);
  EXPECT_EQ(config[129], 0);
  EXPECT_EQ(config[130], 'C');
  EXPECT_EQ(config[131], 'D');
  EXPECT_EQ(rig.program.state.cdFlag, "CD");
  int notices = 0, scans = 0;
  // Counts what is still on the screen at the end, so each message must keep a row of its own.
  for (int row = 1; row <= kRows; ++row) {
    const std::string line = testing::trimmedRow(rig.pc, row);
    if (line == "Copying files from CD (First time load only)...") ++notices;
    if (line == "Initializing, Please Wait...") ++scans;
  }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(scans, 2);
  EXPECT_TRUE(noCopyLeftOver(rig.disk));
}

// On the real disk: names found without regard to case, a longer file
// replaced in place, nothing left beside it.
TEST(CopyFilePosix, CopiesOnTheHostDisk) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "cd/data/pixelmap");
  std::filesystem::create_directories(dir / "hd/DATA/PIXELMAP");
  const Bytes source = pattern(31234);
  {
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the copy reads it.
    std::ofstream(dir / "cd/data/pixelmap/zim.pix", std::ios::binary)
        .write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    std::ofstream(dir / "hd/DATA/PIXELMAP/ZIM.PIX", std::ios::binary) << std::string(50000, 'x');
  }
  PosixFileSystem host;
  MemoryRig rig;
  // Only file access moves to the host; the program's state stays in the rig.
  rig.routeFilesTo(host);
  Program& program = rig.program;
  EXPECT_EQ(copyFile(program.files, program.state.ioError, dir.path() + "\\CD\\DATA\\PIXELMAP\\ZIM.PIX",
                     dir.path() + "\\HD\\DATA\\PIXELMAP\\ZIM.PIX", 1),
            CopyOutcome::copied);
  EXPECT_EQ(program.state.ioError, 0);
  std::ifstream in(dir / "hd/DATA/PIXELMAP/ZIM.PIX", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, source);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "hd/DATA/PIXELMAP")) ++entries;
  // One entry rules out both a leftover temporary file and a second file in another spelling.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace amble
