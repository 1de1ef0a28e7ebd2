// DOS file services over POSIX. A DOS path has its backslashes turned into
// slashes, and each component that exists on disk is found without regard to
// case, so a game installed as DATA/PIXELMAP/ZIM.PIX or data/pixelmap/zim.pix
// is found either way. A file that is created gets the name as the program
// formed it.
#pragma once

#include <string>
#include <string_view>

#include "dos/files.h"

namespace amble {

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<RawFile> open(std::string_view path, Access access) override;
  bool remove(std::string_view path) override;
  bool replace(std::string_view from, std::string_view to) override;

  // The Linux path a DOS path stands for: existing components matched
  // without regard to case, the rest kept as written.
  static std::string resolve(std::string_view dosPath);
};

}  // namespace amble
