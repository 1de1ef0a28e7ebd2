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
// file); read-only files and directories refuse writes.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  bool replace(std::string_view from, std::string_view to) override;

  void addDirectory(std::string_view path, bool readOnly = false);
  void setFile(std::string_view path, std::vector<std::uint8_t> bytes);
  void setFile(std::string_view path, std::string_view bytes);
  void setReadOnly(std::string_view path, bool readOnly = true);
  bool has(std::string_view path) const;
  // Empty when the file is missing.
  const std::vector<std::uint8_t>& bytes(std::string_view path) const;
  std::string text(std::string_view path) const;
  std::vector<std::string> names() const;  // every file, normalised
  std::size_t openCount() const { return openFiles_; }

  static std::string normalise(std::string_view path);

 private:
  friend class MemoryFile;
  struct Entry {
    std::string name;  // as first created
    std::shared_ptr<std::vector<std::uint8_t>> data;
    bool readOnly = false;
  };
  bool directoryExists(const std::string& normalisedDirectory) const;
  bool directoryReadOnly(const std::string& normalisedDirectory) const;

  std::map<std::string, Entry> files_;
  std::map<std::string, bool> directories_;  // normalised path -> read-only
  std::size_t openFiles_ = 0;
};

// Wraps another file system and fails its n-th operation (1-based; every
// open, read, write, size, truncate, sync, close, remove and replace counts
// as one). With failAt 0 nothing fails and the operations are only counted.
class FailingFileSystem : public FileSystem {
 public:
  FailingFileSystem(FileSystem& inner, long failAt) : inner_(inner), failAt_(failAt) {}
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  bool replace(std::string_view from, std::string_view to) override;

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
