#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/termination.h"
#include "machine/cp437.h"
#include "machine/text.h"

namespace amble {

namespace {

// Whole reads and writes at an offset, through interruptions. A read also
// stops once it has reached `knownEnd`, where the file is known to end.
std::int64_t readAllAt(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t count,
                       std::uint64_t knownEnd = UINT64_MAX) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (offset + done >= knownEnd) break;
  }
  return static_cast<std::int64_t>(done);
}

bool writeAllAt(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::int64_t sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// An open regular file. It keeps the length it knows (from the open, and
// from its own writes since): a read that stops short at or beyond that
// length has found the end, and is not asked again.
class PosixFile : public RawFile {
 public:
  PosixFile(int fd, std::uint64_t length) : fd_(fd), length_(length) {}
  ~PosixFile() override { close(); }

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    const std::int64_t done = readAllAt(fd_, offset, buffer, count, length_);
    if (done > 0 && offset + static_cast<std::uint64_t>(done) > length_) length_ = offset + static_cast<std::uint64_t>(done);
    return done;
  }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    const bool ok = writeAllAt(fd_, offset, bytes, count);
    // Even a failed write may have put some of its bytes.
    length_ = std::max(length_, offset + count);
    return ok;
  }
  std::int64_t size() override { return sizeOf(fd_); }
  bool truncate(std::uint64_t length) override {
    length_ = length;
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }
  bool sync() override { return ::fsync(fd_) == 0; }

  bool close() override {
    if (fd_ < 0) return false;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
  std::uint64_t length_;
};

bool existsAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `name` in `directory`: the path of the two.
std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// A name in code page 437, as the keyboard gives characters above ASCII
// ("\x82" for an e acute), in the UTF-8 that Linux names are written in.
std::string cp437ToUtf8(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    appendUtf8(out, cp437CodePoint(byte));
  }
  return out;
}

// The first entry of `directory` whose name equals `name` without regard to
// case, or equals it read as code page 437 (a folder name with accents typed
// at the set-up question); `name` itself when there is none.
std::string listedMatch(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string found = name;
  const bool above = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
  const std::string utf8 = above ? cp437ToUtf8(name) : std::string();
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 || (above && ::strcasecmp(entry->d_name, utf8.c_str()) == 0)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string beside(const std::string& path, const std::string& name) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// Makes a rename or link in `directory` durable; false when the folder
// could not be opened or synced.
bool syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Read-only for the program: the user may not write it, or it carries no
// write permission for anyone (which binds the superuser here too).
bool mayChange(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// The program's own mark in the names of its working files:
// ".<target's name>.amblecraft-<process id>-<n>-<random>.new". The random
// part keeps apart two copies whose process ids are the same number in
// different PID namespaces.
constexpr std::string_view kWorkingMark = ".amblecraft-";
constexpr std::string_view kWorkingTail = ".new";

std::string workingName(const std::string& target) {
  static std::atomic<unsigned> sequence{0};
  unsigned random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    random = static_cast<unsigned>(t.tv_nsec);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "%08x", random);
  return beside(target, "." + nameOf(target) + std::string(kWorkingMark) + std::to_string(::getpid()) + "-" +
                            std::to_string(++sequence) + "-" + tail + std::string(kWorkingTail));
}

// A name without its last extension ("ZIM" for ZIM.PIX and ZIM.BAK).
std::string stemOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Working files are held (flock) by the process that writes them, for as
// long as it has them open: one that can be held by someone else is no
// longer being written by anybody.
void holdWorkingFile(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

bool abandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool free = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// The extended attributes of the file at `from` (ACLs among them: they are
// the system.posix_acl_* attributes) given to the open file `to`, as cp -a
// keeps them. An ACL that cannot be given is a failure: the file would lose
// permissions. Other attributes are kept where the system allows it (a
// security label may need privileges the user does not have).
bool copyAttributes(const std::string& from, int to) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP || errno == ENODATA;
  if (size == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size < 0) return false;
  bool ok = true;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool acl = name.rfind("system.posix_acl_", 0) == 0;
    const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    bool copied = length >= 0;
    if (copied) {
      value.resize(static_cast<std::size_t>(length) + 1);
      const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
      copied = got >= 0 && ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    }
    if (!copied && acl) ok = false;
  }
  return ok;
}

