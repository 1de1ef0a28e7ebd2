// The whole game at once: export --all writes every frame of every
// catalogue entry's PIX file into one folder, each under a name no other
// frame of the game has, and import --all --from DIR routes each picture of
// a folder so named back to its frame, every PIX file rewritten once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/cli.h"

namespace amble::cli {

// A frame's file base among all the frames of the game. Frames are named in
// order, file by file: a frame whose base an earlier frame took (names
// compared in any case) is `<PIX base>-<base>` instead, and
// `<PIX base>-<base>-2`, -3 and so on where that is taken too.
struct GameFrameName {
  bool named = false;  // false: the frame's name cannot stand as a file name
  std::string base;
  // Renamed: the earlier frame that holds the frame's own base (its file's
  // and its own index, from 0).
  bool renamed = false;
  std::size_t takenByFile = 0;
  std::size_t takenByFrame = 0;
};

// For each file (its PIX base and its frames' names, in file order) the
// names of its frames.
std::vector<std::vector<GameFrameName>> gameFrameNames(const std::vector<std::string>& pixBases,
                                                       const std::vector<std::vector<std::string>>& frameNames);

// The usage error of export or import without a PED.
std::string missingPed(const std::string& verb);

// export --all and import --all --from DIR.
int exportAll(Invocation& call);
int importAll(Invocation& call);

}  // namespace amble::cli
