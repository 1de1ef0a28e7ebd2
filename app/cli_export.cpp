// The export verb: frames of a PIX file to BMP, GIF or PNG files.
#include "app/cli_export.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

#include "app/cli_all.h"
#include "app/cli_sheet.h"
#include "app/cli_text.h"
#include "app/cli_verbs.h"
#include "convert/bmp_export.h"
#include "convert/picture_formats.h"
#include "peds/palettes.h"

namespace amble::cli {

// Every format holds the frame's own indices as the file holds them, with
// the game palette, so that an import of the file gives the same bytes back;
// a BMP is the file the screen's E writes.
std::optional<std::string> exportOneFrame(FileSystem& files, const PedFile& t, const FrameInfo& f,
                                          const std::optional<PixModel>& model, const std::optional<std::string>& base,
                                          const ExportJob& job, Progress& progress) {
  // Goes through steps that can each fail: a usable name, the pixels, the encoding, the write. A
  // failing step tells its reason through `progress` and returns nullopt, so the callers need only
  // count it. A returned name means the write succeeded; with a batch open, finish() can still
  // report the file as not in place.
  if (!base) {
    progress.message(frameLabel(t, f) + ": the name cannot be used as a file name; not exported");
    return std::nullopt;
  }
  const std::string file = job.prefix + *base + pictureExtension(job.format);
  // The frame's pixels, read whole (a read that fails exports nothing).
  std::optional<std::vector<std::uint8_t>> pixels = framePixels(files, t, f, model);
  if (!pixels) {
    progress.message(shown(t.path) + ": cannot be read; " + displayText(f.name) + " not exported");
    return std::nullopt;
  }
  Image frame;
  frame.width = f.width;
  frame.height = f.height;
  frame.indices = std::move(*pixels);
  Image image = exportImage(frame, job.bmpTable);
  if (job.opaque) image.transparent = -1;
  const EncodedPicture encoded = encodePicture(job.format, image);
  if (encoded.result == EncodeResult::noPixels) {
    progress.message(frameLabel(t, f) + ": has no pixels; not exported");
    return std::nullopt;
  }
  // writeWhole() is reached only after a successful encoding, so a failed one leaves an earlier
  // file of that name alone.
  if (encoded.result != EncodeResult::written || !writeWhole(files, file, encoded.bytes)) {
    progress.message(shown(file) + ": cannot be written; " + frameLabel(t, f) + " not exported");
    return std::nullopt;
  }
  return file;
}

ExportJob exportJob(Invocation& call) {
  ExportJob job;
  // Relies on a row being found: takeOption() has held --format to the choices that formatNames()
  // takes from pictureFormats(), and the fallback "bmp" must stay a name known there.
  job.format = formatNamed(call.value("--format", "bmp"))->format;
  const std::string outDir = call.value("--out", "");
  // Without --out the prefix is made from an empty folder name, for the current folder; an empty
  // value that was given, as in "--out=", is refused.
  if (call.has("--out") && (outDir.empty() || !call.host.isDirectory(outDir))) {
    throw CliStop{kExitUsage, "--out " + shownValue(outDir) + ": no such folder"};
  }
  job.prefix = withSeparator(outDir);
  // The default format is bmp, so --opaque alone is refused too; it needs "--format png" beside
  // it.
  if (call.has("--opaque") && job.format != PictureFormat::png) throw CliStop{kExitUsage, "--opaque is for --format png"};
  job.opaque = call.has("--opaque");
  return job;
}

// Looks up each exported file in `kept`, the paths the batch did not put in place, by the exact
// string exportOneFrame() returned. Quiet drops the lines for good files but neither the messages
// nor the count. The pointers in `exported` are followed here, so the frames and the PedFile must
// live until this has run.
std::size_t reportExported(Invocation& call, Progress& progress, const std::vector<ExportedFile>& exported,
                           const std::vector<std::string>& kept) {
  std::size_t failures = 0;
  for (const ExportedFile& e : exported) {
    if (std::find(kept.begin(), kept.end(), e.file) != kept.end()) {
      progress.message(shown(e.file) + ": cannot be written; " + frameLabel(*e.pix, *e.frame) + " not exported");
      ++failures;
    } else if (!call.quiet()) {
      progress.clear();
      call.host.out() << shown(e.file) << "\n";
    }
  }
  return failures;
}

namespace {

// The names --format takes: every format's, in alphabetical order.
std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const PictureFormatRow& row : pictureFormats()) names.emplace_back(row.name);
  // Sorts a list of its own, since the order of pictureFormats() itself decides which format
  // import --all prefers.
  std::sort(names.begin(), names.end());
  return names;
}