// O_TMPFILE files are given a name through /proc; without /proc the working
// files are named from the start.
bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

void sleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

long nowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// A file written anew. `name_` is its working name while it has one (always
// for a named working file; for an unnamed one only during the commit).
class PosixNewFile : public NewFile {
 public:
  // `given`: the target's path as the program gave it.
  PosixNewFile(PosixFileSystem& owner, std::string given, int fd, std::string target, Links links, std::string name)
      : owner_(owner), given_(std::move(given)), fd_(fd), target_(std::move(target)), links_(links),
        name_(std::move(name)) {
    if (!name_.empty()) slot_ = rememberWorkingFile(name_);
  }
  ~PosixNewFile() override { close(); }

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return readAllAt(fd_, offset, buffer, count);
  }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    return writeAllAt(fd_, offset, bytes, count);
  }
  std::int64_t size() override { return sizeOf(fd_); }
  bool truncate(std::uint64_t length) override { return ::ftruncate(fd_, static_cast<off_t>(length)) == 0; }
  bool sync() override { return ::fsync(fd_) == 0; }

  // Dropped: the working file goes, the target stays as it was.
  bool close() override {
    if (fd_ < 0) return true;
    ::close(fd_);
    fd_ = -1;
    dropName();
    return true;
  }

  Commit commit(bool overwrite) override {
    if (fd_ < 0) return Commit::failed;
    if (overwrite && owner_.batching()) {
      // Beside its target until the batch ends (PosixFileSystem::endBatch).
      owner_.addToBatch(handOver());
      return Commit::done;
    }
    // From here the step is finished or not begun: a terminating signal
    // waits until the file is in place (or given up).
    TerminationDeferred deferred;
    const Commit result = moveIntoPlace(overwrite, true);
    close();
    return result;
  }

  // For a batch: its bytes already made durable, the file replaces its
  // target, and is closed. The caller makes the target's folder durable.
  bool placeSynced() {
    const bool placed = moveIntoPlace(true, false) == Commit::done;
    close();
    return placed;
  }
  int descriptor() const { return fd_; }
  const std::string& given() const { return given_; }
  const std::string& target() const { return target_; }

 private:
  // A file of the same state, which this one no longer is (its close does
  // nothing).
  std::unique_ptr<PosixNewFile> handOver() {
    auto file = std::make_unique<PosixNewFile>(owner_, given_, fd_, target_, links_, "");
    file->name_ = std::move(name_);
    file->slot_ = slot_;
    fd_ = -1;
    name_.clear();
    slot_ = -1;
    return file;
  }

  void dropName() {
    if (name_.empty()) return;
    ::unlink(name_.c_str());
    forgetWorkingFile(slot_);
    slot_ = -1;
    name_.clear();
  }

  // `durable`: the bytes are made durable first and the folder afterwards;
  // without it the caller has done the one and does the other.
  Commit moveIntoPlace(bool overwrite, bool durable) {
    if (durable && ::fsync(fd_) != 0) return Commit::failed;
    struct stat old {};
    const bool existed = (links_ == Links::follow ? ::stat(target_.c_str(), &old)
                                                  : ::lstat(target_.c_str(), &old)) == 0;
    if (existed && !overwrite) return Commit::targetExists;
    if (existed && !S_ISLNK(old.st_mode)) {
      if (!S_ISREG(old.st_mode) || !mayChange(target_, old)) return Commit::failed;
      // The file keeps its nature: its permissions, and its owner and group
      // where we may give them (the group alone when only that is allowed).
      ::fchmod(fd_, old.st_mode & 07777);
      if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
          [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        }
        ::fchmod(fd_, old.st_mode & 07777);  // a chown may clear set-id bits
      }
      // And its ACL and extended attributes.
      if (!copyAttributes(target_, fd_)) return Commit::failed;
    }
    if (name_.empty()) {
      // An unnamed file gets its name through /proc.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (!overwrite) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          return !durable || syncDirectory(directoryOf(target_)) ? Commit::done : Commit::unsynced;
        }
        return errno == EEXIST ? Commit::targetExists : Commit::failed;
      }
      const std::string name = workingName(target_);
      holdWorkingFile(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return Commit::failed;
      name_ = name;
      slot_ = rememberWorkingFile(name_);
    }
    if (!overwrite) {
      // link() never replaces: an existing file of the name is kept.
      if (::link(name_.c_str(), target_.c_str()) != 0) return errno == EEXIST ? Commit::targetExists : Commit::failed;
      dropName();
    } else {
      if (::rename(name_.c_str(), target_.c_str()) != 0) return Commit::failed;
      forgetWorkingFile(slot_);
      slot_ = -1;
      name_.clear();
    }
    // The new file stands at the target's name now; a folder that cannot be
    // synced may still lose that on a crash, which the caller must say.
    return !durable || syncDirectory(directoryOf(target_)) ? Commit::done : Commit::unsynced;
  }

  PosixFileSystem& owner_;
  std::string given_;
  int fd_;
  std::string target_;
  Links links_;
  std::string name_;
  int slot_ = -1;
};

