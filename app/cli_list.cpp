// The list verb: the 31 catalogue entries, their files and frame counts.
#include "app/cli_verbs.h"

#include <algorithm>
#include <ostream>

#include "app/cli_text.h"

namespace amble::cli {

namespace {

int runList(Invocation& call) {
  Session session(call.host.files());
  findGame(call, session);
  std::ostream& out = call.host.out();
  const bool json = call.has("--json");
  if (json) out << "[\n";
  int status = kExitDone;
  for (int e = 1; e <= kCatalogueEntries; ++e) {
    const CatalogueRow entry = catalogueRow(e);
    const std::string path = pixPathIn(session.pixDir, e);
    const PixFrames frames = readPixFrames(session.files, path);
    const std::size_t count = frames.frames.size();
    // A file that is there but whose frames are not known: not a PIX file,
    // or (a failure) one that cannot be read.
    const char* problem = frames.opened ? frames.problem() : nullptr;
    // A file that could not be opened and is there all the same (a loop of
    // links, a folder) is no missing file.
    std::string unopened;
    if (!frames.opened) {
      const FileInfo info = session.files.inspect(path);
      if (info.kind != FileKind::missing || info.linkLoop) unopened = whyUnopened(info);
    }
    if (frames.readFailed) {
      status = kExitPartial;
      call.host.err() << "amblecraft: " << shown(path) << ": cannot be read\n";
    }
    if (json) {
      out << "  {\"entry\": " << e << ", \"name\": " << jsonString(entry.displayName)
          << ", \"file\": " << jsonString(entry.pixFile) << ", \"exists\": " << (frames.opened ? "true" : "false")
          << ", \"frames\": " << count;
      if (problem || !unopened.empty()) out << ", \"problem\": " << jsonString(problem ? problem : unopened);
      out << "}" << (e < kCatalogueEntries ? "," : "") << "\n";
    } else {
      std::string line = (e < 10 ? " " : "") + std::to_string(e) + "  " + entry.displayName;
      line.resize(std::max<std::size_t>(line.size() + 2, 33), ' ');
      line += entry.pixFile;
      line.resize(std::max<std::size_t>(line.size() + 2, 45), ' ');
      line += problem          ? problem
              : frames.opened  ? std::to_string(count) + " " + framesWord(count)
              : unopened.empty() ? "missing"
                                 : unopened;
      out << line << "\n";
    }
  }
  if (json) out << "]\n";
  return status;
}

}  // namespace

VerbRule listVerb() {
  const OptionRule json{"--json", "", {}, "one JSON document in place of the table"};
  return {"list", "", "the 31 catalogue entries, their files and frame counts", {json}, 0, 0, runList};
}

}  // namespace amble::cli
