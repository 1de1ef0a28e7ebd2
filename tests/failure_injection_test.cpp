// Whole commands over a disk that fails its n-th operation, for every n from
// 1 to the number of operations of a clean run (and one more): export,
// export-all, import, import-all and restore through the main loop, and the
// first start of a CD installation. Afterwards every file is either as it
// was or completely updated, the backup is the original, nothing is left
// open or half-written beside the game files, and the status row claims
// success only for work that was really done.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "testkit/test_files.h"
#include "app/shell.h"
#include "convert/file_copy.h"
#include "peds/palettes.h"
#include "peds/scan.h"
#include "ui/panels.h"
#include "tests/support/frame_gif.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Frame;

const char* const kGameDir = "C:\\CARMA\\";
const char* const kPix = "C:\\CARMA\\DATA\\PIXELMAP\\ZIM.PIX";
const char* const kBak = "C:\\CARMA\\DATA\\PIXELMAP\\ZIM.BAK";

// Names every operation of a clean run, so that a failure can be told by
// what it hit: "open-read ZIMWLK02.GIF", "write new C:\...\ZIM.PIX", ...
// It counts what the failing disk counts (inspect is no operation there).
class OperationLog : public ForwardingFileSystem {
 public:
  explicit OperationLog(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override {
    log.push_back((access == Access::read ? "open-read " : "open-write ") + std::string(path));
    auto file = inner_.open(path, access);
    if (!file) return nullptr;
    return std::make_unique<Logged<RawFile>>(std::move(file), std::string(path), log);
  }
  bool remove(std::string_view path) override {
    log.push_back("remove " + std::string(path));
    return inner_.remove(path);
  }
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    log.push_back("create " + std::string(target));
    auto file = inner_.create(target, links);
    if (!file) return nullptr;
    return std::make_unique<LoggedNew>(std::move(file), "new " + std::string(target), log);
  }
  LockAttempt lock(std::string_view path) override {
    log.push_back("lock " + std::string(path));
    return inner_.lock(path);
  }
  std::vector<std::string> log;

 private:
  // Each operation of a file noted, then done.
  template <typename File>
  class Logged : public File {
   public:
    Logged(std::unique_ptr<File> inner, std::string path, std::vector<std::string>& log)
        : inner_(std::move(inner)), path_(std::move(path)), log_(log) {}
    std::int64_t readAt(std::uint64_t o, std::uint8_t* b, std::size_t n) override {
      note("read");
      return inner_->readAt(o, b, n);
    }
    bool writeAt(std::uint64_t o, const std::uint8_t* b, std::size_t n) override {
      note("write");
      return inner_->writeAt(o, b, n);
    }
    std::int64_t size() override {
      note("size");
      return inner_->size();
    }
    bool truncate(std::uint64_t n) override {
      note("truncate");
      return inner_->truncate(n);
    }
    bool sync() override {
      note("sync");
      return inner_->sync();
    }
    bool close() override {
      note("close");
      return inner_->close();
    }

   protected:
    void note(const char* what) { log_.push_back(std::string(what) + " " + path_); }
    std::unique_ptr<File> inner_;
    std::string path_;
    std::vector<std::string>& log_;
  };
  class LoggedNew : public Logged<NewFile> {
   public:
    using Logged<NewFile>::Logged;
    Commit commit(bool overwrite) override {
      note("commit");
      return inner_->commit(overwrite);
    }
  };
};

std::vector<Frame> originalFrames() { return fixtures::walkingFigure("ZIM", 3, 24, 40, 0); }

std::vector<Frame> editedFrames() {
  std::vector<Frame> frames = originalFrames();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    for (auto& p : frames[k].pixels) p = static_cast<std::uint8_t>(p ^ (0x11 * (k + 1)));
  }
  return frames;
}

// The game in memory: ZIM.PIX (entry 1) with three frames, the palette, and
// GIF files of the three frames edited, in the current directory.
void putGame(testing::MemoryRig& rig) {
  rig.installGame(kGameDir);
  rig.putPix(1, fixtures::pixFile(originalFrames()));
  rig.disk.setFile("C:\\CARMA\\data\\reg\\palettes\\drrender.pal", fixtures::paletteFile(fixtures::demoPalette()));
  for (const Frame& f : editedFrames()) rig.disk.setFile(f.name.substr(0, 8) + ".GIF", testing::gifOf(f));
}

