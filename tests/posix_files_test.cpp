// The POSIX file services under the conditions a careful user meets: pipes
// and devices where files should be, read-only and foreign-owned files,
// symbolic links, two programs at once, files written anew beside their
// target. Runs on the real disk in a scratch folder.
#include "host/posix_files.h"

#include <signal.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/termination.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/pix_builder.h"

namespace amble {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

void put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(fixtures::writeFile(path, fixtures::Bytes(text.begin(), text.end())));
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Writes `text` as the new content of `target` and commits it.
Commit writeNew(FileSystem& files, const std::string& target, const std::string& text,
                Links links = Links::follow, bool overwrite = true) {
  int ioError = 0;
  DosFile file(files, ioError);
  if (!file.openNew(target, links)) return Commit::failed;
  file.write(text, 1);
  return file.commit(overwrite);
}

TEST(PosixFiles, PipesDevicesAndFoldersAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "PIPE.GIF").c_str(), 0644), 0);
  fs::create_directory(dir / "FOLDER.PIX");
  fs::create_symlink("/dev/zero", dir / "DEVICE.PAL");
  PosixFileSystem files;
  for (const char* name : {"PIPE.GIF", "FOLDER.PIX", "DEVICE.PAL"}) {
    SCOPED_TRACE(name);
    const auto start = Clock::now();
    EXPECT_EQ(files.open(dir / name, Access::read), nullptr);
    EXPECT_EQ(files.open(dir / name, Access::readWrite), nullptr);
    EXPECT_EQ(files.create(dir / name, Links::follow), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "an open waited";
    const FileInfo info = files.inspect(dir / name);
    EXPECT_EQ(info.kind, FileKind::other);
  }
  EXPECT_EQ(files.inspect(dir / "MISSING.GIF").kind, FileKind::missing);
  put(dir / "A.GIF", "GIF89a");
  EXPECT_EQ(files.inspect(dir / "a.gif").kind, FileKind::regular);
}

// Characters above ASCII come from the keyboard in code page 437: a folder
// whose name has them on disk in UTF-8 is found by the path typed so.
TEST(PosixFiles, AnAccentedFolderTypedInTheCodePageIsFound) {
  TempDir dir;
  fs::create_directories(dir / "Jeux \xc3\xa9t\xc3\xa9/DATA");
  put(dir / "Jeux \xc3\xa9t\xc3\xa9/DATA/ZIM.PIX", "pix");
  PosixFileSystem files;
  const std::string typed = dir / "jeux \x82t\x82\\DATA\\ZIM.PIX";  // "jeux été" in code page 437
  EXPECT_EQ(files.inspect(typed).kind, FileKind::regular);
  ASSERT_NE(files.open(typed, Access::read), nullptr);
  // A file made there lands in that folder.
  EXPECT_EQ(writeNew(files, dir / "jeux \x82t\x82\\DATA\\NEW.BMP", "bmp"), Commit::done);
  EXPECT_EQ(slurp(dir / "Jeux \xc3\xa9t\xc3\xa9/DATA/NEW.BMP"), "bmp");
}

// Both ways of writing beside: unnamed (O_TMPFILE) and under a working name.
class NewFiles : public ::testing::TestWithParam<bool> {
 protected:
  PosixFileSystem files{PosixFileSystem::Options{3000, GetParam()}};
  TempDir dir;
};

TEST_P(NewFiles, TheTargetIsOldOrNewAndNothingIsLeftBeside) {
  const std::string target = dir / "ZIM.PIX";
  put(target, "old bytes, longer than the new");
  {
    int ioError = 0;
    DosFile file(files, ioError);
    ASSERT_TRUE(file.openNew(target));
    file.write("new", 1);
    file.flush();
    EXPECT_EQ(slurp(target), "old bytes, longer than the new") << "visible before the commit";
    EXPECT_EQ(file.commit(), Commit::done);
    EXPECT_EQ(ioError, 0);
  }
  EXPECT_EQ(slurp(target), "new");
  {
    int ioError = 0;
    DosFile file(files, ioError);
    ASSERT_TRUE(file.openNew(target));
    file.write("dropped", 1);
    file.close();  // no commit: dropped
  }
  EXPECT_EQ(slurp(target), "new");
  // Without overwrite an existing file is kept and a missing one made.
  EXPECT_EQ(writeNew(files, target, "other", Links::follow, false), Commit::targetExists);
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(writeNew(files, dir / "ZIM.BAK", "backup", Links::follow, false), Commit::done);
  EXPECT_EQ(slurp(dir / "ZIM.BAK"), "backup");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"ZIM.PIX", "ZIM.BAK"}));
}

