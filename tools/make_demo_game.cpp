// make-demo-game <gameDir> <configPath>
//
// Writes a small game tree to try the program on: the 31 pedestrian PIX
// files in <gameDir>/DATA/PIXELMAP and the palette in
// <gameDir>/DATA/REG/PALETTES, and a configuration file at <configPath>
// whose record 1 points at that PIXELMAP directory. The path is written the
// way a user types it on Linux, the absolute directory followed by the
// program's own "DATA\PIXELMAP\"; the program turns backslashes into slashes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/fixtures/pix_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-demo-game <gameDir> <configPath>\n");
    return 2;
  }
  std::error_code error;
  std::string gameDir = std::filesystem::absolute(argv[1], error).lexically_normal().string();
  if (error || gameDir.empty()) {
    std::fprintf(stderr, "make-demo-game: cannot make %s absolute\n", argv[1]);
    return 1;
  }
  if (gameDir.back() != '/') gameDir += '/';
  const std::string pixDir = gameDir + "DATA\\PIXELMAP\\";
  // A record holds at most 126 characters.
  if (pixDir.size() > 126) {
    std::fprintf(stderr, "make-demo-game: %s is too long a path for the configuration (at most %d characters)\n",
                 gameDir.c_str(), 126 - 14);
    return 1;
  }
  if (!amble::fixtures::writeDemoGame(gameDir)) {
    std::fprintf(stderr, "make-demo-game: cannot write the game files under %s\n", gameDir.c_str());
    return 1;
  }
  if (!amble::fixtures::writeFile(argv[2], amble::fixtures::configFile(pixDir))) {
    std::fprintf(stderr, "make-demo-game: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("demo game in %s, configuration in %s\n", gameDir.c_str(), argv[2]);
  return 0;
}