namespace {

// An output that is no file to replace: a terminal or another character
// device, a pipe, a socket. Its bytes are written to it in place and in
// order, as they come; there is nothing to move at commit.
class SpecialOutput : public NewFile {
 public:
  explicit SpecialOutput(int fd) : fd_(fd) {}
  ~SpecialOutput() override { close(); }

  std::int64_t readAt(std::uint64_t, std::uint8_t*, std::size_t) override { return -1; }
  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    if (fd_ < 0 || offset != written_) return false;  // a stream is written in order only
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, bytes + done, count - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    written_ += count;
    return true;
  }
  std::int64_t size() override { return static_cast<std::int64_t>(written_); }
  bool truncate(std::uint64_t length) override { return length == written_; }
  bool sync() override { return fd_ >= 0; }
  bool close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  Commit commit(bool overwrite) override {
    if (fd_ < 0) return Commit::failed;
    if (!overwrite) {
      close();
      return Commit::targetExists;
    }
    return close() ? Commit::done : Commit::failed;
  }

 private:
  int fd_;
  std::uint64_t written_ = 0;
};

// The descriptor a path names when it is one of the process's own
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1): -1 for any other path.
int ownDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 100000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// The process's own descriptor that `path` or a link on the way from it
// names (/dev/stdout -> /proc/self/fd/1): -1 when there is none. Such a
// name stands for the descriptor whatever it is open on, a regular file
// too, and is never replaced.
int ownDescriptorAlong(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    if (const int own = ownDescriptor(at); own >= 0) return ::fcntl(own, F_GETFD) >= 0 ? own : -1;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return -1;
    const std::string next(link, static_cast<std::size_t>(n));
    at = next[0] == '/' ? next : beside(at, next);
  }
  return -1;
}

// Opens a special output for writing without waiting: a pipe without a
// reader is refused at once (ENXIO), never waited for.
int openSpecial(const std::string& path, const struct stat& st) {
  if (S_ISSOCK(st.st_mode)) {
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) return -1;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
      if (fd < 0) return -1;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
      const int error = errno;
      ::close(fd);
      if (error != EPROTOTYPE) return -1;
    }
    return -1;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Once open (a pipe has its reader), writes wait for room as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool isSpecial(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }

}  // namespace

// A folder kept open (as an O_PATH descriptor) for the opens of its files.
class PosixKeptFolder : public KeptFolder {
 public:
  PosixKeptFolder(PosixFileSystem& owner, int fd) : owner_(owner), fd_(fd) {}
  ~PosixKeptFolder() override {
    auto& kept = owner_.kept_;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->fd == fd_) {
        kept.erase(it);
        break;
      }
    }
    ::close(fd_);
  }

 private:
  PosixFileSystem& owner_;
  int fd_;
};

