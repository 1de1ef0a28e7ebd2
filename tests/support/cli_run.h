// Runs the real amblecraft binary as a script would: no terminal, standard
// input from /dev/null, standard output and error captured apart; and the
// folder such runs start in, with a game configured.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace amble::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
  // The lines of standard error.
  std::vector<std::string> errLines() const;
};

// Runs amblecraft (or `program`) with `args` in `dir`.
CliRun runCli(const std::string& dir, const std::vector<std::string>& args, const std::string& program = "");

// Every file under `dir` with a hash of its bytes, to show that a run
// changed nothing.
std::map<std::string, std::string> treeHashes(const std::string& dir);

// The demo game in dir/GAME with PED_INFO.CFG in dir naming it: the program
// run in dir finds the game without --game.
struct CliGame {
  CliGame();
  // A file of the game's PIXELMAP folder.
  std::string pix(const std::string& file) const { return dir / ("GAME/DATA/PIXELMAP/" + file); }
  CliRun run(const std::vector<std::string>& args) const { return runCli(dir.path(), args); }
  // Runs `command` with /bin/sh in dir/`folder`; the test fails if it does.
  void shellIn(const std::string& folder, const std::string& command) const;

  TempDir dir;
};

}  // namespace amble::testing
