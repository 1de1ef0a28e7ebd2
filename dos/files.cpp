/*
 * Gathers small reads and writes into larger RawFile calls. Reads come from a cache block that
 * readInto refills; writes collect in pending_ until flushWrites sends them as one block. Both
 * follow offset_, and the cache is empty while writes are pending: a read flushes them first, and
 * a write drops the cache. A file from openNew reaches its target only through commit, which a
 * failed write (writeFailed_) rules out.
 */
#include "dos/files.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace amble {

namespace {
constexpr std::size_t kCacheSize = 64 * 1024;
constexpr std::size_t kPendingLimit = 64 * 1024;

// Where the first byte of value `marker` lies in bytes[0, count): count when
// there is none. The marker is mostly a few bytes on, so the first 32 bytes
// are looked at 8 at a time here, without a call.
std::size_t findByte(const std::uint8_t* bytes, std::size_t count, std::uint8_t marker) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t at = 0;
  // Here the first byte in memory is the lowest of the word, so the lowest set bit marks the
  // earliest match. On other machines the byte loop covers these 32 bytes.
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= count && at < 32; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + at, 8);
      // A byte equal to the marker becomes 0; the lowest 0 byte sets the
      // high bit of its own byte first.
      const std::uint64_t x = word ^ (kOnes * marker);
      const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
      // A marker at byte 2 sets bit 23, and 23 / 8 gives 2. Borrows can set false bits only above
      // the first match.
      if (zeros != 0) return at + static_cast<std::size_t>(std::countr_zero(zeros) / 8);
    }
  }
  for (; at < count && at < 32; ++at) {
    if (bytes[at] == marker) return at;
  }
  if (at == count) return count;
  const void* hit = std::memchr(bytes + at, marker, count - at);
  return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes) : count;
}
}  // namespace

void DosFile::adopt(std::unique_ptr<RawFile> file) {
  // Closing first settles the old file's pending bytes and empties the cache, so nothing of it
  // shows up in the new file.
  close();
  file_ = std::move(file);
  offset_ = 0;
  atEnd_ = false;
  writeFailed_ = false;
  endSeen_ = kEndUnknown;
  if (!file_) fail();
}

bool DosFile::open(std::string_view path, Access access) {
  adopt(files_.open(path, access));
  return file_ != nullptr;
}

bool DosFile::openRead(std::string_view path) { return open(path, Access::read); }

bool DosFile::openReadWrite(std::string_view path) { return open(path, Access::readWrite); }

bool DosFile::openNew(std::string_view target, Links links) {
  std::unique_ptr<NewFile> fresh = files_.create(target, links);
  NewFile* raw = fresh.get();
  adopt(std::move(fresh));
  // Set only after adopt, whose close() clears fresh_; file_ owns the object.
  fresh_ = raw;
  return file_ != nullptr;
}

std::size_t DosFile::readSome(std::uint8_t* buffer, std::size_t count) { return readInto(buffer, count, false); }

std::vector<std::uint8_t> DosFile::readRest(std::size_t limit) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  // A limit of 100000 takes 65536 bytes, then 34464, and stops. A short or failed read ends the
  // loop and keeps what was read so far.
  for (std::size_t got = kChunk; got == kChunk && bytes.size() < limit;) {
    const std::size_t at = bytes.size();
    const std::size_t want = std::min(kChunk, limit - at);
    bytes.resize(at + want);
    got = readSome(bytes.data() + at, want);
    bytes.resize(at + got);
    if (want < kChunk) break;
  }
  return bytes;
}

std::size_t DosFile::readInto(std::uint8_t* buffer, std::size_t count, bool zeroFill) {
  if (!file_) {
    if (zeroFill) std::memset(buffer, 0, count);
    atEnd_ = true;
    fail();
    return 0;
  }
  if (!pending_.empty() && !flushWrites()) {
    if (zeroFill) std::memset(buffer, 0, count);
    atEnd_ = true;
    return 0;
  }
  std::size_t done = 0;
  bool failed = false;
  while (done < count) {
    const std::uint64_t at = offset_ + done;
    if (at >= cacheStart_ && at < cacheStart_ + cacheLength_) {
      const std::size_t from = static_cast<std::size_t>(at - cacheStart_);
      const std::size_t n = std::min(count - done, cacheLength_ - from);
      std::memcpy(buffer + done, cache_.get() + from, n);
      done += n;
      continue;
    }
    if (at >= endSeen_) break;
    // A remainder of a whole block or more goes straight to the caller's buffer, in one call whose
    // short result counts as the end.
    if (count - done >= kCacheSize) {
      const std::int64_t got = file_->readAt(at, buffer + done, count - done);
      if (got < 0) failed = true;
      if (got >= 0 && static_cast<std::size_t>(got) < count - done) endSeen_ = at + static_cast<std::uint64_t>(got);
      if (got > 0) done += static_cast<std::size_t>(got);
      break;
    }
    if (!cache_) cache_.reset(new std::uint8_t[kCacheSize]);
    const std::int64_t got = file_->readAt(at, cache_.get(), kCacheSize);
    cacheStart_ = at;
    // A 100-byte file read from offset 0 sets this to 100. A failed read leaves it alone, so a
    // later read asks the file again.
    if (got >= 0 && static_cast<std::size_t>(got) < kCacheSize) endSeen_ = at + static_cast<std::uint64_t>(got);
    if (got <= 0) {
      cacheLength_ = 0;
      if (got < 0) failed = true;
      break;
    }
    cacheLength_ = static_cast<std::size_t>(got);
  }
  // The position moves by the whole request, as if the zeros had been read;
  // without the zeros, by what was read.
  if (zeroFill && done < count) std::memset(buffer + done, 0, count - done);
  // With 2 bytes left and 5 asked, the position moves by 5 with the zero fill, by 2 without.
  offset_ += zeroFill ? count : done;
  atEnd_ = done < count;
  if (failed) fail();
  return done;
}