// The main screen over a disk that fails its failAt-th operation (none for
// 0). The scan and the colour table are made beforehand on the sound disk,
// as start-up had made them, so that the count covers the command alone.
struct CommandRig : testing::MemoryRig {
  explicit CommandRig(long failAt, const std::function<void(MemoryFileSystem&)>& prepare)
      : failing(disk, failAt), log(failing) {
    putGame(*this);
    if (prepare) prepare(disk);
    scanPixFiles(program);
    buildBmpPalette(program);
    routeFilesTo(failAt == 0 ? static_cast<FileSystem&>(log) : failing);
    drawMainScreen();
  }
  void run(const std::vector<std::string>& keys) {
    frontend.press(keys);
    // Keys that no command uses, for a size display (a header read that
    // failed gives a frame another size) to wait for.
    runMainLoop({"X", "X", "X"});
  }
  // The status row's text, without the background pattern behind it.
  std::string status() const {
    std::string row = pc.rowText(24);
    row.erase(row.find_last_not_of(" \xB0") + 1);
    return row;
  }
  bool statusStarts(const std::string& text) const { return status().rfind(text, 0) == 0; }
  bool has(const std::string& text) const { return status().find(text) != std::string::npos; }
  // Nothing half-written or temporary is left beside the game's files,
  // unless deleting that very file is what failed.
  void expectNoStrays(const std::string& failed = "") const {
    for (const std::string& name : disk.names()) {
      if (failed.rfind("remove ", 0) == 0 && MemoryFileSystem::normalise(failed.substr(7)) == name) continue;
      for (const char* stray : {".TMP", ".NEW", ".CPY"}) {
        EXPECT_FALSE(name.size() >= 4 && name.compare(name.size() - 4, 4, stray) == 0) << name;
      }
    }
    EXPECT_EQ(disk.openCount(), 0u);
  }

  FailingFileSystem failing;
  OperationLog log;
};

// Runs `command` once on a sound disk (its operations logged), then once
// for every operation failing, and hands each failing run to `check` with
// the name of the operation that failed. Returns the clean run's count.
long sweep(const std::vector<std::string>& keys, const std::function<void(MemoryFileSystem&)>& prepare,
           const std::function<void(CommandRig& clean)>& checkClean,
           const std::function<void(CommandRig&, const std::string& failed)>& check) {
  std::vector<std::string> operations;
  {
    CommandRig clean(0, prepare);
    clean.run(keys);
    operations = clean.log.log;
    checkClean(clean);
    clean.expectNoStrays();
  }
  const long total = static_cast<long>(operations.size());
  std::printf("%s: %ld file operations, each failed in turn\n",
              ::testing::UnitTest::GetInstance()->current_test_info()->name(), total);
  for (long n = 1; n <= total + 1; ++n) {
    const std::string failed = n <= total ? operations[static_cast<std::size_t>(n - 1)] : "nothing";
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(total) + " fails: " + failed);
    CommandRig rig(n, prepare);
    rig.run(keys);
    check(rig, failed);
    rig.expectNoStrays(failed);
    if (::testing::Test::HasFailure()) break;  // one broken case tells enough
  }
  return total;
}

const std::string kDown = key::extended(key::down);
const std::string kRight = key::extended(key::right);

TEST(FailureInjection, Export) {
  Bytes good;
  const long total = sweep(
      {kRight, kDown, "E"}, nullptr,
      [&](CommandRig& clean) {
        ASSERT_EQ(clean.status(), "Exported To: ZIMWLK02.BMP");
        good = clean.disk.bytes("ZIMWLK02.BMP");
        ASSERT_EQ(good.size(), 1078u + 24 * 40);
      },
      [&](CommandRig& rig, const std::string&) {
        if (rig.statusStarts("Exported To:")) {
          EXPECT_EQ(rig.disk.bytes("ZIMWLK02.BMP"), good) << rig.status();
        }
        EXPECT_EQ(rig.disk.bytes(kPix), fixtures::pixFile(originalFrames()));
      });
  EXPECT_GT(total, 5);
}

