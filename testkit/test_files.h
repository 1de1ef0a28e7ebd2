// File systems for tests: a disk in memory, and a wrapper that fails the
// n-th operation. They are built into the tests, benchmarks and fuzz targets,
// never into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"

namespace amble {

// A disk in memory. Names are matched without regard to case, and `\` and `/`
// both separate components, as on the POSIX backend. A file can only be
// created in a directory that exists (added with addDirectory, or holding a
// file); read-only files and directories refuse writes. New files (create)
// are written under no name until they are committed. Holds (lock) are
// counted per path; one can be marked as taken by another program.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override;
  FileInfo inspect(std::string_view path) override;
  LockAttempt lock(std::string_view path) override;

  void addDirectory(std::string_view path, bool readOnly = false);
  // Something that is not a file (a pipe, a device) at `path`.
  void addSpecial(std::string_view path);
  void setFile(std::string_view path, std::vector<std::uint8_t> bytes);
  void setFile(std::string_view path, std::string_view bytes);
  void setReadOnly(std::string_view path, bool readOnly = true);
  // Another program holds `path` (lock() reports busy) until cleared.
  void setHeldElsewhere(std::string_view path, bool held = true);
  // How many holds of ours `path` has now.
  int holds(std::string_view path) const;
  bool has(std::string_view path) const;
  // Empty when the file is missing.
  const std::vector<std::uint8_t>& bytes(std::string_view path) const;
  std::string text(std::string_view path) const;
  std::vector<std::string> names() const;  // every file, normalised
  std::size_t openCount() const { return openFiles_; }

  static std::string normalise(std::string_view path);

 private:
  friend class MemoryFile;
  friend class MemoryNewFile;
  friend class MemoryLock;
  struct Entry {
    std::string name;  // as first created
    std::shared_ptr<std::vector<std::uint8_t>> data;
    bool readOnly = false;
  };
  bool directoryExists(const std::string& normalisedDirectory) const;
  bool directoryReadOnly(const std::string& normalisedDirectory) const;
  // Whether a file may be put at `key`: its folder exists and may be
  // written, and no read-only file or non-file stands there.
  bool mayWriteAt(const std::string& key) const;

  std::map<std::string, Entry> files_;
  std::map<std::string, bool> directories_;  // normalised path -> read-only
  std::map<std::string, int> specials_;       // normalised path -> unused
  std::map<std::string, int> holds_;          // normalised path -> our holds
  std::map<std::string, bool> heldElsewhere_;
  std::size_t openFiles_ = 0;
};

// Hands every operation to another file system; tests that watch or count
// operations derive from it and override what they watch.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override { return inner_.open(path, access); }
  bool remove(std::string_view path) override { return inner_.remove(path); }
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override {
    return inner_.create(target, links);
  }
  FileInfo inspect(std::string_view path) override { return inner_.inspect(path); }
  LockAttempt lock(std::string_view path) override { return inner_.lock(path); }
  std::unique_ptr<KeptFolder> keepFolder(std::string_view folder) override { return inner_.keepFolder(folder); }
  void beginBatch() override { inner_.beginBatch(); }
  std::vector<std::string> endBatch() override { return inner_.endBatch(); }

 protected:
  FileSystem& inner_;
};

// Hands every operation to another file system, but every read of a file
// whose path ends in `name` fails (as a bad sector does, with EIO) from its
// `fromOpen`-th opening on (1-based); its other operations still work.
class FailingReadsFileSystem : public ForwardingFileSystem {
 public:
  FailingReadsFileSystem(FileSystem& inner, std::string name, int fromOpen)
      : ForwardingFileSystem(inner), name_(std::move(name)), fromOpen_(fromOpen) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;

 private:
  std::string name_;
  int fromOpen_;
  int opens_ = 0;
};

// Wraps another file system and fails its n-th operation (1-based; every
// open, read, write, size, truncate, sync, close, remove, create and lock counts
// as one). With failAt 0 nothing fails and the operations are only counted.
// A commit counts as one operation; inspect, a question asked only for the
// wording of a message, counts as none.
class FailingFileSystem : public FileSystem {
 public:
  FailingFileSystem(FileSystem& inner, long failAt) : inner_(inner), failAt_(failAt) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override;
  FileInfo inspect(std::string_view path) override { return inner_.inspect(path); }
  LockAttempt lock(std::string_view path) override;

  long operations() const { return count_; }
  bool failed() const { return failed_; }
  // Counts one operation; false when this one is to fail.
  bool step();

 private:
  FileSystem& inner_;
  long failAt_;
  long count_ = 0;
  bool failed_ = false;
};

}  // namespace amble
