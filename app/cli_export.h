// What the export verb's runs share: one PED's frames (export PED) and every
// frame of the game (export --all) are written, named and reported alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_session.h"
#include "convert/picture_formats.h"

namespace amble::cli {

// What one export needs to know besides the frame.
struct ExportJob {
  PictureFormat format = PictureFormat::bmp;
  std::string prefix;                  // the folder written to, with its separator
  std::vector<std::uint8_t> bmpTable;  // the game palette as the BMP colour table holds it
  bool opaque = false;
};

// --format, --out and --opaque checked and taken (the palette is left to the
// caller). Throws CliStop.
ExportJob exportJob(Invocation& call);

// Writes one frame's file, `base` followed by the format's extension in the
// job's folder; its path, or nothing when the export failed (and the reason
// was said). No base: the frame's name cannot stand as a file name.
std::optional<std::string> exportOneFrame(FileSystem& files, const PedFile& t, const FrameInfo& f,
                                          const std::optional<PixModel>& model, const std::optional<std::string>& base,
                                          const ExportJob& job, Progress& progress);

// A file written in a batch, and the frame it holds.
struct ExportedFile {
  std::string file;
  const PedFile* pix;
  const FrameInfo* frame;
};

// Once the batch is finished: each file put in place named on standard
// output (unless --quiet), each one `kept` out of place reported. How many
// were kept out.
std::size_t reportExported(Invocation& call, Progress& progress, const std::vector<ExportedFile>& exported,
                           const std::vector<std::string>& kept);

}  // namespace amble::cli
