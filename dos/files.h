// DOS file services as the program uses them.
//
// Two layers:
//   FileSystem / RawFile  - what a machine provides (POSIX in host/; an
//                           in-memory disk and a failing wrapper in testkit/);
//   DosFile               - the raw-access rules the program is written against:
//                           1-based positions, sequential access, zero-filled short
//                           reads with an end condition, and the ioError flag that
//                           every failure sets while the step is simply skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace amble {

enum class Access {
  read,       // existing file, read only
  readWrite,  // create when missing, never shorten
};

// One open file of a FileSystem. Offsets are 0-based here; DosFile adds the
// program's 1-based positions on top.
class RawFile {
 public:
  virtual ~RawFile() = default;
  // Bytes read (0 at the end of the file), or -1 on failure.
  virtual std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
  virtual bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) = 0;
  virtual std::int64_t size() = 0;  // -1 on failure
  virtual bool truncate(std::uint64_t length) = 0;
  virtual bool sync() = 0;  // data reaches the disk
  virtual bool close() = 0;
};

// How a file written anew treats a symbolic link standing at its name.
enum class Links {
  follow,   // the file the link leads to is replaced; the link stays (game files)
  replace,  // the link itself is replaced by the new file (exports)
};

// What a commit did.
enum class Commit {
  done,          // the new file stands at the target's name
  targetExists,  // without overwrite: a file was already there and is kept
  failed,        // nothing moved; the target is as it was
  unsynced,      // the new file stands at the target's name, but its folder
                 // could not be synced: a crash may yet bring the old back
};

// A file being written anew in place of another, its target. The bytes go to
// a working file beside the target, which takes the target's place in one
// step only at commit; until then nobody sees them. Closing it (or letting it
// go) without a commit removes the working file and leaves the target alone.
class NewFile : public RawFile {
 public:
  // Makes the bytes durable and moves them into place: with `overwrite` over
  // an existing target, which is replaced whole; without it only when there
  // is no file of that name (an existing one is kept). A replaced file's
  // permissions stay (and its owner, where the system allows). The file is
  // closed afterwards, whatever the outcome.
  virtual Commit commit(bool overwrite) = 0;
};

// What stands at a path, as far as the program's messages and rules need it.
enum class FileKind {
  missing,
  regular,
  other,  // a directory, a pipe, a device: never opened as a file
};

struct FileInfo {
  FileKind kind = FileKind::missing;
  bool link = false;      // a symbolic link stands at the name (kind is what it leads to)
  bool linkLoop = false;  // links that lead round in a loop (kind is other)
  bool readable = false;
  // False for a file that the program may not change: one the user cannot
  // write, or one without any write permission (read-only for everyone).
  bool writable = false;
};

// An exclusive hold on a game file against other copies of the program,
// released when the value goes. Holds are advisory: they keep out only the
// programs that ask for them.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class LockOutcome {
  held,    // the hold is ours
  busy,    // another copy of the program held it for the whole wait
  failed,  // no hold could be taken (`problem` says why)
};

// Why no hold could be taken.
enum class LockProblem {
  none,
  link,            // a symbolic link stands at the lock file's name
  notRegular,      // a folder, pipe or device stands there
  denied,          // the lock file is there but may not be opened
  folderReadOnly,  // the lock file cannot be made: the folder may not be written
  other,
};

struct LockAttempt {
  LockOutcome outcome = LockOutcome::failed;
  LockProblem problem = LockProblem::other;  // for failed
  std::string lockFile;                      // the lock file's name, for messages
  std::unique_ptr<FileLock> lock;            // set when held
};

// A folder kept at hand for a series of opens of the files in it
// (FileSystem::keepFolder), until the value goes.
class KeptFolder {
 public:
  virtual ~KeptFolder() = default;
};