// One hold of a lock file; the last one of a path releases it.
class PosixLock : public FileLock {
 public:
  PosixLock(PosixFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  ~PosixLock() override { owner_.release(path_); }

 private:
  PosixFileSystem& owner_;
  std::string path_;
};

namespace {

// The Linux path a DOS path stands for when every component is spelt as on
// disk: backslashes turned into slashes, empty components dropped.
std::string asWritten(std::string_view dosPath) {
  std::string out(dosPath);
  std::size_t length = 0;
  for (char c : out) {
    if (c == '\\') c = '/';
    if (c == '/' && length > 0 && out[length - 1] == '/') continue;
    out[length++] = c;
  }
  if (length > 1 && out[length - 1] == '/') --length;
  out.resize(length);
  return out;
}

// The path a DOS path stands for. Each component is taken as written when
// it exists so, else in capitals when that exists (as DOS keeps its names),
// else as the first entry of its folder that matches it without regard to
// case, else as written. Two shortcuts give the same names with fewer
// questions to the disk: the leading components that exist as written are
// found by halving (a path exists only when its leading part does), and
// where a component is not found as written, the rest of the path is tried
// in capitals at once; when that exists, each of its components exists in
// capitals and only its spelling as written is asked for.
std::string matchComponents(std::string_view dosPath) {
  const std::string written = asWritten(dosPath);
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < written.size();) {
    std::size_t slash = written.find('/', start);
    if (slash == std::string::npos) slash = written.size();
    if (slash > start) parts.push_back(written.substr(start, slash - start));
    start = slash + 1;
  }
  const std::string root = !written.empty() && written[0] == '/' ? "/" : "";
  const auto leading = [&](std::size_t count) {
    std::string path = root;
    for (std::size_t k = 0; k < count; ++k) path = joined(path, parts[k]);
    return path;
  };
  // The leading `known` components exist as written; the first `missing` do
  // not (all of them and one more: nothing is known of the whole path).
  std::size_t known = 0, missing = parts.size() + 1;
  while (missing - known > 1) {
    const std::size_t middle = (known + missing) / 2;
    (existsAt(leading(middle)) ? known : missing) = middle;
  }
  std::string out = leading(known);
  bool asWrittenMissing = true;  // whether parts[i] is known not to exist as written
  for (std::size_t i = known; i < parts.size(); ++i, asWrittenMissing = false) {
    const std::string& name = parts[i];
    if (name == "." || name == ".." || (!asWrittenMissing && existsAt(joined(out, name)))) {
      out = joined(out, name);
      continue;
    }
    const std::string capitals = upperCase(name);
    if (capitals != name) {
      std::string rest = joined(out, capitals);
      for (std::size_t k = i + 1; k < parts.size(); ++k) rest = joined(rest, upperCase(parts[k]));
      if (existsAt(rest)) {
        out = joined(out, capitals);
        std::size_t k = i + 1;
        for (; k < parts.size(); ++k) {
          const std::string later = upperCase(parts[k]);
          if (later != parts[k] && existsAt(joined(out, parts[k]))) break;
          out = joined(out, later);
        }
        if (k == parts.size()) return out;
        // parts[k] exists as written: on from there one component at a time.
        out = joined(out, parts[k]);
        i = k;
        continue;
      }
      if (i + 1 < parts.size() && existsAt(joined(out, capitals))) {
        out = joined(out, capitals);
        continue;
      }
    }
    out = joined(out, listedMatch(out, name));
  }
  return out;
}

}  // namespace

std::string PosixFileSystem::resolve(std::string_view dosPath) {
  // A path that names something as written needs no matching: each of its
  // components then matches itself.
  std::string written = asWritten(dosPath);
  struct stat st {};
  if (written.empty() || ::lstat(written.c_str(), &st) == 0) return written;
  return matchComponents(dosPath);
}

std::string PosixFileSystem::followLinks(const std::string& path) {
  std::string at = path;
  // As the system does, a chain longer than 40 links is not followed further
  // (whatever is done with the path then fails).
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return at;
    const std::string next(link.data(), static_cast<std::size_t>(n));
    at = next[0] == '/' ? next : beside(at, next);
  }
  return at;
}

