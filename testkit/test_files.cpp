/*
 * Keeps a whole file system in memory for tests, and wraps others so that chosen operations fail.
 * Paths are reduced by normalise() to one key form, under which files, folders, special entries
 * and locks are looked up. Handles share a file's bytes through a shared_ptr: writes through one
 * handle show in the others, but replacing or removing the file leaves open handles on the old
 * bytes. New files stay apart until commit() puts them at their target. The failing wrappers pass
 * calls on to an inner file system, failing either one counted step or the reads of one named
 * file.
 */
#include "testkit/test_files.h"

#include <algorithm>
#include <cstring>

namespace amble {

// ---------------------------------------------------------------------------
// MemoryFileSystem

namespace {

// Takes a normalised key: A/B/C gives A/B, and a key without a slash gives the empty key, which
// stands for the root.
std::string parentOf(const std::string& normalised) {
  const auto slash = normalised.rfind('/');
  if (slash == std::string::npos) return "";
  return normalised.substr(0, slash);
}

}  // namespace

class MemoryFile : public RawFile {
 public:
  MemoryFile(MemoryFileSystem& owner, std::shared_ptr<std::vector<std::uint8_t>> data,
             bool writable)
      : owner_(owner), data_(std::move(data)), writable_(writable) {
    // openFiles_ counts handles not yet closed; close() takes this one off again, at the latest
    // from the destructor.
    ++owner_.openFiles_;
  }
  ~MemoryFile() override { close(); }

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (closed_) return -1;
    // Reading at or past the end is no error but gives 0 bytes, and returning here keeps the
    // subtraction below from wrapping. In a 10-byte file, 5 bytes asked for at offset 8 give 2.
    if (offset >= data_->size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, data_->size() - offset);
    std::memcpy(buffer, data_->data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    if (closed_ || !writable_) return false;
    // A write past the end fills the gap with zeros: 2 bytes written at offset 6 of a 4-byte file
    // make it 8 long, with bytes 4 and 5 zero.
    if (offset + count > data_->size()) data_->resize(offset + count, 0);
    std::memcpy(data_->data() + offset, bytes, count);
    return true;
  }
  std::int64_t size() override {
    return closed_ ? -1 : static_cast<std::int64_t>(data_->size());
  }
  bool truncate(std::uint64_t length) override {
    if (closed_ || !writable_) return false;
    data_->resize(length, 0);
    return true;
  }
  bool sync() override { return !closed_; }
  bool close() override {
    // Only the first close counts; without this test the destructor would take the handle off
    // openFiles_ twice.
    if (closed_) return false;
    closed_ = true;
    --owner_.openFiles_;
    return true;
  }

 private:
  MemoryFileSystem& owner_;
  std::shared_ptr<std::vector<std::uint8_t>> data_;
  bool writable_;
  bool closed_ = false;
};

// A new file's bytes, kept apart until the commit puts them at the target.
class MemoryNewFile : public NewFile {
 public:
  // view_ is built from data_, so data_ must stay declared before it. The view also counts in
  // openFiles_ until it is closed.
  MemoryNewFile(MemoryFileSystem& owner, std::string target)
      : owner_(owner), target_(std::move(target)), data_(std::make_shared<std::vector<std::uint8_t>>()),
        view_(owner, data_, true) {}

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return view_.readAt(offset, buffer, count);
  }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    return view_.writeAt(offset, bytes, count);
  }
  std::int64_t size() override { return view_.size(); }
  bool truncate(std::uint64_t length) override { return view_.truncate(length); }
  bool sync() override { return view_.sync(); }
  bool close() override {
    // Closing without a commit gives the new file up: a later commit() finds the view closed and
    // fails, and the target is untouched.
    view_.close();
    return true;
  }

  Commit commit(bool overwrite) override {
    // The view is used up whatever follows, so a commit refused with targetExists cannot be tried
    // again on this object; the caller has to create a new one.
    if (!view_.close()) return Commit::failed;
    const std::string key = MemoryFileSystem::normalise(target_);
    auto it = owner_.files_.find(key);
    if (it != owner_.files_.end() && !overwrite) return Commit::targetExists;
    // create() made the same check, but the target or its folder may have become read-only or been
    // replaced by a folder since.
    if (!owner_.mayWriteAt(key)) return Commit::failed;
    if (it == owner_.files_.end()) {
      MemoryFileSystem::Entry entry;
      entry.name = target_;
      it = owner_.files_.emplace(key, std::move(entry)).first;
    }
    // The entry is pointed at the new bytes rather than having them copied in, so a reader that
    // opened the old file goes on seeing the old contents whole. An existing entry keeps its name.
    it->second.data = data_;
    return Commit::done;
  }

 private:
  MemoryFileSystem& owner_;
  std::string target_;
  std::shared_ptr<std::vector<std::uint8_t>> data_;
  MemoryFile view_;
};

