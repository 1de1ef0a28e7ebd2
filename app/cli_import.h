// What the import verb's runs share: a picture read once, decided for the
// frames it goes into before any file is touched, and the words standard
// error gives for each problem and for what the colour match did. import
// PED and import --all (app/cli_all.cpp) use the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_session.h"
#include "convert/import_decision.h"

namespace amble::cli {

// One import: a picture into the frames named `name` (every one of them, as
// the screen's I key does, or only frame `number`).
struct ImportJob {
  std::string gif;
  std::string name;
  int number = 0;
  const FrameInfo* first = nullptr;  // the first frame it goes into
  std::size_t frames = 0;            // how many frames it goes into
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the picture, read once (shared by its frames)
};

// The picture file's bytes; nothing when it cannot be opened for reading.
std::shared_ptr<const std::vector<std::uint8_t>> readPictureFile(FileSystem& files, const std::string& path);

// The names standard error's words give for one import.
struct Names {
  std::string gif;    // the picture file
  std::string frame;  // the frame it goes into, "ZIM.PIX frame 4 (ZIMWLK04.PIX)"
  std::string pix;    // the PIX file
  std::string backup;
  std::string detail;  // damaged, unsupported: what
  std::string pictureSize;  // otherSize: "10 x 10"
  std::string frameSize;    // otherSize: "24 x 48"
  LockProblem lock = LockProblem::none;  // lockUnusable: why
  PictureFormat format = PictureFormat::gif;  // notThisFormat: the format it is not
};

Names namesOf(const ImportJob& job, const PedFile& t, const FrameInfo& frame);

// Standard error's words for each problem of an import: the file or frame
// it concerns, what is wrong, and what became of it.
std::string problemLine(ImportProblem problem, const Names& n);

// The job's picture decided for each frame it goes into, once, before any
// file is touched; the words of its refusal ("" when every frame takes it).
std::string decide(const ImportJob& job, const PixFrames& all, const PedFile& t, const GamePalette* game,
                   ImportRules rules, DecidedFrames& decided);

// What the import did with the colours, when there is something to say.
std::string colourNote(const ImportDecision& d, const ImportJob& job);

}  // namespace amble::cli
