// The real program's files under what the file system itself can do to
// them: working files that only look like ours, a copy of the program in
// another PID namespace, a signal at the moment a file is created, a folder
// whose fsync fails, a file-size limit, ACLs and extended attributes, links,
// pipes and devices where files are expected. Faults the tests cannot cause
// with ordinary means come from a tracer (tests/tools/syscall_fault.cpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/support/cli_run.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

// The demo game in dir/GAME, PED_INFO.CFG naming it, and ZIM's first frame
// exported as ZIMWLK01.GIF beside them, ready to be imported.
struct Game : CliGame {
  Game() { EXPECT_EQ(run({"export", "zim", "1", "--format", "gif"}).status, 0); }
  std::string folder() const { return dir / "GAME/DATA/PIXELMAP"; }
  // The program under the tracer, with `faults` its options.
  CliRun traced(std::vector<std::string> faults, const std::vector<std::string>& args) const {
    faults.insert(faults.end(), {"--", "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", AMBLE_BINARY});
    faults.insert(faults.end(), args.begin(), args.end());
    return runCli(dir.path(), faults, AMBLE_SYSCALL_FAULT);
  }
  // Hidden names in the game's folder: working and lock files.
  std::set<std::string> hidden() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.') out.insert(name);
    }
    return out;
  }
};

// Whether the tracer works here (ptrace may be refused in a container).
bool tracerWorks() {
  static const bool works = [] {
    const CliRun probe = runCli("/", {"--", "/bin/true"}, AMBLE_SYSCALL_FAULT);
    return probe.status == 0;
  }();
  return works;
}

#define NEED_TRACER()                                                          \
  if (!tracerWorks()) GTEST_SKIP() << "ptrace is not allowed here: no tracer"

