// Shared helpers of the tests: a scripted keyboard, scratch directories.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "testkit/test_files.h"
#include "dos/files.h"
#include "peds/program.h"
#include "machine/pc.h"

namespace amble::testing {

// A front-end that hands out scripted keys and records what the program did.
// When the keys are used up, a waiting read throws KeysExhausted.
class ScriptedFrontend : public Frontend {
 public:
  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc&) override { ++presents; }
  void bell() override { ++bells; }

  // Queues keys: each character of `text` as an ordinary key.
  void type(const std::string& text);
  void press(const std::string& keyText) { keys.push_back(keyText); }
  void pressExtended(char scan) { keys.push_back(key::extended(scan)); }

  std::deque<std::string> keys;
  long presents = 0;
  long bells = 0;
};

// A program over an in-memory disk with a scripted keyboard.
struct MemoryRig {
  MemoryRig() : pc(&frontend), program(pc, disk) {}
  ScriptedFrontend frontend;
  MemoryFileSystem disk;
  Pc pc;
  Program program;
};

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

// The row's characters (1-based row) with trailing blanks removed.
std::string trimmedRow(const Pc& pc, int row);

}  // namespace amble::testing
