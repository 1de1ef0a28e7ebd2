#include "app/status_words.h"

namespace amble {

namespace {

std::string notFoundText(const std::optional<std::string>& frameBase) {
  // "Error: <base>..." needs the frame's base name; a name that cannot be
  // shortened leaves the message out.
  return frameBase ? "Error: " + *frameBase + ".GIF not Found for Import." : "";
}

// head + detail + tail, the detail cut short (ending in "...") where the
// whole would be wider than the status row's 80 columns.
std::string fitted(const std::string& head, std::string detail, const std::string& tail) {
  constexpr std::size_t kColumns = 80;
  const std::size_t room = kColumns > head.size() + tail.size() ? kColumns - head.size() - tail.size() : 0;
  if (detail.size() > room) detail = detail.substr(0, room > 3 ? room - 3 : 0) + "...";
  return head + detail + tail;
}

}  // namespace

// The status row's words for each problem of an import: the whole message
// that I leaves, and the few words that name the first failure in the line
// that ends a series ("ZIMWLK03.GIF is not a GIF file"). What keeps the
// import out before it starts is said the same way in both.
ProblemWords problemWords(ImportProblem problem, const ImportOutcome& o) {
  const std::string& gif = o.gifFile;
  const std::string& pix = o.pixFile;
  const std::string base = o.frameBase.value_or("a frame without a name");
  const auto before = [](const std::string& trouble) {
    return ProblemWords{"Error: " + trouble + ". Nothing imported.", trouble};
  };
  switch (problem) {
    case ImportProblem::none:
      return {};
    case ImportProblem::pixNotRegular:
      return before(pix + " is not a regular file");
    case ImportProblem::backupNotRegular:
      return before(siblingPath(pix, ".BAK") + " is not a regular file");
    case ImportProblem::pixMissing:
      return before(pix + " not found");
    case ImportProblem::pixUnreadable:
      return before(pix + " could not be read");
    case ImportProblem::readOnly:
      return before(pix + " is read-only");
    case ImportProblem::busy:
      return before(pix + " is busy in another copy of the program");
    case ImportProblem::noFrames:
      return before(pix + " holds no frames");
    case ImportProblem::noFrameSelected:
      return before("No frame selected");
    case ImportProblem::notThisFormat: {
      const std::string word = formatRow(o.format).word;
      return {"Error: " + gif + " is Not a " + word + " file. Frame left unchanged.",
              gif + " is not a " + word + " file"};
    }
    case ImportProblem::unknownBlock:
      return {"Error: " + gif + " has an Unknown GIF extension type. Frame left unchanged.",
              gif + " has an unknown GIF extension type"};
    case ImportProblem::invalidData:
      return {"Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.",
              gif + " holds invalid image data"};
    case ImportProblem::noImage:
      return {"Error: " + gif + " holds invalid or truncated image data. Frame left unchanged.",
              gif + " holds invalid image data"};
    case ImportProblem::otherSize:
      return {o.frameBase ? "Error: " + *o.frameBase + " Differed in size from the original PIX file" : "",
              base + " differed in size"};
    case ImportProblem::damaged:
      return {fitted("Error: " + gif + " is damaged (", o.detail, "). Frame left unchanged."), gif + " is damaged"};
    case ImportProblem::unsupported:
      return {fitted("Error: " + gif + ": ", o.detail, " not supported. Frame left unchanged."),
              gif + " is of a kind not supported"};
    case ImportProblem::severalImages:
      return {"Error: " + gif + " holds " + o.detail + ". Frame left unchanged.", gif + " holds " + o.detail};
    case ImportProblem::noGamePalette:
      return {"Error: No game palette for the colours of " + gif + ". Frame left unchanged.",
              "no game palette for the colours of " + gif};
    case ImportProblem::tooLarge:
      return {"Error: Frame is larger than 320 x 200 and cannot be imported.", base + " is larger than 320 x 200"};
    case ImportProblem::unsafeName:
      return {"Error: Frame name cannot be used as a file name. Nothing imported.", "a frame name is no file name"};
    case ImportProblem::gifNotRegular:
      return {"Error: " + gif + " is not a regular file. Nothing imported.", gif + " is not a regular file"};
    case ImportProblem::backupIsLink:
      return before(siblingPath(pix, ".BAK") + " is a link");
    case ImportProblem::lockUnusable:
      return before("Lock file " + lockFileName(pix) + " " + lockProblemText(o.lockProblem));
    case ImportProblem::failed:
      return {"Error: " + pix + " could not be rewritten. File left unchanged.", pix + " could not be rewritten"};
    case ImportProblem::unsynced:
      return {"Error: " + pix + " rewritten, but its folder could not be synced to the disk.",
              pix + " rewritten, its folder not synced"};
  }
  return {};
}

std::string lockFileName(const std::string& pixFile) {
  const std::size_t slash = pixFile.find_last_of("/\\");
  return "." + (slash == std::string::npos ? pixFile : pixFile.substr(slash + 1)) + ".lock";
}

std::string lockProblemText(LockProblem problem) {
  switch (problem) {
    case LockProblem::link:
      return "is a link";
    case LockProblem::notRegular:
      return "is not a regular file";
    case LockProblem::denied:
      return "may not be opened";
    case LockProblem::folderReadOnly:
      return "cannot be made in a read-only folder";
    case LockProblem::none:
    case LockProblem::other:
      break;
  }
  return "cannot be used";
}

// What the import did with the picture's colours, after the file's name;
// nothing when it took the indices as they were.
std::string colourNote(const ImportOutcome& o) {
  if (o.noGamePalette) return " (no game palette: indices kept)";
  if (o.colours != MatchOutcome::matched) return "";
  if (o.approximated == 0) return " (colours matched to the game palette)";
  return " (" + std::to_string(o.approximated) + (o.approximated == 1 ? " colour" : " colours") +
         " not in the palette, nearest used)";
}

// The messages of one import follow each other on the status row, each
// written over the one before from column 1, in this order: not found,
// imported, size differed, the problem. Each later one is at least as long
// as any earlier one it can follow, so the last is what the row shows.
std::string statusText(const ImportOutcome& o) {
  if (o.problem != ImportProblem::none) return problemWords(o.problem, o).message;
  if (o.sizeDiffered && o.frameBase) return problemWords(ImportProblem::otherSize, o).message;
  if (o.imported()) return "Imported From " + o.gifFile + colourNote(o);
  if (!o.gifFound) return notFoundText(o.frameBase);
  return "";
}

std::string failureReason(const ImportOutcome& o) {
  if (o.problem != ImportProblem::none) return problemWords(o.problem, o).reason;
  const std::string base = o.frameBase.value_or("a frame without a name");
  if (!o.gifFound) return o.frameBase ? *o.frameBase + ".GIF not found" : base + " has no GIF";
  if (o.sizeDiffered && !o.frameTaken) return problemWords(ImportProblem::otherSize, o).reason;
  if (!o.clean) return o.pixFile + " could not be rewritten";
  return "";
}

}  // namespace amble
