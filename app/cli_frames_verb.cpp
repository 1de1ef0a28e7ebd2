// The frames verb: every frame of a PIX file, its number, name, size and
// origin.
#include "app/cli_verbs.h"

#include <ostream>

#include "app/cli_text.h"
#include "machine/text.h"

namespace amble::cli {

namespace {

// Text already as wide as the column is returned whole, so a long number pushes the row out
// instead of losing digits: "7" at width 4 gets three spaces, "12345" none.
std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

int runFrames(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  const PixFrames all = framesOf(session, t);
  std::ostream& out = call.host.out();
  if (call.has("--json")) {
    out << "{\"file\": " << jsonString(t.entry != 0 ? t.label : t.path) << ", \"frames\": [";
    for (std::size_t i = 0; i < all.frames.size(); ++i) {
      const FrameInfo& f = all.frames[i];
      // The separator goes before each object, so no comma trails the last one; an empty list
      // closes at once as [].
      out << (i == 0 ? "\n" : ",\n") << "  {\"number\": " << f.number << ", \"name\": " << jsonString(f.name)
          << ", \"width\": " << f.width << ", \"height\": " << f.height << ", \"x\": " << f.originX
          << ", \"y\": " << f.originY << "}";
    }
    out << (all.frames.empty() ? "" : "\n") << "]}\n";
    return kExitDone;
  }
  out << "   #  NAME          WIDTH  HEIGHT      X      Y\n";
  for (const FrameInfo& f : all.frames) {
    std::string name = displayText(f.name);
    // The padding is counted on the displayed text in characters, not bytes, because a name with
    // multi-byte UTF-8 characters would otherwise get too few spaces and shift the columns after
    // it. Names longer than 12 are not cut.
    const std::size_t shownWidth = utf8Length(name);
    if (shownWidth < 12) name += std::string(12 - shownWidth, ' ');
    out << padLeft(std::to_string(f.number), 4) << "  " << name << padLeft(std::to_string(f.width), 7)
        << padLeft(std::to_string(f.height), 8) << padLeft(std::to_string(f.originX), 7)
        << padLeft(std::to_string(f.originY), 7) << "\n";
  }
  return kExitDone;
}

}  // namespace

VerbRule framesVerb() {
  const OptionRule json{"--json", "", {}, "one JSON document in place of the table"};
  return {"frames", "PED", "every frame of a PIX file: number, name, size, origin", {json}, 1, 1, runFrames};
}

}  // namespace amble::cli