std::uint8_t DosFile::readByte(std::uint32_t position) {
  std::uint8_t byte = 0;
  read(&byte, 1, position);
  return byte;
}

bool DosFile::readUntil(std::uint8_t marker) {
  for (;;) {
    if (offset_ >= cacheStart_ && offset_ - cacheStart_ < cacheLength_) {
      const std::uint8_t* from = cache_.get() + (offset_ - cacheStart_);
      const std::size_t left = static_cast<std::size_t>(cacheStart_ + cacheLength_ - offset_);
      atEnd_ = false;
      const std::size_t at = findByte(from, left, marker);
      if (at < left) {
        offset_ += at + 1;
        return true;
      }
      // The cache is used up: the one-byte read below refills it or finds the end.
      offset_ += left;
    }
    std::uint8_t byte = 0;
    // The count is tested before the value, since at the end the filled-in zero would pass for a
    // marker of 0.
    if (read(&byte, 1) == 0) return false;
    if (byte == marker) return true;
  }
}

bool DosFile::flushWrites() {
  if (pending_.empty()) return !writeFailed_;
  const bool ok = file_ && file_->writeAt(pendingStart_, pending_.data(), pending_.size());
  // Emptied on failure too: the block is not tried again, and writeFailed_ remembers the loss
  // until the next adopt.
  pending_.clear();
  if (!ok) {
    writeFailed_ = true;
    fail();
  }
  return ok;
}

void DosFile::write(const std::uint8_t* bytes, std::size_t count, std::uint32_t position) {
  seek(position);
  if (!file_) {
    fail();
    offset_ += count;
    return;
  }
  if (count == 0) return;
  cacheLength_ = 0;
  endSeen_ = kEndUnknown;
  // pending_ must stay one contiguous run: with bytes 0 to 9 pending, a write at offset 20 sends
  // them out first.
  if (!pending_.empty() && (pendingStart_ + pending_.size() != offset_ ||
                            pending_.size() + count > kPendingLimit)) {
    flushWrites();
  }
  if (pending_.empty()) pendingStart_ = offset_;
  pending_.insert(pending_.end(), bytes, bytes + count);
  offset_ += count;
  if (pending_.size() >= kPendingLimit) flushWrites();
}

void DosFile::write(std::string_view bytes, std::uint32_t position) {
  write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), position);
}

void DosFile::writeByte(std::uint8_t byte, std::uint32_t position) { write(&byte, 1, position); }

std::int64_t DosFile::length() {
  if (!file_) {
    fail();
    return 0;
  }
  flushWrites();
  const std::int64_t size = file_->size();
  if (size < 0) {
    fail();
    return 0;
  }
  return size;
}

void DosFile::truncate(std::uint32_t length) {
  if (!file_) {
    fail();
    return;
  }
  // Left pending, these bytes could lengthen the file again when written out later.
  flushWrites();
  cacheLength_ = 0;
  endSeen_ = kEndUnknown;
  if (!file_->truncate(length)) fail();
}

bool DosFile::flush() {
  if (!file_) {
    fail();
    return false;
  }
  bool ok = flushWrites();
  if (!file_->sync()) {
    fail();
    ok = false;
  }
  return ok && !writeFailed_;
}

Commit DosFile::commit(bool overwrite) {
  if (!file_ || !fresh_) {
    fail();
    close();
    return Commit::failed;
  }
  Commit result = Commit::failed;
  // With a block pending, flushWrites answers for that block only, so an earlier failure is asked
  // for separately.
  if (flushWrites() && !writeFailed_) result = fresh_->commit(overwrite);
  // targetExists is an answer, not an error, and leaves ioError alone.
  if (result == Commit::failed || result == Commit::unsynced) fail();
  fresh_ = nullptr;
  file_.reset();  // a committed file is closed; anything else is dropped here
  cacheLength_ = 0;
  pending_.clear();
  return result;
}

void DosFile::close() {
  // Lets the destructor run after a commit or an earlier close without doing anything.
  if (!file_) return;
  // A new file that was never committed is dropped: nothing of it may reach
  // the target, so its buffered bytes are not even written out.
  if (fresh_) {
    pending_.clear();
  } else {
    flushWrites();
  }
  if (!file_->close() && !fresh_) fail();
  fresh_ = nullptr;
  file_.reset();
  cacheLength_ = 0;
  pending_.clear();
}

Commit writeNewFile(FileSystem& files, std::string_view target, std::span<const std::uint8_t> bytes, Links links,
                    bool overwrite) {
  int error = 0;
  DosFile out(files, error);
  // The result needs no check: without a file, write stores nothing and commit returns failed. An
  // empty span still commits an empty file.
  out.openNew(target, links);
  out.write(bytes.data(), bytes.size(), 1);
  return out.commit(overwrite);
}

bool fileExists(FileSystem& files, int& ioError, std::string_view path) {
  DosFile file(files, ioError);
  if (!file.openRead(path)) return false;
  file.close();
  return true;
}

void deleteFile(FileSystem& files, int& ioError, std::string_view path) {
  // An earlier -1 survives a successful removal, since ioError is never cleared here.
  if (!files.remove(path)) ioError = -1;
}

}  // namespace amble
