/*
 * Answers each read-only open, whatever the path, with a new handle that views the same span
 * without copying it, so the bytes must outlive the handles too.
 */
#include "dos/byte_files.h"

#include <algorithm>
#include <cstring>

namespace amble {

namespace {

class ByteFile final : public RawFile {
 public:
  explicit ByteFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // Past this test the subtraction below cannot wrap: of 10 bytes, 5 asked at offset 8 give 2.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(offset));
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
  bool writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override { return false; }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  bool truncate(std::uint64_t) override { return false; }
  bool sync() override { return true; }
  bool close() override { return true; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<RawFile> ByteFiles::open(std::string_view, Access access) {
  // DosFile::adopt turns this null into ioError -1.
  if (access != Access::read) return nullptr;
  return std::make_unique<ByteFile>(bytes_);
}

}  // namespace amble