TEST(EndToEndFileSystem, FilesThatOnlyLookLikeWorkingFilesAreNeverRemoved) {
  Game game;
  // Beside the PIX files, and beside the file that a linked PIX file leads to.
  fixtures::writeFile(game.pix(".notes.2024.12.new"), {'n'});
  fs::create_directories(game.dir / "home");
  fs::rename(game.pix("MOO.PIX"), game.dir / "home/MOO.PIX");
  fs::create_symlink(game.dir / "home/MOO.PIX", game.pix("MOO.PIX"));
  fixtures::writeFile(game.dir / "home/.bashrc.5000.3.new", {'b'});
  fixtures::writeFile(game.dir / "home/.MOO.PIX.77777.1.new", {'o'});
  ASSERT_EQ(game.run({"export", "moo", "1", "--format", "gif"}).status, 0);
  for (const char* ped : {"zim", "moo"}) {
    const std::string gif = std::string(ped) == "zim" ? "ZIMWLK01.GIF" : "MOOWLK01.GIF";
    const CliRun run = game.run({"import", ped, gif});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_TRUE(fs::exists(game.pix(".notes.2024.12.new")));
  EXPECT_TRUE(fs::exists(game.dir / "home/.bashrc.5000.3.new"));
  EXPECT_TRUE(fs::exists(game.dir / "home/.MOO.PIX.77777.1.new"));
}

// Copy A imports ZIM in a PID namespace of its own and is held at the
// moment its working file exists; copy B imports COW in the same folder
// meanwhile. B must leave A's file alone, and A then finishes.
TEST(EndToEndFileSystem, AnotherCopysLiveWorkingFileIsNeverRemovedInAnyPidNamespace) {
  NEED_TRACER();
  if (::geteuid() != 0 || ::system("unshare --pid --fork /bin/true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no PID namespace for a second copy (needs root and unshare)";
  }
  Game game;
  ASSERT_EQ(game.run({"export", "cow", "1", "--format", "gif"}).status, 0);
  // A: in its own PID namespace, without unnamed files, paused for 8 s right
  // after it made its working file.
  const pid_t a = ::fork();
  if (a == 0) {
    const CliRun run = runCli(game.dir.path(),
                              {"--pid", "--fork", AMBLE_SYSCALL_FAULT, "--no-tmpfile", "--pause-after-create", ".ZIM.PIX.amblecraft-",
                               "--pause-ms", "8000", "--", "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", AMBLE_BINARY,
                               "import", "zim", "ZIMWLK01.GIF"},
                              "/usr/bin/unshare");
    ::_exit(run.status);
  }
  std::set<std::string> working;
  for (int i = 0; i < 1000 && working.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : game.hidden()) {
      if (name.rfind(".ZIM.PIX.", 0) == 0 && name != ".ZIM.PIX.lock") working.insert(name);
    }
  }
  ASSERT_EQ(working.size(), 1u) << "A made no working file";
  const CliRun b = game.run({"import", "cow", "COWWLK01.GIF"});
  EXPECT_EQ(b.status, 0) << b.err;
  for (const std::string& name : working) EXPECT_TRUE(fs::exists(game.pix(name))) << name << " removed by B";
  int status = 0;
  ::waitpid(a, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "A failed";
  EXPECT_EQ(game.hidden(), std::set<std::string>{});
}

// A terminating signal the moment a named working file or the lock file
// has been created: the program ends by the signal and leaves neither.
TEST(EndToEndFileSystem, ASignalRightAtTheCreationOfAFileLeavesNothingBehind) {
  NEED_TRACER();
  for (const char* created : {".new", ".lock"}) {
    SCOPED_TRACE(created);
    Game game;
    const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
    const CliRun run = game.traced({"--no-tmpfile", "--signal-after-create", created},
                                   {"import", "zim", "ZIMWLK01.GIF"});
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    EXPECT_EQ(game.hidden(), std::set<std::string>{});
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
  }
}

TEST(EndToEndFileSystem, AFolderThatCannotBeSyncedAfterTheRenameIsAFailure) {
  NEED_TRACER();
  Game game;
  // The first import's backup would meet the failure first.
  ASSERT_EQ(game.run({"import", "zim", "ZIMWLK01.GIF"}).status, 0);
  const CliRun import = game.traced({"--fail-dir-fsync"}, {"import", "zim", "ZIMWLK01.GIF"});
  EXPECT_EQ(import.status, 1);
  EXPECT_NE(import.err.find("ZIM.PIX: rewritten, but its folder could not be synced to the disk"), std::string::npos)
      << import.err;
  const CliRun restore = game.traced({"--fail-dir-fsync"}, {"restore", "zim"});
  EXPECT_EQ(restore.status, 1);
  EXPECT_NE(restore.err.find(", but its folder could not be synced to the disk"), std::string::npos) << restore.err;
  const CliRun palette = game.traced({"--fail-dir-fsync"}, {"palette", "--out", "game.gpl"});
  EXPECT_EQ(palette.status, 1) << palette.err;
  EXPECT_EQ(game.hidden(), std::set<std::string>{});
}

TEST(EndToEndFileSystem, AFileSizeLimitIsAnOrdinaryWriteFailure) {
  Game game;
  fs::create_directories(game.dir / "out");
  const CliRun run = runCli(game.dir.path(),
                            {"-c", std::string("ulimit -f 1; exec ") + AMBLE_BINARY + " export zim 1 --out out"},
                            "/bin/bash");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(game.dir / "out"));
  // And in an import, whose new PIX file is larger than the limit.
  const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  const CliRun import = runCli(
      game.dir.path(), {"-c", std::string("ulimit -f 4; exec ") + AMBLE_BINARY + " import zim ZIMWLK01.GIF"},
      "/bin/bash");
  EXPECT_EQ(import.status, 1) << import.err;
  EXPECT_NE(import.err.find("could not be"), std::string::npos) << import.err;
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
  EXPECT_EQ(game.hidden(), std::set<std::string>{});
}

// The screen under a file-size limit: E fails with its message, the
// program goes on and ends through its exit screen (its terminal put back),
// and no working file stays. I with a link in place of the backup says so.
TEST(EndToEndFileSystem, OnTheScreenAFileSizeLimitAndABackupLinkAreSaid) {
  Game game;
  fs::create_symlink(game.dir / "elsewhere.BAK", game.pix("ZIM.BAK"));
  const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  TmuxSession tmux(game.dir.path(), {"-c", std::string("ulimit -f 1; exec ") + AMBLE_BINARY}, {}, "/bin/bash");
  ASSERT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
  tmux.type("E");
  ASSERT_TRUE(tmux.waitForText("Error: Export to ZIMWLK01.BMP failed.")) << tmux.screen();
  EXPECT_FALSE(fs::exists(game.dir / "ZIMWLK01.BMP"));
  tmux.type("I");
  ASSERT_TRUE(tmux.waitForText("Error: ZIM.BAK is a link. Nothing imported.")) << tmux.screen();
  tmux.press("Escape");
  ASSERT_TRUE(tmux.waitForText("Do You really want to Quit?")) << tmux.screen();
  tmux.type("y");
  EXPECT_EQ(tmux.waitForExit(), 0) << tmux.screen();
  EXPECT_FALSE(fs::exists(game.dir / "elsewhere.BAK"));
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
  EXPECT_EQ(game.hidden(), std::set<std::string>{});
}

TEST(EndToEndFileSystem, ABackupThatIsALinkIsRefusedAndNeverWrittenThrough) {
  Game game;
  const std::string outside = game.dir / "outside/ZIM.BAK";
  fs::create_directories(game.dir / "outside");
  const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  for (const bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    if (!dangling) fixtures::writeFile(outside, {'k', 'e', 'e', 'p'});
    fs::remove(game.pix("ZIM.BAK"));
    fs::create_symlink(outside, game.pix("ZIM.BAK"));
    const CliRun run = game.run({"import", "zim", "ZIMWLK01.GIF"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ZIM.BAK is a link; nothing imported"), std::string::npos) << run.err;
    const CliRun origin = game.run({"origin", "zim", "2", "3", "4"});
    EXPECT_EQ(origin.status, 1);
    EXPECT_NE(origin.err.find("ZIM.BAK is a link; nothing changed"), std::string::npos) << origin.err;
    EXPECT_EQ(fs::exists(outside), !dangling);
    if (!dangling) {
      EXPECT_EQ(fixtures::readFile(outside), (fixtures::Bytes{'k', 'e', 'e', 'p'}));
    }
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
  }
}

TEST(EndToEndFileSystem, ALockFileThatCannotServeIsNamed) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* words;
  };
  const Case cases[] = {
      {"link", [](const std::string& p) { fs::create_symlink("/nowhere", p); }, "is a link"},
      {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "is not a regular file"},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
    const fixtures::Bytes backup = {'b', 'a', 'k'};
    fixtures::writeFile(game.pix("ZIM.BAK"), backup);
    c.make(game.pix(".ZIM.PIX.lock"));
    const CliRun import = game.run({"import", "zim", "ZIMWLK01.GIF"});
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find("ZIM.PIX: its lock file .ZIM.PIX.lock " + std::string(c.words) + "; nothing imported"),
              std::string::npos)
        << import.err;
    ASSERT_EQ(game.run({"import", "zim", "ZIMWLK01.GIF"}).status, 1);
    const CliRun restore = game.run({"restore", "zim"});
    EXPECT_NE(restore.err.find("lock file .ZIM.PIX.lock " + std::string(c.words) + "; nothing changed"),
              std::string::npos)
        << restore.err;
    // The verbs that reshape a frame name it the same way.
    const CliRun origin = game.run({"origin", "zim", "2", "3", "4"});
    EXPECT_EQ(origin.status, 1);
    EXPECT_NE(origin.err.find("ZIM.PIX: its lock file .ZIM.PIX.lock " + std::string(c.words) + "; nothing changed"),
              std::string::npos)
        << origin.err;
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);
    EXPECT_EQ(fixtures::readFile(game.pix("ZIM.BAK")), backup);
  }
}