class MemoryLock : public FileLock {
 public:
  MemoryLock(MemoryFileSystem& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  ~MemoryLock() override {
    // Several locks can hold one key; the entry goes with the last of them, so holds() then
    // reports 0.
    if (--owner_.holds_[key_] == 0) owner_.holds_.erase(key_);
  }

 private:
  MemoryFileSystem& owner_;
  std::string key_;
};

// The root has the empty key and starts out writable, so a bare file name has a folder to be
// created in.
MemoryFileSystem::MemoryFileSystem() { directories_[""] = false; }

// Whether a file may be created or replaced at a normalised key: it must not name the root, a
// folder or a special entry, its folder must exist and be writable, and a file already there must
// not be read-only.
bool MemoryFileSystem::mayWriteAt(const std::string& key) const {
  if (key.empty() || directories_.count(key) || specials_.count(key)) return false;
  const std::string dir = parentOf(key);
  if (!directoryExists(dir) || directoryReadOnly(dir)) return false;
  auto it = files_.find(key);
  return it == files_.end() || !it->second.readOnly;
}

// Nothing is entered in files_ yet, so the target stays missing, or keeps its old contents, until
// the commit.
std::unique_ptr<NewFile> MemoryFileSystem::create(std::string_view target, Links) {
  if (!mayWriteAt(normalise(target))) return nullptr;
  return std::make_unique<MemoryNewFile>(*this, std::string(target));
}

FileInfo MemoryFileSystem::inspect(std::string_view path) {
  FileInfo info;
  const std::string key = normalise(path);
  // Folders and special entries both count as other, and writable is left at its default for them.
  if (directories_.count(key) || specials_.count(key)) {
    info.kind = FileKind::other;
    info.readable = true;
    return info;
  }
  auto it = files_.find(key);
  if (it == files_.end()) return info;
  info.kind = FileKind::regular;
  info.readable = true;
  info.writable = !it->second.readOnly;
  return info;
}

LockAttempt MemoryFileSystem::lock(std::string_view path) {
  LockAttempt attempt;
  const std::string key = normalise(path);
  const std::string dir = parentOf(key);
  // The hold is a file beside the one held: it needs a folder to stand in.
  if (key.empty() || !directoryExists(dir)) return attempt;
  if (directoryReadOnly(dir)) {
    attempt.problem = LockProblem::folderReadOnly;
    return attempt;
  }
  // Only setHeldElsewhere makes a path busy. Locks taken through this object do not shut each
  // other out; they add up in holds_.
  if (auto it = heldElsewhere_.find(key); it != heldElsewhere_.end() && it->second) {
    attempt.outcome = LockOutcome::busy;
    return attempt;
  }
  ++holds_[key];
  attempt.outcome = LockOutcome::held;
  attempt.lock = std::make_unique<MemoryLock>(*this, key);
  return attempt;
}

void MemoryFileSystem::addSpecial(std::string_view path) {
  const std::string key = normalise(path);
  addDirectory(parentOf(key));
  specials_[key] = 0;
}

void MemoryFileSystem::setHeldElsewhere(std::string_view path, bool held) { heldElsewhere_[normalise(path)] = held; }

int MemoryFileSystem::holds(std::string_view path) const {
  auto it = holds_.find(normalise(path));
  return it == holds_.end() ? 0 : it->second;
}

// Gives the key for a path: both slashes become one kind, runs of them shrink to one, a leading or
// trailing one is dropped, and ASCII letters become upper case. C:\Carma\\data/ gives
// C:/CARMA/DATA, and a lone slash gives the empty root key.
std::string MemoryFileSystem::normalise(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() == '/') continue;
      out += '/';
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  if (!out.empty() && out.front() == '/') out.erase(0, 1);
  return out;
}

