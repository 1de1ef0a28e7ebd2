// A small tmpfs mounted over a scratch folder, for tests of a full disk on
// the real program. Mounting needs the right to mount (root, or a user
// namespace that allows it); where it is refused, available() says so and
// the test falls back to the in-process failing disk.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace amble::testing {

class ScratchMount {
 public:
  // `bytes`: the size of the file system (rounded up to whole pages).
  ScratchMount(const std::string& where, long bytes) : where_(where) {
    std::filesystem::create_directories(where_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool available() const { return mounted_; }
  const std::string& path() const { return where_; }
  std::string operator/(const std::string& name) const { return where_ + "/" + name; }

 private:
  std::string where_;
  bool mounted_ = false;
};

}  // namespace amble::testing