// Paths are DOS paths as the program forms them: backslashes separate the
// components. Each backend decides how they map onto its own names.
//
// No operation waits on another program except lock(): a pipe, a device or a
// directory in place of a file is refused at once, never opened.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Regular files only.
  virtual std::unique_ptr<RawFile> open(std::string_view path, Access access) = 0;
  virtual bool remove(std::string_view path) = 0;
  // A new, empty file that will take `target`'s place at commit. Null when
  // it cannot be made, or when the target is a read-only file or not a
  // regular file (a read-only file is never replaced). With Links::replace,
  // a target that is a device, a pipe or a socket, or that names one of the
  // program's own descriptors (/dev/stdout), is written in place instead,
  // in order, and never replaced; a pipe without a reader is refused at
  // once.
  virtual std::unique_ptr<NewFile> create(std::string_view target, Links links) = 0;
  virtual FileInfo inspect(std::string_view path) = 0;
  // Takes the hold on `path` (the file a link leads to, when it is a link),
  // waiting a few seconds while another program has it. A program that
  // already holds it gets it again. Working files that an earlier, killed
  // run left for this file or its siblings of the same name (its backup)
  // are removed once the hold is taken, and only those: what another copy
  // still writes, or what merely looks like a working file, stays.
  virtual LockAttempt lock(std::string_view path) = 0;
  // Keeps `folder` (a path to a folder) at hand while the value lives: a
  // file in it, named as written, may then be opened without the folder
  // being looked up again, and is found in the folder that stood at that
  // path when it was kept. Null, and no difference to any open, where the
  // backend has no use for it or the folder is not there as written.
  virtual std::unique_ptr<KeptFolder> keepFolder([[maybe_unused]] std::string_view folder) { return nullptr; }
  // A batch of new files (FileBatch): until the outermost batch ends, a
  // commit that may replace its target says done at once and leaves the
  // file beside it; the end makes every such file durable together, moves
  // each into place and makes each folder durable once. The targets (as
  // given to create) whose files could not be put in place after all, each
  // left as it was. A
  // backend without batches commits every file at once.
  virtual void beginBatch() {}
  virtual std::vector<std::string> endBatch() { return {}; }
};

// The files written anew while the value lives go to the disk as one batch
// (FileSystem::beginBatch): one wait for the disk for all of them, not two
// for each. A kill before the end leaves every target as it was.
class FileBatch {
 public:
  explicit FileBatch(FileSystem& files) : files_(&files) { files.beginBatch(); }
  ~FileBatch() { finish(); }
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Puts the files in place; the targets that kept their old contents
  // (reported done at their commit). Nothing more after the first call.
  std::vector<std::string> finish() {
    if (files_ == nullptr) return {};
    FileSystem& files = *std::exchange(files_, nullptr);
    return files.endBatch();
  }

 private:
  FileSystem* files_;
};