// A batch: every commit says done, nothing is in place before the end, and
// at the end every file is (more files than are kept open at once, one
// target twice: the later one wins). A target that became a folder
// meanwhile is named and left as it is.
TEST_P(NewFiles, ABatchPutsItsFilesInPlaceAtItsEnd) {
  constexpr int kCount = 70;
  const auto name = [&](int i) { return dir / ("F" + std::to_string(i) + ".BMP"); };
  for (int i = 0; i < kCount; i += 2) put(name(i), "old " + std::to_string(i));
  std::vector<std::string> kept;
  {
    FileBatch batch(files);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(writeNew(files, name(i), "first " + std::to_string(i), Links::replace), Commit::done) << i;
    }
    EXPECT_EQ(writeNew(files, name(kCount - 1), "again", Links::replace), Commit::done);
    EXPECT_EQ(writeNew(files, name(kCount), "into a folder", Links::replace), Commit::done);
    // Before the end: the first files were put in place with the first part
    // of the batch, the last ones not yet.
    EXPECT_EQ(slurp(name(kCount - 2)), "old " + std::to_string(kCount - 2));
    EXPECT_FALSE(fs::exists(name(kCount - 1)));
    ASSERT_TRUE(fs::create_directory(name(kCount)));
    put(name(kCount) + "/inside", "x");
    kept = batch.finish();
    EXPECT_TRUE(batch.finish().empty()) << "once only";
  }
  EXPECT_EQ(kept, std::vector<std::string>{name(kCount)});
  for (int i = 0; i < kCount - 1; ++i) EXPECT_EQ(slurp(name(i)), "first " + std::to_string(i)) << i;
  EXPECT_EQ(slurp(name(kCount - 1)), "again");
  EXPECT_TRUE(fs::is_directory(name(kCount)));
  EXPECT_EQ(entries(dir.path()).size(), static_cast<std::size_t>(kCount + 1)) << "nothing left beside";
  // After the batch, commits are at once again.
  EXPECT_EQ(writeNew(files, name(0), "alone", Links::replace), Commit::done);
  EXPECT_EQ(slurp(name(0)), "alone");
}

