// Runs the real amblecraft binary as a script would: no terminal, standard
// input from /dev/null, standard output and error captured apart.
#pragma once

#include <map>
#include <string>
#include <vector>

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

}  // namespace amble::testing