bool PosixFileSystem::isWorkingName(std::string_view entry, std::string* target) {
  // ".<target>.amblecraft-<pid>-<n>-<8 hex digits>.new"
  if (entry.size() < 2 + kWorkingMark.size() + kWorkingTail.size() || entry[0] != '.' ||
      entry.substr(entry.size() - kWorkingTail.size()) != kWorkingTail) {
    return false;
  }
  const std::string_view rest = entry.substr(0, entry.size() - kWorkingTail.size());
  const auto mark = rest.rfind(kWorkingMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  const std::string_view numbers = rest.substr(mark + kWorkingMark.size());
  // Three parts: digits, digits, hexadecimal digits.
  int part = 0;
  std::size_t length = 0;
  for (const char c : numbers) {
    if (c == '-') {
      if (length == 0 || ++part > 2) return false;
      length = 0;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(part == 2 && c >= 'a' && c <= 'f')) return false;
    if (++length > 10) return false;
  }
  if (part != 2 || length != 8) return false;
  if (target) *target = std::string(rest.substr(1, mark - 1));
  return true;
}

PosixFileSystem::PosixFileSystem() = default;
PosixFileSystem::PosixFileSystem(Options options) : options_(options) {}

PosixFileSystem::~PosixFileSystem() {
  // A batch never ended still puts its files in place.
  if (batch_) finishBatchFiles();
  for (auto& [path, held] : held_) {
    ::unlink(path.c_str());
    forgetWorkingFile(held.slot);
    ::close(held.fd);
  }
}

std::unique_ptr<RawFile> PosixFileSystem::open(std::string_view path, Access access) {
  // Without O_NONBLOCK a pipe would hold the open until a writer came.
  constexpr int kAlways = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int flags = access == Access::read ? O_RDONLY : O_RDWR;
  // The path as written first: an existing file spelt as on disk is opened
  // without looking at its folders. Anything else is matched component by
  // component, and only then may the file be created.
  const std::string written = asWritten(path);
  int fd = -1;
  std::string name;
  if (const Kept* folder = keptFolderOf(written, name)) {
    fd = ::openat(folder->fd, name.c_str(), flags | kAlways);
  } else if (!written.empty()) {
    fd = ::open(written.c_str(), flags | kAlways);
  }
  if (fd < 0) {
    const std::string real = matchComponents(path);
    if (real.empty()) return nullptr;
    fd = ::open(real.c_str(), flags | kAlways | (access == Access::readWrite ? O_CREAT : 0), 0644);
    if (fd < 0) return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (access == Access::readWrite && (st.st_mode & 0222) == 0)) {
    ::close(fd);
    return nullptr;
  }
  // Of the status flags only O_NONBLOCK was set; it goes.
  ::fcntl(fd, F_SETFL, 0);
  return std::make_unique<PosixFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<KeptFolder> PosixFileSystem::keepFolder(std::string_view folder) {
  const std::string written = asWritten(folder);
  if (written.empty()) return nullptr;
  const int fd = ::open(written.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  kept_.push_back(Kept{written, fd});
  return std::make_unique<PosixKeptFolder>(*this, fd);
}

const PosixFileSystem::Kept* PosixFileSystem::keptFolderOf(const std::string& path, std::string& name) const {
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    const std::size_t prefix = it->path == "/" ? 1 : it->path.size() + 1;
    if (path.size() <= prefix || path.compare(0, it->path.size(), it->path) != 0 || path[prefix - 1] != '/') continue;
    name = path.substr(prefix);
    if (name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    return &*it;
  }
  return nullptr;
}

bool PosixFileSystem::remove(std::string_view path) {
  const std::string real = resolve(path);
  return !real.empty() && ::unlink(real.c_str()) == 0;
}


std::unique_ptr<NewFile> PosixFileSystem::create(std::string_view target, Links links) {
  std::string real = resolve(target);
  if (real.empty()) return nullptr;
  struct stat st {};
  if (links == Links::replace) {
    // One of our own descriptors by name (/dev/stdout), a device, a pipe or
    // a socket (or a link to one) is written, not replaced.
    int fd = -1;
    if (const int own = ownDescriptorAlong(real); own >= 0) {
      fd = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
    } else if (::stat(real.c_str(), &st) == 0 && isSpecial(st)) {
      fd = openSpecial(real, st);
    } else {
      fd = -2;  // a file, or nothing yet: written anew below
    }
    if (fd == -1) return nullptr;
    if (fd >= 0) return std::make_unique<SpecialOutput>(fd);
  }
  if (links == Links::follow) real = followLinks(real);
  if (::lstat(real.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (!S_ISREG(st.st_mode) || !mayChange(real, st)) return nullptr;
  }
  const std::string directory = directoryOf(real);
  if (options_.unnamedFiles && unnamedFilesUsable()) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) return std::make_unique<PosixNewFile>(*this, std::string(target), fd, real, links, "");
    // The file system has no unnamed files: a named one below.
  }
  // Created and remembered in one step that a terminating signal does not
  // cut: the signal's handler then finds the file to remove.
  TerminationDeferred deferred;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string name = workingName(real);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return nullptr;
    holdWorkingFile(fd);
    return std::make_unique<PosixNewFile>(*this, std::string(target), fd, real, links, name);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Batches of new files.

struct PosixFileSystem::Batch {
  // Files kept open beside their targets at once, at most (each holds a
  // descriptor): a larger batch is finished in parts of this many.
  static constexpr std::size_t kFiles = 256;
  // Threads that wait for the disk side by side.
  static constexpr std::size_t kThreads = 16;
  int depth = 0;
  std::vector<std::unique_ptr<PosixNewFile>> files;
  std::vector<std::string> failed;  // targets left as they were, as the program gave them
};

bool PosixFileSystem::batching() const { return batch_ && batch_->depth > 0; }

void PosixFileSystem::beginBatch() {
  if (!batch_) batch_ = std::make_unique<Batch>();
  ++batch_->depth;
}

std::vector<std::string> PosixFileSystem::endBatch() {
  if (!batching() || --batch_->depth > 0) return {};
  finishBatchFiles();
  return std::exchange(batch_->failed, {});
}

void PosixFileSystem::addToBatch(std::unique_ptr<PosixNewFile> file) {
  batch_->files.push_back(std::move(file));
  if (batch_->files.size() >= Batch::kFiles) finishBatchFiles();
}

// The files' bytes are made durable all at once: each fsync waits for the
// disk, and made one after another every one of them waits for a flush of
// its own, while made side by side the kernel joins them into few. Then
// every file is moved into place, and each folder made durable once (the
// files of a folder that cannot be are named as not written: a crash may
// still lose them). A kill before the renames leaves every target as it
// was, one during them each target old or new.
void PosixFileSystem::finishBatchFiles() {
  std::vector<std::unique_ptr<PosixNewFile>> files = std::exchange(batch_->files, {});
  if (files.empty()) return;
  TerminationDeferred deferred;  // also for the threads, which inherit the blocked signals
  std::vector<char> synced(files.size(), 0);
  const std::size_t threads = std::min(files.size(), Batch::kThreads);
  const auto syncShare = [&](std::size_t first) {
    for (std::size_t i = first; i < files.size(); i += threads) synced[i] = ::fsync(files[i]->descriptor()) == 0;
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(syncShare, t);
      } catch (const std::system_error&) {
        syncShare(t);  // no thread to be had: this one does that share too
      }
    }
    syncShare(0);
  }
  std::map<std::string, std::vector<std::string>> folders;  // folder -> the targets placed in it
  for (std::size_t i = 0; i < files.size(); ++i) {
    PosixNewFile& file = *files[i];
    if (synced[i] && file.placeSynced()) {
      folders[directoryOf(file.target())].push_back(file.given());
    } else {
      batch_->failed.push_back(file.given());
      file.close();
    }
  }
  for (const auto& [folder, placed] : folders) {
    if (!syncDirectory(folder)) batch_->failed.insert(batch_->failed.end(), placed.begin(), placed.end());
  }
}

FileInfo PosixFileSystem::inspect(std::string_view path) {
  FileInfo info;
  const std::string real = resolve(path);
  struct stat st {};
  if (real.empty()) return info;
  info.link = ::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (::stat(real.c_str(), &st) != 0) {
    // A loop is something at the name that leads nowhere: not missing.
    info.linkLoop = errno == ELOOP;
    if (info.linkLoop) info.kind = FileKind::other;
    return info;
  }
  info.kind = S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
  info.readable = ::access(real.c_str(), R_OK) == 0;
  info.writable = mayChange(real, st);
  return info;
}

namespace {

// Why a lock file could not serve, from the error of its open (or what the
// open found).
LockProblem lockProblemOf(const std::string& lockPath, int error) {
  struct stat st {};
  const bool there = ::lstat(lockPath.c_str(), &st) == 0;
  if (there && S_ISLNK(st.st_mode)) return LockProblem::link;
  if (there && !S_ISREG(st.st_mode)) return LockProblem::notRegular;
  if (there && (error == EACCES || error == EPERM)) return LockProblem::denied;
  if (!there && (error == EACCES || error == EPERM || error == EROFS)) return LockProblem::folderReadOnly;
  return LockProblem::other;
}

}  // namespace

LockAttempt PosixFileSystem::lock(std::string_view path) {
  LockAttempt attempt;
  const std::string real = resolve(path);
  if (real.empty()) return attempt;
  const std::string target = followLinks(real);
  const std::string lockPath = beside(target, "." + nameOf(target) + ".lock");
  attempt.lockFile = nameOf(lockPath);
  if (auto it = held_.find(lockPath); it != held_.end()) {
    ++it->second.count;
    attempt.outcome = LockOutcome::held;
    attempt.lock = std::make_unique<PosixLock>(*this, lockPath);
    return attempt;
  }
  const long deadline = nowMs() + options_.lockWaitMs;
  enum class Try { held, busy, failed, again };
  // One attempt: the lock file opened (made, when missing), held and
  // remembered in one step that a terminating signal does not cut, so that
  // its handler finds the file it must remove.
  const auto tryOnce = [&]() {
    TerminationDeferred deferred;
    // Read access is enough for flock, so a lock file left by a killed run
    // of another user still serves.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      attempt.problem = lockProblemOf(lockPath, errno);
      return Try::failed;
    }
    struct stat mine {};
    if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
      ::close(fd);
      attempt.problem = S_ISREG(mine.st_mode) ? LockProblem::other : LockProblem::notRegular;
      return Try::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The last holder removes the lock file before it lets go: ours must
      // still be the file of that name, or the hold counts for nothing.
      struct stat now {};
      if (::stat(lockPath.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
        // A terminating signal removes it too (we hold it then).
        held_[lockPath] = Held{fd, 1, rememberWorkingFile(lockPath)};
        return Try::held;
      }
      ::close(fd);
      return Try::again;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) {
      attempt.problem = LockProblem::other;
      return Try::failed;
    }
    return Try::busy;
  };
  for (;;) {
    const Try result = tryOnce();
    if (result == Try::held) break;
    if (result == Try::failed) return attempt;
    if (result == Try::again) continue;
    if (nowMs() >= deadline) {
      attempt.outcome = LockOutcome::busy;
      return attempt;
    }
    sleepMs(20);
  }

  // With the hold taken nobody else writes this file, nor its siblings of
  // the same name (its backup): a working file of ours for one of them that
  // nobody has open any more is a leftover of a killed run. Files of other
  // targets are not ours to judge, nor anything without our mark.
  const std::string stem = stemOf(nameOf(target));
  const std::string directory = directoryOf(target);
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string of;
      if (!isWorkingName(entry->d_name, &of) || stemOf(of) != stem) continue;
      const std::string stale = joined(directory, entry->d_name);
      if (abandoned(stale)) ::unlink(stale.c_str());
    }
    ::closedir(dir);
  }
  attempt.outcome = LockOutcome::held;
  attempt.problem = LockProblem::none;
  attempt.lock = std::make_unique<PosixLock>(*this, lockPath);
  return attempt;
}

void PosixFileSystem::release(const std::string& lockPath) {
  auto it = held_.find(lockPath);
  if (it == held_.end() || --it->second.count > 0) return;
  // Removed while still held, so that a waiter that then gets the old file
  // sees that it is gone and tries again.
  ::unlink(lockPath.c_str());
  forgetWorkingFile(it->second.slot);
  ::close(it->second.fd);
  held_.erase(it);
}

}  // namespace amble