bool MemoryFileSystem::directoryExists(const std::string& dir) const {
  if (directories_.count(dir)) return true;
  // The slash belongs to the prefix, or a file AB/C would make a folder A exist. A folder thus
  // exists as long as a file lies below it, even when it was not added itself.
  const std::string prefix = dir + "/";
  for (const auto& [key, entry] : files_) {
    if (key.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

bool MemoryFileSystem::directoryReadOnly(const std::string& dir) const {
  auto it = directories_.find(dir);
  return it != directories_.end() && it->second;
}

// Opens a regular file, or creates it empty when it is missing and the access is not plain
// reading. Unlike create(), this enters the file at once, and writes through the handle change the
// stored bytes directly.
std::unique_ptr<RawFile> MemoryFileSystem::open(std::string_view path, Access access) {
  const std::string key = normalise(path);
  if (key.empty() || directories_.count(key) || specials_.count(key)) return nullptr;
  auto it = files_.find(key);
  if (it == files_.end()) {
    if (access == Access::read) return nullptr;
    const std::string dir = parentOf(key);
    if (!directoryExists(dir) || directoryReadOnly(dir)) return nullptr;
    Entry entry;
    entry.name = std::string(path);
    entry.data = std::make_shared<std::vector<std::uint8_t>>();
    it = files_.emplace(key, std::move(entry)).first;
  } else if (access == Access::readWrite && it->second.readOnly) {
    // A read-only file can still be opened for reading; only readWrite is refused.
    return nullptr;
  }
  return std::make_unique<MemoryFile>(*this, it->second.data, access == Access::readWrite);
}

bool MemoryFileSystem::remove(std::string_view path) {
  const std::string key = normalise(path);
  auto it = files_.find(key);
  if (it == files_.end() || it->second.readOnly || directoryReadOnly(parentOf(key))) return false;
  // Handles still open keep the bytes alive through their shared_ptr and can go on using them.
  files_.erase(it);
  return true;
}


void MemoryFileSystem::addDirectory(std::string_view path, bool readOnly) {
  std::string dir = normalise(path);
  // The named folder's flag is overwritten, while ancestors already known keep theirs, since
  // emplace below does not replace an entry. The loop ends once the root has been seen.
  directories_[dir] = readOnly;
  while (!dir.empty()) {
    dir = parentOf(dir);
    directories_.emplace(dir, false);
  }
}

// Puts a file in place whatever its read-only flag says, and leaves that flag as it was. The bytes
// go into a fresh vector, so handles opened earlier keep the old ones.
void MemoryFileSystem::setFile(std::string_view path, std::vector<std::uint8_t> bytes) {
  const std::string key = normalise(path);
  addDirectory(parentOf(key));
  Entry& entry = files_[key];
  if (entry.name.empty()) entry.name = std::string(path);
  entry.data = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
}

void MemoryFileSystem::setFile(std::string_view path, std::string_view bytes) {
  setFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void MemoryFileSystem::setReadOnly(std::string_view path, bool readOnly) {
  auto it = files_.find(normalise(path));
  // A path that holds no file is passed over silently, so the file has to be set first.
  if (it != files_.end()) it->second.readOnly = readOnly;
}

bool MemoryFileSystem::has(std::string_view path) const { return files_.count(normalise(path)) > 0; }

// A missing file gives an empty vector, as an empty file does; has() tells them apart. The
// reference is into the stored bytes, so do not keep it across a setFile, commit or remove of that
// path.
const std::vector<std::uint8_t>& MemoryFileSystem::bytes(std::string_view path) const {
  static const std::vector<std::uint8_t> none;
  auto it = files_.find(normalise(path));
  return it == files_.end() ? none : *it->second.data;
}

std::string MemoryFileSystem::text(std::string_view path) const {
  const auto& b = bytes(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> out;
  // These are the normalised keys, in upper case with forward slashes, not the spelling the files
  // were created with.
  for (const auto& [key, entry] : files_) out.push_back(key);
  return out;
}

// ---------------------------------------------------------------------------
// FailingFileSystem

namespace {

// A handle whose every operation counts as one of the file system's, and
// fails when that one is to fail.
template <class Handle>
class FailingHandle : public Handle {
 public:
  FailingHandle(FailingFileSystem& owner, std::unique_ptr<Handle> inner) : owner_(owner), inner_(std::move(inner)) {}
  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (!owner_.step()) return -1;
    return inner_->readAt(offset, buffer, count);
  }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    if (!owner_.step()) return false;
    return inner_->writeAt(offset, bytes, count);
  }
  std::int64_t size() override { return owner_.step() ? inner_->size() : -1; }
  bool truncate(std::uint64_t length) override { return owner_.step() && inner_->truncate(length); }
  bool sync() override { return owner_.step() && inner_->sync(); }
  bool close() override {
    // The handle is released even when the close is made to fail.
    const bool ok = owner_.step();
    // The inner close comes first in the condition, so that a failed step cannot skip it.
    return inner_->close() && ok;
  }

 protected:
  FailingFileSystem& owner_;
  std::unique_ptr<Handle> inner_;
};

using FailingFile = FailingHandle<RawFile>;

class FailingNewFile : public FailingHandle<NewFile> {
 public:
  using FailingHandle<NewFile>::FailingHandle;
  Commit commit(bool overwrite) override {
    if (!owner_.step()) {
      // The inner file is closed without its commit, so the target keeps what it had.
      inner_->close();
      return Commit::failed;
    }
    return inner_->commit(overwrite);
  }
};

}  // namespace

std::unique_ptr<NewFile> FailingFileSystem::create(std::string_view target, Links links) {
  if (!step()) return nullptr;
  // An inner refusal still used up a step, and it is returned as null rather than wrapped.
  auto inner = inner_.create(target, links);
  if (!inner) return nullptr;
  return std::make_unique<FailingNewFile>(*this, std::move(inner));
}

LockAttempt FailingFileSystem::lock(std::string_view path) {
  if (!step()) return {};
  return inner_.lock(path);
}

// Counts one operation and tells whether it may go on. Only the step that brings count_ to failAt_
// fails: with failAt_ 3, that one is refused and the fourth goes through again. failed_ stays set,
// so a test can tell that the failure was reached.
bool FailingFileSystem::step() {
  ++count_;
  if (count_ == failAt_) {
    failed_ = true;
    return false;
  }
  return true;
}

std::unique_ptr<RawFile> FailingFileSystem::open(std::string_view path, Access access) {
  if (!step()) return nullptr;
  auto inner = inner_.open(path, access);
  if (!inner) return nullptr;
  return std::make_unique<FailingFile>(*this, std::move(inner));
}

// A failed step ends the condition before the inner remove, so the file stays.
bool FailingFileSystem::remove(std::string_view path) { return step() && inner_.remove(path); }


namespace {

// Fails each read while writes, size, truncate, sync and close still reach the inner file, so the
// file opens normally and the trouble shows only on reading.
class FailingReadsFile : public RawFile {
 public:
  explicit FailingReadsFile(std::unique_ptr<RawFile> inner) : inner_(std::move(inner)) {}
  std::int64_t readAt(std::uint64_t, std::uint8_t*, std::size_t) override { return -1; }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    return inner_->writeAt(offset, bytes, count);
  }
  std::int64_t size() override { return inner_->size(); }
  bool truncate(std::uint64_t length) override { return inner_->truncate(length); }
  bool sync() override { return inner_->sync(); }
  bool close() override { return inner_->close(); }

 private:
  std::unique_ptr<RawFile> inner_;
};

}  // namespace

std::unique_ptr<RawFile> FailingReadsFileSystem::open(std::string_view path, Access access) {
  std::unique_ptr<RawFile> file = inner_.open(path, access);
  // The order of the tests matters: opens_ goes up only for successful opens of a path ending in
  // name_, compared with case as given. With fromOpen_ 2, the open that brings opens_ to 1 gets
  // the plain file, and the next one gets failing reads.
  if (!file || !path.ends_with(name_) || ++opens_ < fromOpen_) return file;
  return std::make_unique<FailingReadsFile>(std::move(file));
}

}  // namespace amble
