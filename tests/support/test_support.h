// Shared helpers of the tests: the in-process rig (from testkit/),
// scratch directories, a file's text.
#pragma once

#include <string>

#include "machine/pc.h"
#include "testkit/rig.h"

namespace amble::testing {

// A fresh directory under the system's temporary directory, removed again
// (with everything in it) when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `body` with the current directory set to `dir`, restoring it after.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();

 private:
  std::string previous_;
};

// A file's bytes as a string; empty when it cannot be read.
std::string slurp(const std::string& path);

// The row's characters (1-based row) with trailing blanks removed.
std::string trimmedRow(const Pc& pc, int row);

}  // namespace amble::testing
