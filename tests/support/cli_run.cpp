/*
 * Starts a program as a child process with its standard streams tied to files, waits for it to
 * end, and hands back its exit status with the text it wrote. A demo game folder supplies a place
 * to run in, and shell commands can alter that folder between runs. A map of file hashes, taken
 * before and after a run, shows whether the folder changed.
 */
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

extern char** environ;

namespace amble::testing {

std::vector<std::string> CliRun::errLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

CliRun runCli(const std::string& dir, const std::vector<std::string>& args, const std::string& program) {
  TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the child in the order added, so the capture files are opened before the
  // folder changes. A relative program path is looked up from `dir`.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argv{program.empty() ? std::string(AMBLE_BINARY) : program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of `argv`, which must stay unchanged until the spawn; the
  // null pointer ends the list.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t child = 0;
  CliRun run;
  if (posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // A child ended by a signal gives -1, as does one that could not be started.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  return run;
}

std::map<std::string, std::string> treeHashes(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = slurp(entry.path().string());
    // Compare only maps made within one process, since std::hash may give other values in the
    // next.
    out[std::filesystem::relative(entry.path(), dir).string()] =
        std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

CliGame::CliGame() {
  // An ASSERT macro returns from its function and cannot stand in a constructor, so a failure is
  // recorded here and construction goes on.
  EXPECT_TRUE(fixtures::writeDemoGame(dir / "GAME"));
  EXPECT_TRUE(fixtures::writeFile(dir / "PED_INFO.CFG", fixtures::configFile(dir / "GAME/DATA\\PIXELMAP\\")));
}

void CliGame::shellIn(const std::string& folder, const std::string& command) const {
  int status = -1;
  const std::string out = runCommand({"/bin/sh", "-c", "cd '" + dir / folder + "' && " + command}, &status);
  // This leaves only shellIn; the calling test runs on unless it checks for fatal failures itself.
  ASSERT_EQ(status, 0) << command << "\n" << out;
}

}  // namespace amble::testing
