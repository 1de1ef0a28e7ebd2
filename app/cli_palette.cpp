// The palette verb: the game palette for a paint program.
#include "app/cli_verbs.h"

#include <ostream>

#include "convert/palette_files.h"

namespace amble::cli {

namespace {

// The session holds the game's folders once findGame has run, and gamePalette reads the colours
// from them, so that order must stay. The format lookup is dereferenced untested: each word
// paletteVerb lists for --format must be one paletteFormatNamed knows.
int runPalette(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  const std::string format = call.value("--format", "gpl");
  // "-" is standard output, as for most programs.
  const bool toFile = call.has("--out") && call.value("--out") != "-";
  // Checked before the palette is read. gpl and pal are text and may go to a terminal.
  if ((format == "act" || format == "png") && !toFile && call.host.outIsTerminal()) {
    throw CliStop{kExitUsage, "an " + format + " palette is binary; give --out FILE or redirect the output"};
  }
  const std::array<Rgb8, 256> colours = gamePalette(session);
  const std::vector<std::uint8_t> bytes = paletteFile(*paletteFormatNamed(format), colours, "drrender");
  if (bytes.empty()) throw CliStop{kExitPartial, "the palette could not be encoded"};
  // Only the palette's bytes go out here, with no line naming a file, so redirected output is a
  // valid palette file.
  if (!toFile) {
    call.host.out().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return kExitDone;
  }
  const std::string file = call.value("--out");
  if (file.empty() || call.host.isDirectory(file)) throw CliStop{kExitUsage, "--out " + shownValue(file) + ": not a file name"};
  // "out/a.gpl" needs the folder "out". A name without a slash goes into the current folder, and a
  // slash at position 0 means the root, whose cut-off name would be empty.
  if (const std::size_t slash = file.find_last_of('/'); slash != std::string::npos && slash > 0) {
    const std::string folder = file.substr(0, slash);
    if (!call.host.isDirectory(folder)) {
      throw CliStop{kExitUsage, "--out " + shown(file) + ": no such folder " + shown(folder)};
    }
  }
  if (!writeWhole(session.files, file, bytes)) throw CliStop{kExitPartial, shown(file) + ": cannot be written"};
  if (!call.quiet()) call.host.out() << shown(file) << "\n";
  return kExitDone;
}

}  // namespace

VerbRule paletteVerb() {
  return {"palette", "", "the game palette as a GIMP, JASC, raw or PNG palette",
          {{"--format", "FORMAT", {"gpl", "pal", "act", "png"}, "gpl (GIMP, the default), pal (JASC), act or png"},
           {"--out", "FILE", {}, "the file to write; default: standard output"}},
          0, 0, runPalette};
}

}  // namespace amble::cli
