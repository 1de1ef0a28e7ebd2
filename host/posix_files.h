// DOS file services over POSIX. A DOS path has its backslashes turned into
// slashes, and each component that exists on disk is found without regard to
// case, so a game installed as DATA/PIXELMAP/ZIM.PIX or data/pixelmap/zim.pix
// is found either way: as written when it exists so, else in capitals, else
// in whatever spelling its folder lists first. A file that is created gets
// the name as the program formed it.
//
// Files are opened without waiting (a pipe or a device in place of a file is
// refused, never read) and only regular files are used. A new file is
// written under no name at all where the file system allows it (O_TMPFILE),
// else under a working name bearing the program's mark, beside its target;
// either way it takes the target's place by rename, with the old file's
// permissions, owner, ACL and extended attributes. An output that is a
// device, a pipe or a socket is written in place instead. Holds on game
// files are flock locks on a lock file beside the file (".<name>.lock"),
// removed again by the last holder; the holder alone removes the working
// files that killed runs left for that file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"

namespace amble {

class PosixFileSystem : public FileSystem {
 public:
  struct Options {
    int lockWaitMs = 3000;      // how long lock() waits for another program's hold
    bool unnamedFiles = true;   // O_TMPFILE where the file system has it
  };
  PosixFileSystem();
  explicit PosixFileSystem(Options options);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  std::unique_ptr<NewFile> create(std::string_view target, Links links) override;
  FileInfo inspect(std::string_view path) override;
  LockAttempt lock(std::string_view path) override;
  // An O_PATH descriptor of the folder as written; opens of files directly
  // in it, as written, go through it.
  std::unique_ptr<KeptFolder> keepFolder(std::string_view folder) override;
  void beginBatch() override;
  std::vector<std::string> endBatch() override;

  // The Linux path a DOS path stands for: existing components matched
  // without regard to case, the rest kept as written.
  static std::string resolve(std::string_view dosPath);
  // The file a path finally names once every symbolic link on the way to it
  // is followed (the path itself when it is no link).
  static std::string followLinks(const std::string& path);
  // Whether `entry` (a name in a folder) is a working file of this program,
  // ".<name>.amblecraft-<process id>-<n>-<random>.new", and the name of the
  // file it was to replace.
  static bool isWorkingName(std::string_view entry, std::string* target = nullptr);

 private:
  friend class PosixLock;
  friend class PosixKeptFolder;
  friend class PosixNewFile;
  struct Batch;
  bool batching() const;
  void addToBatch(std::unique_ptr<class PosixNewFile> file);
  void finishBatchFiles();
  struct Kept {
    std::string path;  // as written, without a separator at the end
    int fd = -1;
  };
  // The kept folder that `path` (as written) names a file directly in, and
  // that file's name; null when there is none.
  const Kept* keptFolderOf(const std::string& path, std::string& name) const;
  struct Held {
    int fd = -1;
    int count = 0;
    int slot = -1;  // in the table of files a terminating signal removes
  };
  void release(const std::string& lockPath);

  Options options_;
  std::map<std::string, Held> held_;  // lock file path -> our hold
  std::vector<Kept> kept_;
  std::unique_ptr<Batch> batch_;
};

}  // namespace amble