// A file handle with the program's raw-access rules. Every failing step sets
// ioError to -1 and is skipped; nothing throws. Reads and writes are buffered
// so that byte-at-a-time walks cost no system call per byte.
class DosFile {
 public:
  DosFile(FileSystem& files, int& ioError) : files_(files), ioError_(ioError) {}
  ~DosFile() { close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool openRead(std::string_view path);
  bool openReadWrite(std::string_view path);
  // An empty file that replaces `target` at commit (FileSystem::create).
  bool openNew(std::string_view target, Links links = Links::follow);
  bool isOpen() const { return file_ != nullptr; }

  // Position 0 continues where the previous read or write stopped; any other
  // value is a 1-based byte position. A read that finds fewer bytes than asked
  // fills the rest with zeros and sets the end condition; a complete read
  // clears it. Returns the number of bytes that really came from the file.
  std::size_t read(std::uint8_t* buffer, std::size_t count, std::uint32_t position = 0) {
    seek(position);
    // Bytes already buffered are copied here; everything else is readInto's.
    if (offset_ >= cacheStart_ && offset_ - cacheStart_ < cacheLength_ &&
        count <= cacheLength_ - (offset_ - cacheStart_)) {
      std::memcpy(buffer, cache_.get() + (offset_ - cacheStart_), count);
      offset_ += count;
      atEnd_ = false;
      return count;
    }
    return readInto(buffer, count, true);
  }
  // Up to `count` bytes from the current position, without the zero fill:
  // the position moves by what was read. The end condition as for read.
  std::size_t readSome(std::uint8_t* buffer, std::size_t count);
  // The rest of the file from the current position, at most `limit` bytes
  // (a closed handle gives none).
  std::vector<std::uint8_t> readRest(std::size_t limit);
  std::uint8_t readByte(std::uint32_t position = 0);
  // Reads on from the current position as readByte() would, byte by byte,
  // until a byte of value `marker` has been read (true) or a read found no
  // byte (false: the position is then one past the end, as after that
  // read). Bytes already buffered are searched without a call per byte.
  bool readUntil(std::uint8_t marker);
  void write(const std::uint8_t* bytes, std::size_t count, std::uint32_t position = 0);
  void write(std::string_view bytes, std::uint32_t position = 0);
  void writeByte(std::uint8_t byte, std::uint32_t position = 0);
  // Moves the current position without reading (1-based).
  void seek(std::uint32_t position) {
    if (position != 0) offset_ = position - 1;
  }
  std::uint32_t position() const { return static_cast<std::uint32_t>(offset_ + 1); }
  bool atEnd() const { return atEnd_; }
  std::int64_t length();
  void truncate(std::uint32_t length);
  // Writes out everything buffered and makes it durable; false (and ioError)
  // when any write so far failed.
  bool flush();
  // For a file opened with openNew: writes out what is buffered and, when
  // every write so far worked, moves the file into place. A failure (ioError
  // -1) leaves the target as it was; unsynced (ioError -1 too) has moved it.
  // The handle is closed afterwards; a close without commit drops the new
  // file.
  Commit commit(bool overwrite = true);
  void close();

 private:
  bool open(std::string_view path, Access access);
  void adopt(std::unique_ptr<RawFile> file);
  std::size_t readInto(std::uint8_t* buffer, std::size_t count, bool zeroFill);
  void fail() { ioError_ = -1; }
  bool flushWrites();

  FileSystem& files_;
  int& ioError_;
  std::unique_ptr<RawFile> file_;
  NewFile* fresh_ = nullptr;  // file_ when it was opened with openNew
  std::uint64_t offset_ = 0;  // 0-based current position
  bool atEnd_ = false;
  bool writeFailed_ = false;

  // Read cache: bytes [cacheStart_, cacheStart_ + cacheLength_) of the file,
  // in a buffer allocated on the first read and never zero-filled.
  std::unique_ptr<std::uint8_t[]> cache_;
  std::size_t cacheLength_ = 0;
  std::uint64_t cacheStart_ = 0;
  // Where a read of this handle found the file's end, until it writes: a
  // read from there on finds nothing without asking the file again.
  static constexpr std::uint64_t kEndUnknown = ~std::uint64_t{0};
  std::uint64_t endSeen_ = kEndUnknown;
  // Pending writes: contiguous bytes starting at pendingStart_.
  std::vector<std::uint8_t> pending_;
  std::uint64_t pendingStart_ = 0;
};

// `bytes` written whole as the new file that replaces `target`
// (DosFile::openNew with `links`) and moved into place (DosFile::commit with
// `overwrite`): what the commit did, failed when any step failed, which
// leaves the target as it was.
Commit writeNewFile(FileSystem& files, std::string_view target, std::span<const std::uint8_t> bytes, Links links,
                    bool overwrite = true);

// The existence test of the program: open for reading, close at once. Sets
// ioError to -1 when the file cannot be opened.
bool fileExists(FileSystem& files, int& ioError, std::string_view path);
void deleteFile(FileSystem& files, int& ioError, std::string_view path);

}  // namespace amble
