// The in-process rig of the tests, benchmarks and fuzz targets: a scripted
// keyboard, a disk in memory, the PC and the program over them, and the few
// set-ups the tests share (a game's folders, the demo game, the main screen).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "peds/program.h"
#include "testkit/test_files.h"

namespace amble::testing {

// A front-end that hands out scripted keys and counts what the program did
// with the screen and the speaker. When the keys are used up, a waiting read
// throws KeysExhausted, unless `afterKeys` is set: then every wait gets that
// key (a keyboard that never runs dry).
class ScriptedFrontend : public Frontend {
 public:
  ScriptedFrontend() = default;
  explicit ScriptedFrontend(const std::string& typed) { type(typed); }

  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc&) override { ++presents; }
  void bell() override { ++bells; }

  // Queues each character of `text` as an ordinary key.
  void type(const std::string& text);
  // Queues key texts as they are: one character, or NUL and a scan code.
  void press(const std::string& keyText) { keys.push_back(keyText); }
  void press(const std::vector<std::string>& keyTexts);
  void pressExtended(char scan) { keys.push_back(key::extended(scan)); }

  std::deque<std::string> keys;
  std::string afterKeys;
  long presents = 0;
  long bells = 0;
};

// Passes every call on to another file system, which can be changed: the
// rig's program reaches its files through one, so that a test can put a
// failing, counting or logging wrapper (or the real disk) in between.
class RoutedFileSystem : public FileSystem {
 public:
  explicit RoutedFileSystem(FileSystem& to) : to_(&to) {}
  void routeTo(FileSystem& to) { to_ = &to; }
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override { return to_->open(path, access); }
  bool remove(std::string_view path) override { return to_->remove(path); }
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    return to_->create(target, links);
  }
  FileInfo inspect(std::string_view path) override { return to_->inspect(path); }
  LockAttempt lock(std::string_view path) override { return to_->lock(path); }
  std::unique_ptr<KeptFolder> keepFolder(std::string_view folder) override { return to_->keepFolder(folder); }
  void beginBatch() override { to_->beginBatch(); }
  std::vector<std::string> endBatch() override { return to_->endBatch(); }

 private:
  FileSystem* to_;
};

// The game folder the set-ups use unless told otherwise.
inline const std::string kRigGameDir = "C:\\CARMA\\";

// A program over an in-memory disk with a scripted keyboard, as fresh as a
// new Program until a set-up below is used.
struct MemoryRig {
  MemoryRig();
  MemoryRig(const MemoryRig&) = delete;
  MemoryRig& operator=(const MemoryRig&) = delete;

  // From now on the program's file operations go to `files`, typically a
  // wrapper around `disk`; routeFilesTo(disk) undoes it. `files` must live
  // as long as the program uses it.
  void routeFilesTo(FileSystem& files) { route.routeTo(files); }

  // A game at `gameDir` (ending in a backslash): the catalogue loaded,
  // gameDir and pixDir set, the PIXELMAP and palette folders made, no file
  // in them yet.
  void installGame(const std::string& gameDir = kRigGameDir);
  // The demo game's 31 PIX files and its palette in a game made as above.
  void installDemoGame(const std::string& gameDir = kRigGameDir);
  // Entry `entry`'s PIX file (under pixDir) holding `bytes`.
  void putPix(int entry, const std::vector<std::uint8_t>& bytes);

  // The main screen as start-up leaves it for the main loop: start-up's
  // title and version, the background and both lists, from whatever
  // catalogue, frames and selection the program holds.
  void drawMainScreen();
  // Queues `keys` and runs the main loop until they are used up (an end of
  // the program passes through as ProgramEnd).
  void runMainLoop(const std::vector<std::string>& keyTexts);

  ScriptedFrontend frontend;
  MemoryFileSystem disk;
  RoutedFileSystem route{disk};
  Pc pc;
  Program program;
};

}  // namespace amble::testing