TEST(EndToEndFileSystem, APictureThatIsNoFileOrALinkLoopSaysSo) {
  Game game;
  ::mkfifo((game.dir / "fifo.gif").c_str(), 0644);
  fs::create_directory(game.dir / "folder.gif");
  fs::create_symlink("/dev/zero", game.dir / "zero.gif");
  fs::create_symlink("loop2.gif", game.dir / "loop1.gif");
  fs::create_symlink("loop1.gif", game.dir / "loop2.gif");
  const fixtures::Bytes before = fixtures::readFile(game.pix("ZIM.PIX"));
  for (const auto& [file, words] : std::vector<std::pair<std::string, std::string>>{
           {"fifo.gif", "not a regular file"},
           {"folder.gif", "not a regular file"},
           {"zero.gif", "not a regular file"},
           {"loop1.gif", "a loop of symbolic links"}}) {
    const CliRun run = game.run({"import", "zim", file, "--frame", "1"});
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_EQ(run.err, "amblecraft: " + file + ": " + words + "; nothing imported\n");
  }
  const CliRun missing = game.run({"import", "zim", "nothing.gif", "--frame", "1"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "amblecraft: nothing.gif: no such file\n");
  EXPECT_EQ(fixtures::readFile(game.pix("ZIM.PIX")), before);

  // A PIX file that is a loop of links is no missing file.
  fs::remove(game.pix("FLG.PIX"));
  fs::create_symlink("FLG.PIX", game.pix("FLG.PIX"));
  const CliRun frames = game.run({"frames", "flg"});
  EXPECT_EQ(frames.status, 1);
  EXPECT_NE(frames.err.find("FLG.PIX: a loop of symbolic links"), std::string::npos) << frames.err;
  const CliRun list = game.run({"list"});
  EXPECT_NE(list.out.find("FLG.PIX     a loop of symbolic links"), std::string::npos) << list.out;
}

TEST(EndToEndFileSystem, SpecialOutputsAreWrittenInPlaceNeverReplaced) {
  Game game;
  const CliRun dash = game.run({"palette", "--out", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out.rfind("GIMP Palette\n", 0), 0u) << dash.out;
  EXPECT_FALSE(fs::exists(game.dir / "-"));

  // A link to standard output, as /dev/stdout is (the real one is not put
  // at risk here), stays a link, as root too: with standard output a
  // regular file and a pipe.
  fs::create_symlink("/proc/self/fd/1", game.dir / "stdout");
  fs::create_symlink("stdout", game.dir / "out.gpl");
  for (const std::string out : {"stdout", "out.gpl"}) {
    SCOPED_TRACE(out);
    const CliRun toFile = game.run({"palette", "--out", out});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out.rfind("GIMP Palette\n", 0), 0u);
    const CliRun toPipe = runCli(game.dir.path(),
                                 {"-c", std::string(AMBLE_BINARY) + " palette --out " + out + " | cat; exit ${PIPESTATUS[0]}"},
                                 "/bin/bash");
    EXPECT_EQ(toPipe.status, 0) << toPipe.err;
    EXPECT_EQ(toPipe.out.rfind("GIMP Palette\n", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(game.dir / out));
  }

  // A pipe without a reader is an error at once; with one, it gets the bytes.
  const std::string fifo = game.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto start = std::chrono::steady_clock::now();
  const CliRun noReader = game.run({"palette", "--out", "fifo"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(noReader.status, 1);
  EXPECT_EQ(noReader.err, "amblecraft: fifo: cannot be written\n");
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const CliRun withReader = game.run({"palette", "--out", "fifo"});
  EXPECT_EQ(withReader.status, 0) << withReader.err;
  char head[13] = {};
  EXPECT_EQ(::read(reader, head, 12), 12);
  EXPECT_STREQ(head, "GIMP Palette");
  ::close(reader);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

  // A link to a regular file is replaced, as before.
  fixtures::writeFile(game.dir / "old.gpl", {'o'});
  fs::create_symlink("old.gpl", game.dir / "link.gpl");
  EXPECT_EQ(game.run({"palette", "--out", "link.gpl"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(game.dir / "link.gpl"));
  EXPECT_EQ(fixtures::readFile(game.dir / "old.gpl"), fixtures::Bytes{'o'});
}

// As cp -a keeps them: a rewritten PIX file keeps its ACL and extended
// attributes, read back with getfacl and getfattr.
TEST(EndToEndFileSystem, ARewrittenFileKeepsItsAclAndExtendedAttributes) {
  Game game;
  const std::string zim = game.pix("ZIM.PIX");
  int status = 0;
  runCommand({"setfacl", "-m", "g:nogroup:rw", zim}, &status);
  if (status != 0) GTEST_SKIP() << "setfacl failed: no ACLs on this file system (or no acl package)";
  runCommand({"setfattr", "-n", "user.amble.note", "-v", "kept", zim}, &status);
  if (status != 0) GTEST_SKIP() << "setfattr failed: no user attributes on this file system (or no attr package)";
  const std::string acl = runCommand({"getfacl", "-c", zim});
  const std::string attributes = runCommand({"getfattr", "-d", "--absolute-names", zim});
  ASSERT_NE(acl.find("group:nogroup:rw-"), std::string::npos) << acl;
  struct stat old {};
  ::stat(zim.c_str(), &old);
  const CliRun import = game.run({"import", "zim", "ZIMWLK01.GIF"});
  ASSERT_EQ(import.status, 0) << import.err;
  struct stat st {};
  ::stat(zim.c_str(), &st);
  EXPECT_NE(st.st_ino, old.st_ino) << "the file was not replaced";
  EXPECT_EQ(runCommand({"getfacl", "-c", zim}), acl);
  EXPECT_EQ(runCommand({"getfattr", "-d", "--absolute-names", zim}), attributes);
  // And a restore over it keeps them too.
  ASSERT_EQ(game.run({"restore", "zim"}).status, 0);
  EXPECT_EQ(runCommand({"getfacl", "-c", zim}), acl);
  EXPECT_EQ(runCommand({"getfattr", "-d", "--absolute-names", zim}), attributes);
}

}  // namespace
}  // namespace amble::testing
