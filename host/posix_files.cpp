#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace amble {

namespace {

class PosixFile : public RawFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(); }

  std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

  bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = ::pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  std::int64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }

  bool truncate(std::uint64_t length) override {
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
};

// The entry of `directory` whose name equals `name` without regard to case;
// `name` itself when there is an exact match or none at all.
std::string matchComponent(const std::string& directory, const std::string& name) {
  const std::string probe = directory.empty() ? name : directory + "/" + name;
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0) return name;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string found = name;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string PosixFileSystem::resolve(std::string_view dosPath) {
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string out;
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back('/');
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(start, slash - start);
    if (!name.empty()) {
      std::string directory = out;
      if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
      const std::string matched =
          (name == "." || name == "..") ? name : matchComponent(directory, name);
      if (!out.empty() && out.back() != '/') out += '/';
      out += matched;
    }
    start = slash + 1;
  }
  return out;
}

std::unique_ptr<RawFile> PosixFileSystem::open(std::string_view path, Access access) {
  const std::string real = resolve(path);
  if (real.empty()) return nullptr;
  const int flags = access == Access::read ? O_RDONLY : (O_RDWR | O_CREAT);
  const int fd = ::open(real.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

bool PosixFileSystem::remove(std::string_view path) {
  const std::string real = resolve(path);
  return !real.empty() && ::unlink(real.c_str()) == 0;
}

bool PosixFileSystem::replace(std::string_view from, std::string_view to) {
  const std::string source = resolve(from);
  const std::string target = resolve(to);
  if (source.empty() || target.empty()) return false;
  if (::rename(source.c_str(), target.c_str()) != 0) return false;
  // Make the new name durable too.
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

}  // namespace amble