TEST(FailureInjection, ExportAll) {
  std::map<std::string, Bytes> good;
  sweep(
      {std::string(1, key::ctrlE)}, nullptr,
      [&](CommandRig& clean) {
        ASSERT_EQ(clean.status(), "All Old Granny files exported.");
        for (const Frame& f : originalFrames()) good[f.name.substr(0, 8) + ".BMP"] = clean.disk.bytes(f.name.substr(0, 8) + ".BMP");
      },
      [&](CommandRig& rig, const std::string&) {
        if (rig.statusStarts("All ")) {
          for (const auto& [name, bytes] : good) EXPECT_EQ(rig.disk.bytes(name), bytes) << name;
        } else {
          EXPECT_TRUE(rig.statusStarts("Error: 1 of the Old Granny files could not be exported.")) << rig.status();
        }
      });
}

// The PIX file with each of the three frames either as it was or as its GIF
// has it (bit k set: frame k + 1 imported).
Bytes mixed(unsigned imported) {
  std::vector<Frame> frames = originalFrames();
  const std::vector<Frame> edited = editedFrames();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (imported & (1u << k)) frames[k] = edited[k];
  }
  return fixtures::pixFile(frames);
}

// Which frames the PIX file holds imported, or -1 when it is no such file.
int importedFrames(const Bytes& pix) {
  for (unsigned m = 0; m < 8; ++m) {
    if (pix == mixed(m)) return static_cast<int>(m);
  }
  return -1;
}

// A failure when the program tests whether a GIF file is there cannot be
// told from a missing file: the frame is then skipped as one without a GIF.
bool gifTestFailed(const std::string& failed) {
  return failed.rfind("open-read ", 0) == 0 && failed.size() > 4 && failed.compare(failed.size() - 4, 4, ".GIF") == 0;
}

TEST(FailureInjection, ImportMakesTheBackupOnce) {
  const Bytes original = fixtures::pixFile(originalFrames());
  const long total = sweep(
      {kRight, kDown, "I"}, nullptr,
      [&](CommandRig& clean) {
        ASSERT_EQ(clean.status(), "Imported From ZIMWLK02.GIF");
        ASSERT_EQ(clean.disk.bytes(kPix), mixed(2));
        ASSERT_EQ(clean.disk.bytes(kBak), original);
      },
      [&](CommandRig& rig, const std::string&) {
        const int state = importedFrames(rig.disk.bytes(kPix));
        EXPECT_TRUE(state == 0 || state == 2) << state;
        if (rig.disk.has(kBak)) {
          EXPECT_EQ(rig.disk.bytes(kBak), original);
        }
        if (rig.has("Imported From")) {
          EXPECT_EQ(state, 2) << rig.status();
        }
      });
  // The import opens the picture and the PIX file once each.
  EXPECT_GT(total, 12);
}

TEST(FailureInjection, ImportAllOverAnEarlierBackup) {
  const Bytes original = fixtures::pixFile(originalFrames());
  // An import made earlier: frame 1 already edited, the backup the original.
  auto prepare = [&](MemoryFileSystem& disk) {
    disk.setFile(kBak, original);
    disk.setFile(kPix, mixed(1));
  };
  sweep(
      {std::string(1, key::ctrlI)}, prepare,
      [&](CommandRig& clean) {
        ASSERT_EQ(clean.status(), "Imported From all Old Granny Files.");
        ASSERT_EQ(clean.disk.bytes(kPix), mixed(7));
      },
      [&](CommandRig& rig, const std::string& failed) {
        const int state = importedFrames(rig.disk.bytes(kPix));
        // The three frames go in with one rewrite: a failure keeps the file
        // from before it (frame 1 imported earlier), or a failure on a GIF
        // file leaves that frame out of it. A failure before the series (the
        // PIX file read, the hold taken) stops it whole, and says so.
        const bool onGif = failed.size() > 4 && failed.compare(failed.size() - 4, 4, ".GIF") == 0;
        EXPECT_TRUE(state == 7 || state == 1 || (onGif && (state == 5 || state == 3))) << state;
        if (state == 1 && !onGif) {
          EXPECT_TRUE(rig.statusStarts("Error:")) << rig.status();
        }
        EXPECT_EQ(rig.disk.bytes(kBak), original);
        if (rig.statusStarts("Imported From all") && !gifTestFailed(failed)) {
          EXPECT_EQ(state, 7) << rig.status();
        }
        if (state != 7 && !gifTestFailed(failed)) {
          EXPECT_TRUE(rig.statusStarts("Error:")) << rig.status();
        }
      });
}

