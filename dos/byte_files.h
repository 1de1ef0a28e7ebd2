// Bytes held in memory, read as a file: code written against DosFile (the
// PIX walk) reads them by the same rules as a file on disk, with no file
// system behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "dos/files.h"

namespace amble {

// A FileSystem whose every path names the same read-only file: `bytes`,
// which must outlive it. Nothing can be written, removed or held.
class ByteFiles final : public FileSystem {
 public:
  explicit ByteFiles(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove([[maybe_unused]] std::string_view path) override { return false; }
  std::unique_ptr<NewFile> create([[maybe_unused]] std::string_view target, [[maybe_unused]] Links links) override {
    return nullptr;
  }
  FileInfo inspect([[maybe_unused]] std::string_view path) override { return FileInfo{FileKind::regular, true, false}; }
  LockAttempt lock([[maybe_unused]] std::string_view path) override { return {}; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace amble