int runExport(Invocation& call) {
  // Comes first, since --all takes no PED and would otherwise end in the missing-arguments error
  // below.
  if (call.has("--all")) return exportAll(call);
  if (call.operands.empty()) throw CliStop{kExitUsage, missingPed(call.verb)};
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], true);
  // The PIX file is read once; every frame's pixels come from what was read.
  std::optional<PixModel> model;
  const PixFrames all = framesRead(session, t, model);
  if (call.has("--animation")) {
    if (call.operands.size() > 1 || call.has("--sheet") || call.has("--opaque") || call.has("--format")) {
      throw CliStop{kExitUsage, "--animation takes its frames from --frames A-B; give no FRAME, --format or --sheet"};
    }
    return exportAnimation(call, session, t, all, model);
  }
  // Reached only without --animation, so either option is an error here and is not silently
  // ignored.
  if (call.has("--fps") || call.has("--frames")) throw CliStop{kExitUsage, "--fps and --frames go with --animation"};
  if (call.has("--sheet")) {
    if (call.operands.size() > 1) throw CliStop{kExitUsage, "--sheet takes every frame; give no FRAME"};
    if (call.has("--opaque")) throw CliStop{kExitUsage, "--opaque is for --format png without --sheet"};
    return exportSheet(call, session, t, all, model);
  }
  // The first operand is the PED and the rest name frames. `exported` below keeps pointers into
  // this vector and to `t`, so it must not change before reportExported() has run.
  const std::vector<FrameInfo> chosen =
      selectFrames(all, t, std::vector<std::string>(call.operands.begin() + 1, call.operands.end()));
  ExportJob job = exportJob(call);
  job.bmpTable = gameColourTable(session);

  Progress progress(call, "exporting", chosen.size());
  std::map<std::string, int> written;  // file name (upper case) -> frame
  std::size_t failures = 0;
  // The files go to the disk together at the end, and are named here once
  // they are in place.
  std::vector<ExportedFile> exported;
  FileBatch batch(session.files);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    progress.step(i + 1);
    const FrameInfo& f = chosen[i];
    const std::optional<std::string> file = exportOneFrame(session.files, t, f, model, fileBase(f), job, progress);
    if (!file) {
      ++failures;
      continue;
    }
    // Compared in upper case, so names that differ just in case count as one file. emplace()
    // leaves an existing entry alone and gives it back in `earlier`. If frames 4, 9 and 12 share a
    // name, the first message has 9 replacing 4 and, as the entry is then updated, the second has
    // 12 replacing 9.
    const auto [earlier, isNew] = written.emplace(upperCase(*file), f.number);
    if (!isNew && !call.quiet()) {
      progress.message(shown(*file) + ": written again by frame " + std::to_string(f.number) + ", replacing frame " +
                       std::to_string(earlier->second) + " (they share a name)");
      earlier->second = f.number;
    }
    exported.push_back({*file, &t, &f});
  }
  failures += reportExported(call, progress, exported, batch.finish());
  progress.clear();
  if (failures != 0) {
    // A frame exported alone has had its own message; with several a count follows, such as 2 of
    // 40.
    if (chosen.size() > 1) {
      call.host.err() << "amblecraft: " << failures << " of " << chosen.size() << " " << framesWord(chosen.size())
                      << " not exported\n";
    }
    return kExitPartial;
  }
  return kExitDone;
}

}  // namespace

// The operands have no minimum because --all runs without a PED, so runExport() checks for a
// missing one itself. The names from formatNames() are the choices takeOption() allows; the other
// options have no such list, so their values are left to the code that reads them.
VerbRule exportVerb() {
  return {"export", "PED [FRAME...]", "frames (default: all) to BMP, GIF or PNG files",
          {{"--format", "FORMAT", formatNames(), "bmp (as the screen's E key writes them), gif or png"},
           {"--opaque", "", {}, "png: no transparency (index 0 is shown in its colour)"},
           {"--sheet", "", {}, "all frames in one picture and a .json"},
           {"--animation", "", {}, "the frames as a looping GIF, placed by their origins"},
           {"--fps", "N", {}, "--animation: frames a second (default 10)"},
           {"--frames", "A-B", {}, "--animation: only frames A to B"},
           {"--out", "DIR", {}, "the folder to write to; default: the current one"},
           {"--all", "", {}, "no PED: every frame of every PIX file of the game"}},
          0, -1, runExport,
          "A BMP is the file the screen writes for the frame; a GIF or PNG holds the\n"
          "frame's indices unchanged with the whole game palette, ready to edit and\n"
          "import again. A PNG makes index 0, the background, transparent, so that\n"
          "editors show the figure on their checkerboard. --sheet writes\n"
          "<PIX base>.sheet.png (or .gif) and <PIX base>.sheet.json: one cell a\n"
          "frame, the origins lined up, described as Aseprite's json-array.\n"
          "--animation writes <PIX base>.anim.gif: the frames on one canvas,\n"
          "placed by their origins, index 0 transparent, looping, 100/N\n"
          "hundredths of a second a frame.\n"
          "--all writes every frame of the game's PIX files under its own name;\n"
          "where a name is taken, as <PIX base>-<frame>.\n"};
}

}  // namespace amble::cli