TEST(FailureInjection, Restore) {
  const Bytes original = fixtures::pixFile(originalFrames());
  auto prepare = [&](MemoryFileSystem& disk) {
    disk.setFile(kBak, original);
    disk.setFile(kPix, mixed(5));
  };
  sweep(
      {"R"}, prepare,
      [&](CommandRig& clean) {
        ASSERT_EQ(clean.status(), "ZIM.PIX Restored from backup.");
        ASSERT_EQ(clean.disk.bytes(kPix), original);
      },
      [&](CommandRig& rig, const std::string& failed) {
        const Bytes& now = rig.disk.bytes(kPix);
        EXPECT_TRUE(now == original || now == mixed(5));
        EXPECT_EQ(rig.disk.bytes(kBak), original);
        if (rig.has("Restored from backup")) {
          EXPECT_EQ(now, original);
        } else if (failed != "nothing") {
          EXPECT_TRUE(rig.statusStarts("Error:")) << rig.status();
        }
      });
}

// The first start of a CD installation copies all 31 PIX files; with any
// one operation failing, every file on the hard disk is its old self (or
// missing, as before) or the CD's file whole.
TEST(FailureInjection, CdCopyAtFirstStart) {
  auto cdFile = [](int e) { return Bytes(static_cast<std::size_t>(60 + 7 * e), static_cast<std::uint8_t>(e)); };
  auto build = [&](testing::MemoryRig& rig) {
    rig.disk.addDirectory("C:\\CARMA\\DATA\\PIXELMAP");
    loadCatalogue(rig.program);
    for (int e = 1; e <= kPeds; ++e) {
      rig.disk.setFile("D:\\DATA\\PIXELMAP\\" + rig.program.catalogue.entry[static_cast<std::size_t>(e)].pixFile,
                       cdFile(e));
    }
    rig.disk.setFile(kPix, Bytes(500, 0xEE));  // an older copy of entry 1
    rig.frontend.type("C:\\CARMA\r");
    rig.frontend.type("D:\\\r");
    rig.program.commandTail = "-dir -cd";
  };
  std::vector<std::string> operations;
  {
    testing::MemoryRig rig;
    build(rig);
    OperationLog log(rig.disk);
    rig.routeFilesTo(log);
    startUp(rig.program);
    operations = log.log;
    for (int e = 1; e <= kPeds; ++e) ASSERT_EQ(rig.disk.bytes(pixPath(rig.program, e)), cdFile(e));
  }
  const long total = static_cast<long>(operations.size());
  ASSERT_GT(total, 31 * 5);
  std::printf("CdCopyAtFirstStart: %ld file operations, each failed in turn\n", total);
  for (long n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " fails: " +
                 (n <= total ? operations[static_cast<std::size_t>(n - 1)] : "nothing"));
    testing::MemoryRig rig;
    build(rig);
    FailingFileSystem failing(rig.disk, n);
    rig.routeFilesTo(failing);
    try {
      startUp(rig.program);
    } catch (const ProgramEnd&) {
      // The game directory could not be confirmed: nothing may be copied.
    }
    const MemoryFileSystem& disk = rig.disk;
    for (int e = 1; e <= kPeds; ++e) {
      const std::string pix = pixPath(rig.program, e);
      const Bytes& now = disk.bytes(pix);
      if (e == 1) {
        EXPECT_TRUE(now == cdFile(1) || now == Bytes(500, 0xEE)) << pix;
      } else {
        EXPECT_TRUE(!disk.has(pix) || now == cdFile(e)) << pix;
      }
    }
    for (const std::string& name : disk.names()) EXPECT_EQ(name.find(".CPY"), std::string::npos) << name;
    EXPECT_EQ(disk.openCount(), 0u);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace amble