TEST_P(NewFiles, AReplacedFileKeepsItsModeAndOwner) {
  for (mode_t mode : {0600, 0640, 0664, 0755}) {
    SCOPED_TRACE(mode);
    const std::string target = dir / "ZIM.PIX";
    put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_EQ(writeNew(files, target, "new"), Commit::done);
    EXPECT_EQ(modeOf(target), mode);
  }
  if (::geteuid() == 0) {
    const std::string target = dir / "OWNED.PIX";
    put(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(writeNew(files, target, "new"), Commit::done);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST_P(NewFiles, AReadOnlyFileIsNeverReplaced) {
  const std::string target = dir / "ZIM.PIX";
  put(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_FALSE(files.inspect(target).writable);
  EXPECT_EQ(writeNew(files, target, "new"), Commit::failed);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(modeOf(target), 0444u);
  // Made read-only while being written: still kept.
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  int ioError = 0;
  DosFile file(files, ioError);
  ASSERT_TRUE(file.openNew(target));
  file.write("new", 1);
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(file.commit(), Commit::failed);
  EXPECT_EQ(ioError, -1);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"ZIM.PIX"}));
}

TEST_P(NewFiles, LinksAreFollowedForGameFilesAndReplacedForExports) {
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "here");
  put(dir / "real/ZIM.PIX", "game");
  ASSERT_EQ(::chmod((dir / "real/ZIM.PIX").c_str(), 0600), 0);
  fs::create_symlink("../real/ZIM.PIX", dir / "here/ZIM.PIX");
  ASSERT_EQ(writeNew(files, dir / "here/ZIM.PIX", "edited", Links::follow), Commit::done);
  EXPECT_TRUE(fs::is_symlink(dir / "here/ZIM.PIX"));
  EXPECT_EQ(slurp(dir / "real/ZIM.PIX"), "edited");
  EXPECT_EQ(modeOf(dir / "real/ZIM.PIX"), 0600u);

  // An export over a link replaces the link; the file it led to, and the
  // folder a dangling one pointed into, stay as they were.
  put(dir / "real/NOTES.TXT", "unrelated");
  fs::create_symlink("../real/NOTES.TXT", dir / "here/A.BMP");
  fs::create_symlink("../real/NEW.BMP", dir / "here/B.BMP");
  ASSERT_EQ(writeNew(files, dir / "here/A.BMP", "bmp", Links::replace), Commit::done);
  ASSERT_EQ(writeNew(files, dir / "here/B.BMP", "bmp", Links::replace), Commit::done);
  for (const char* name : {"here/A.BMP", "here/B.BMP"}) {
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(slurp(dir / name), "bmp") << name;
  }
  EXPECT_EQ(slurp(dir / "real/NOTES.TXT"), "unrelated");
  EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"ZIM.PIX", "NOTES.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Unnamed, NewFiles, ::testing::Values(true));
INSTANTIATE_TEST_SUITE_P(Named, NewFiles, ::testing::Values(false));

TEST(PosixFiles, AHoldKeepsOutASecondProgramUntilReleased) {
  TempDir dir;
  const std::string pix = dir / "ZIM.PIX";
  put(pix, "game");
  PosixFileSystem first;
  // The second stands for another copy of the program: its own lock file
  // descriptor, as a second process would have.
  PosixFileSystem second(PosixFileSystem::Options{200, true});
  LockAttempt held = first.lock(pix);
  ASSERT_EQ(held.outcome, LockOutcome::held);
  LockAttempt again = first.lock(dir / "zim.pix");  // held already: given again
  EXPECT_EQ(again.outcome, LockOutcome::held);

  const auto start = Clock::now();
  EXPECT_EQ(second.lock(pix).outcome, LockOutcome::busy);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::seconds(2));

  held.lock.reset();
  EXPECT_EQ(second.lock(pix).outcome, LockOutcome::busy) << "one hold is still there";
  again.lock.reset();
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"ZIM.PIX"})) << "the lock file is removed";
  LockAttempt taken = second.lock(pix);
  EXPECT_EQ(taken.outcome, LockOutcome::held);

  // Another process, really: a child that asks while we hold it.
  const pid_t child = ::fork();
  if (child == 0) {
    PosixFileSystem mine(PosixFileSystem::Options{100, true});
    ::_exit(mine.lock(pix).outcome == LockOutcome::busy ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PosixFiles, AHoldOnALinkHoldsTheFileItLeadsTo) {
  TempDir dir;
  put(dir / "ZIM.PIX", "game");
  fs::create_symlink("ZIM.PIX", dir / "LINK.PIX");
  PosixFileSystem first;
  PosixFileSystem second(PosixFileSystem::Options{50, true});
  LockAttempt held = first.lock(dir / "LINK.PIX");
  ASSERT_EQ(held.outcome, LockOutcome::held);
  EXPECT_EQ(second.lock(dir / "ZIM.PIX").outcome, LockOutcome::busy);
}

TEST(PosixFiles, TakingAHoldRemovesOnlyAbandonedWorkingFilesOfThatFile) {
  TempDir dir;
  put(dir / "ZIM.PIX", "game");
  const std::string stale = ".ZIM.PIX.amblecraft-4242-1-0000abcd.new";
  const std::string staleBackup = ".ZIM.BAK.amblecraft-4242-2-0000abce.new";
  const std::string live = ".ZIM.PIX.amblecraft-1-3-0000abcf.new";
  const std::string otherFile = ".MOO.PIX.amblecraft-4242-4-0000abd0.new";
  for (const std::string& name : {stale, staleBackup, live, otherFile}) put(dir / name, "half");
  // Look-alikes of no program of ours.
  for (const char* name : {".notes.2024.12.new", ".ZIM.PIX.123.4.new", "ZIM.TMP"}) put(dir / name, "theirs");
  // The live one is open and held by a process that still writes it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open((dir / live).c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    [[maybe_unused]] const ssize_t put = ::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  PosixFileSystem files;
  LockAttempt held = files.lock(dir / "ZIM.PIX");
  ASSERT_EQ(held.outcome, LockOutcome::held);
  const auto now = entries(dir.path());
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(now.count(stale), 0u);
  EXPECT_EQ(now.count(staleBackup), 0u);
  EXPECT_EQ(now.count(live), 1u);
  EXPECT_EQ(now.count(otherFile), 1u) << "another file's hold removes it";
  for (const char* name : {".notes.2024.12.new", ".ZIM.PIX.123.4.new", "ZIM.TMP"}) EXPECT_EQ(now.count(name), 1u) << name;

  std::string target;
  EXPECT_TRUE(PosixFileSystem::isWorkingName(".ZIM.PIX.amblecraft-123-4-89abcdef.new", &target));
  EXPECT_EQ(target, "ZIM.PIX");
  for (const char* other : {"ZIM.PIX", ".ZIM.PIX.lock", ".ZIM.PIX.123.4.new", ".ZIM.PIX.amblecraft-12a-4-89abcdef.new",
                            ".ZIM.PIX.amblecraft-1-2-89abcde.new", ".amblecraft-1-2-89abcdef.new",
                            ".ZIM.PIX.amblecraft-1-2-3-89abcdef.new", ".bashrc.5000.3.new"}) {
    EXPECT_FALSE(PosixFileSystem::isWorkingName(other)) << other;
  }
}

// A terminating signal while files are being written and held: the
// process ends with 128 + the signal and leaves neither the working files
// nor the lock file.
TEST(PosixFiles, ATerminatingSignalRemovesWorkingAndLockFiles) {
  TempDir dir;
  put(dir / "ZIM.PIX", "game");
  const pid_t child = ::fork();
  if (child == 0) {
    installTerminationHandlers(nullptr);
    PosixFileSystem files(PosixFileSystem::Options{3000, false});
    LockAttempt held = files.lock(dir / "ZIM.PIX");
    auto fresh = files.create(dir / "ZIM.PIX", Links::follow);
    auto other = files.create(dir / "ZIM.BAK", Links::follow);
    if (held.outcome != LockOutcome::held || !fresh || !other) ::_exit(1);
    fresh->writeAt(0, reinterpret_cast<const std::uint8_t*>("half"), 4);
    ::raise(SIGTERM);
    ::_exit(2);  // not reached
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"ZIM.PIX"}));
  EXPECT_EQ(slurp(dir / "ZIM.PIX"), "game");
}

// A hold in a folder that cannot be written, and one whose lock file is
// there with mode 000 left by another user: each fails with its reason.
TEST(PosixFiles, AHoldThatCannotBeTakenSaysWhy) {
  TempDir dir;
  fs::create_directory(dir / "ro");
  fs::create_directory(dir / "rw");
  put(dir / "ro/ZIM.PIX", "game");
  put(dir / "rw/ZIM.PIX", "game");
  put(dir / "rw/.ZIM.PIX.lock", "");
  ASSERT_EQ(::chmod((dir / "rw/.ZIM.PIX.lock").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // The superuser writes any folder: the check runs as nobody then.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    PosixFileSystem files;
    const LockAttempt readOnly = files.lock(dir / "ro/ZIM.PIX");
    const LockAttempt denied = files.lock(dir / "rw/ZIM.PIX");
    ::_exit(readOnly.outcome != LockOutcome::failed || readOnly.problem != LockProblem::folderReadOnly ? 1
            : denied.outcome != LockOutcome::failed || denied.problem != LockProblem::denied          ? 3
                                                                                                      : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  ::chmod((dir / "ro").c_str(), 0755);
}

}  // namespace
}  // namespace amble
