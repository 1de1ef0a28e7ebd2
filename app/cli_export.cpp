// The export verb: frames of a PIX file to BMP, GIF or PNG files.
#include "app/cli_verbs.h"

#include <map>
#include <optional>
#include <ostream>

#include "app/cli_text.h"
#include "convert/bmp_export.h"
#include "convert/gif_encode.h"
#include "convert/png_codec.h"
#include "peds/palettes.h"
#include "ui/viewer.h"

namespace amble::cli {

namespace {

// The frame as an indexed GIF or PNG: its own indices as the file holds
// them, with the game palette, so that an import of the file gives the same
// bytes back. Empty when the frame has no pixels; nothing when they cannot
// be read.
std::optional<std::vector<std::uint8_t>> encodeFrameFile(Program& program, const PedFile& t, const FrameInfo& f,
                                                         const std::string& format,
                                                         const std::array<Rgb8, 256>& palette, bool opaque) {
  Image image;
  image.width = f.width;
  image.height = f.height;
  std::optional<std::vector<std::uint8_t>> pixels = readFramePixels(program.files, t.path, f);
  if (!pixels) return std::nullopt;
  image.indices = std::move(*pixels);
  image.palette = palette;
  if (format == "gif") {
    EncodedGif gif = encodeGif(image);
    if (gif.result == GifEncodeResult::written) return std::move(gif.bytes);
  } else {
    EncodedPng png = encodeIndexedPng(image, opaque);
    if (png.result == PngEncodeResult::written) return std::move(png.bytes);
  }
  return {};
}

// What one export needs to know besides the frame.
struct ExportJob {
  std::string format;  // bmp, gif or png
  std::string prefix;  // the folder written to, with its separator
  std::array<Rgb8, 256> palette{};
  bool opaque = false;
};

// Writes one frame's file; its name, or nothing when the export failed (and
// the reason was said).
std::optional<std::string> exportOneFrame(Program& program, const PedFile& t, const FrameInfo& f,
                                          const ExportJob& job, Progress& progress) {
  const std::optional<std::string> base = fileBase(f);
  if (!base) {
    progress.message(frameLabel(t, f) + ": the name cannot be used as a file name; not exported");
    return std::nullopt;
  }
  const std::string file =
      job.prefix + *base + (job.format == "gif" ? ".GIF" : job.format == "png" ? ".PNG" : ".BMP");
  bool done = false;
  if (job.format == "gif" || job.format == "png") {
    const std::optional<std::vector<std::uint8_t>> bytes =
        encodeFrameFile(program, t, f, job.format, job.palette, job.opaque);
    if (!bytes) {
      progress.message(shown(t.path) + ": cannot be read; " + displayText(f.name) + " not exported");
      return std::nullopt;
    }
    if (bytes->empty()) {
      progress.message(frameLabel(t, f) + ": has no pixels; not exported");
      return std::nullopt;
    }
    done = writeWhole(program, file, *bytes);
  } else {
    // As the screen's E: the frame drawn on the graphics screen, then
    // written from there.
    loadDacPalette(program);
    showFrameNumber(program, t.path, f.number);
    if (program.state.ioError != 0) {
      progress.message(shown(t.path) + ": cannot be read; " + displayText(f.name) + " not exported");
      return std::nullopt;
    }
    done = exportFrameAs(program, f.name, job.prefix) == ExportOutcome::written;
  }
  if (!done) {
    progress.message(shown(file) + ": cannot be written; " + frameLabel(t, f) + " not exported");
    return std::nullopt;
  }
  return file;
}

int runExport(Invocation& call) {
  Session session(call.host.files());
  Program& program = session.program;
  const PedFile t = resolvePed(call, session, call.operands[0], true);
  const PixFrames all = framesOf(session, t);
  const std::vector<FrameInfo> chosen =
      selectFrames(all, t, std::vector<std::string>(call.operands.begin() + 1, call.operands.end()));
  ExportJob job;
  job.format = call.value("--format", "bmp");
  const std::string outDir = call.value("--out", "");
  if (call.has("--out") && (outDir.empty() || !call.host.isDirectory(outDir))) {
    throw CliStop{kExitUsage, "--out " + shownValue(outDir) + ": no such folder"};
  }
  job.prefix = withSeparator(outDir);
  if (call.has("--opaque") && job.format != "png") throw CliStop{kExitUsage, "--opaque is for --format png"};
  job.opaque = call.has("--opaque");
  job.palette = gamePalette(program);
  aimAt(session, t);

  Progress progress(call, "exporting", chosen.size());
  std::map<std::string, int> written;  // file name (upper case) -> frame
  std::size_t failures = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    progress.step(i + 1);
    const FrameInfo& f = chosen[i];
    const std::optional<std::string> file = exportOneFrame(program, t, f, job, progress);
    if (!file) {
      ++failures;
      continue;
    }
    const auto [earlier, isNew] = written.emplace(upperCase(*file), f.number);
    if (!isNew && !call.quiet()) {
      progress.message(shown(*file) + ": written again by frame " + std::to_string(f.number) + ", replacing frame " +
                       std::to_string(earlier->second) + " (they share a name)");
      earlier->second = f.number;
    }
    if (!call.quiet()) {
      progress.clear();
      call.host.out() << shown(*file) << "\n";
    }
  }
  progress.clear();
  if (failures != 0) {
    if (chosen.size() > 1) {
      call.host.err() << "amblecraft: " << failures << " of " << chosen.size() << " " << framesWord(chosen.size())
                      << " not exported\n";
    }
    return kExitPartial;
  }
  return kExitDone;
}

}  // namespace

VerbRule exportVerb() {
  return {"export", "PED [FRAME...]", "frames (default: all) to BMP, GIF or PNG files",
          {{"--format", "FORMAT", {"bmp", "gif", "png"}, "bmp (as the screen's E key writes them), gif or png"},
           {"--opaque", "", {}, "png: no transparency (index 0 is shown in its colour)"},
           {"--out", "DIR", {}, "the folder to write to; default: the current one"}},
          1, -1, runExport,
          "A BMP is the file the screen writes for the frame; a GIF or PNG holds the\n"
          "frame's indices unchanged with the whole game palette, ready to edit and\n"
          "import again. A PNG makes index 0, the background, transparent, so that\n"
          "editors show the figure on their checkerboard.\n"};
}

}  // namespace amble::cli
