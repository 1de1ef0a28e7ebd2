#include "convert/gif_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/file_copy.h"
#include "convert/gif_decoder.h"
#include "convert/picture_read.h"
#include "peds/pix_walk.h"

namespace amble {

namespace {

// Half of a GIF's size as the size message shows it for a first frame: the
// nearest whole number, halves to the even neighbour.
int halfToEven(int value) {
  const int half = value / 2;
  if (value % 2 != 0 && half % 2 != 0) return half + 1;
  return half;
}

ImportProblem problemOf(PictureResult result) {
  switch (result) {
    case PictureResult::decoded:
    case PictureResult::oversized:
      return ImportProblem::none;
    case PictureResult::notGif:
      return ImportProblem::notGif;
    case PictureResult::notPng:
      return ImportProblem::notPng;
    case PictureResult::notBmp:
      return ImportProblem::notBmp;
    case PictureResult::unknownBlock:
      return ImportProblem::unknownBlock;
    case PictureResult::invalidGif:
    case PictureResult::noImage:
      return ImportProblem::invalidData;
    case PictureResult::damaged:
      return ImportProblem::damaged;
    case PictureResult::unsupported:
      return ImportProblem::unsupported;
  }
  return ImportProblem::invalidData;
}

// What the rewrite found out about the picture, for the outcome.
struct PictureFacts {
  ImportProblem problem = ImportProblem::none;
  std::string detail;
  MatchOutcome colours = MatchOutcome::unchanged;
  int approximated = 0;
  bool noGamePalette = false;
};

// One rewrite of a PIX file from its working copy into the new file: the
// new file is the working copy with the header, name field and pixels of
// each replaced frame written anew, every other byte copied as it stands.
class Rewrite {
 public:
  Rewrite(Program& program, DosFile& in, DosFile& out, std::string gifPath, ImportDisplay& display)
      : program_(program),
        s_(program.state),
        in_(in),
        out_(out),
        gifPath_(std::move(gifPath)),
        display_(display),
        game_(paletteFromBmpTable(program.state.bmpPalette)) {}

  // Walks the working copy frame by frame and writes the new file. Returns
  // what stopped the selected frame from being replaced, if anything, and
  // how the picture's colours were taken. With `number` above 0 only the
  // frame of that number (from 1) is considered, and only if it carries the
  // name.
  PictureFacts run(const std::string& wanted, int number) {
    PixWalk walk(in_);
    while (const std::optional<PixFrame> frame = walk.next()) {
      s_.frameWidth = frame->width;
      s_.frameHeight = frame->height;
      // Every frame carrying the name is the selected frame: the GIF is
      // named after the frame, so frames that share a name share it.
      if (frame->nameReal != frame->nameField.size() || frame->name != wanted) continue;
      if (number != 0 && frame->number != number) continue;
      if (consider(frame->isFirst())) replace(*frame);
    }
    copyUpTo(kEndOfFile);
    return facts_;
  }

 private:
  static constexpr std::uint64_t kEndOfFile = 0x100000000ull;

  // The frame's header and name field written anew, the bytes up to its
  // pixels copied, and its pixels taken from the Framebuffer.
  void replace(const PixFrame& frame) {
    copyUpTo(frame.start);
    writeNewHeader(frame);
    copied_ = frame.nameEnd();
    // Without a pixel-data marker the file ends before any pixel.
    if (!frame.pixelMarker) return;
    copyUpTo(frame.pixels);
    out_.write(pixels_.data(), pixels_.size());
    // The old pixels are passed over; their length is the new ones'.
    copied_ = frame.pixelsEnd();
  }

  // Copies the working copy's bytes from where the copying stopped up to
  // `position` (1-based, not included) or its end.
  void copyUpTo(std::uint64_t position) {
    if (position <= copied_) return;
    in_.seek(copied_);
    std::uint64_t left = position - copied_;
    buffer_.resize(kCopyChunk);
    while (left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
      const std::size_t got = in_.readSome(buffer_.data(), want);
      out_.write(buffer_.data(), got);
      left -= got;
      if (got < want) break;
    }
    copied_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(position, 0xFFFFFFFFull));
  }

 private:
  // Decides whether the selected frame is replaced: the frame fits the
  // screen, the picture decodes, its size is the frame's, and its colours
  // can be given as game indices (then in pixels_).
  bool consider(bool firstFrame) {
    if (s_.frameWidth > kScreenWidth || s_.frameHeight > kScreenHeight) {
      facts_.problem = ImportProblem::tooLarge;
      s_.ioError = -1;
      return false;
    }
    s_.ioError = 0;
    const PictureRead picture = readOntoScreen();
    if (picture.sizeKnown) {
      s_.gifWidth = picture.width;
      s_.gifHeight = picture.height;
    }
    if (const ImportProblem problem = problemOf(picture.result); problem != ImportProblem::none) {
      facts_.problem = problem;
      facts_.detail = picture.detail;
      s_.ioError = -1;
      return false;
    }
    if (picture.result == PictureResult::oversized || s_.frameWidth != s_.gifWidth ||
        s_.frameHeight != s_.gifHeight) {
      s_.sizeDiffers = 1;
      display_.sizeDiffers(program_.pc,
                           SizeDifference{firstFrame, s_.frameWidth, s_.frameHeight, s_.gifWidth, s_.gifHeight});
      return false;
    }
    if (!gameIndices(picture.image)) return false;
    // A GIF is on the screen as it was decoded; another picture is shown in
    // the game's colours.
    if (picture.format != PictureFormat::gif) drawInGameColours();
    return true;
  }

  // The picture's pixels as game indices into pixels_, and how they were
  // found. Without a game palette an indexed picture keeps its indices and a
  // true-colour one cannot be imported; a GIF without any colour table says
  // nothing about colours, so its indices are kept.
  bool gameIndices(const DecodedImage& image) {
    const bool indexed = image.kind == DecodedImage::Kind::indexed;
    const bool havePalette = !s_.bmpPalette.empty();
    if (!havePalette && !indexed) {
      facts_.problem = ImportProblem::noGamePalette;
      s_.ioError = -1;
      return false;
    }
    const bool withoutColours = indexed && image.image.colours == 0;
    const bool keep = program_.preferences.keepIndices || !havePalette || withoutColours;
    MatchedImage matched = matchToPalette(image, game_, keep ? MatchMode::keepIndices : MatchMode::matchColours);
    facts_.colours = matched.outcome;
    facts_.approximated = matched.approximated;
    facts_.noGamePalette = !havePalette;
    if (withoutColours && havePalette && !program_.preferences.keepIndices) facts_.colours = MatchOutcome::unchanged;
    pixels_ = std::move(matched.indices);
    return true;
  }

  void drawInGameColours() {
    Pc& pc = program_.pc;
    std::fill(pc.framebuffer.begin(), pc.framebuffer.end(), std::uint8_t{0});
    for (int j = 0; j < s_.gifHeight; ++j) {
      std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(j) * s_.gifWidth, s_.gifWidth,
                  pc.framebuffer.begin() + static_cast<std::ptrdiff_t>(j) * kScreenWidth);
    }
    display_.drawnInGameColours(pc, game_);
  }

  // The file read whole with the raw reads (a missing file reads as no
  // bytes); a GIF decoded onto the Framebuffer and handed to the display.
  PictureRead readOntoScreen() {
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    {
      DosFile gif = program_.file();
      gif.openRead(gifPath_);
      for (std::size_t got = kChunk; got == kChunk;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kChunk);
        got = gif.readSome(bytes.data() + at, kChunk);
        bytes.resize(at + got);
      }
      gif.close();
    }
    Pc& pc = program_.pc;
    PictureRead picture = readPicture(bytes, pictureFormatFor(gifPath_, bytes), pc.framebuffer);
    if (picture.format == PictureFormat::gif) display_.decoded(pc, picture.gif);
    return picture;
  }

  // The header of the replaced frame: its sizes from the GIF, the zero bytes
  // beside them, and the name field as the name followed by zero bytes.
  void writeNewHeader(const PixFrame& frame) {
    std::array<std::uint8_t, 35> bytes = frame.header;
    if (frame.isFirst()) {
      bytes[32] = static_cast<std::uint8_t>(s_.gifWidth / 2);
      bytes[33] = 0;
      bytes[34] = static_cast<std::uint8_t>(s_.gifHeight / 2);
    } else {
      bytes[6] = static_cast<std::uint8_t>(s_.gifWidth);
      bytes[7] = 0;
      bytes[9] = 0;
      bytes[10] = static_cast<std::uint8_t>(s_.gifHeight);
    }
    out_.write(bytes.data(), frame.headerLength);
    std::array<std::uint8_t, 12> field{};
    for (std::size_t i = 0; i < frame.name.size() && i < field.size(); ++i) {
      field[i] = static_cast<std::uint8_t>(frame.name[i]);
    }
    out_.write(field.data(), field.size());
  }

  static constexpr std::size_t kCopyChunk = 64 * 1024;

  Program& program_;
  EditorState& s_;
  DosFile& in_;
  DosFile& out_;
  std::string gifPath_;
  std::uint32_t copied_ = 1;  // the working copy's bytes before this position are in the new file
  std::vector<std::uint8_t> buffer_;
  ImportDisplay& display_;
  const GamePalette game_;
  std::vector<std::uint8_t> pixels_;  // the replaced frame's new pixels, gifWidth x gifHeight
  PictureFacts facts_;
};

// The outcome as the EditorState holds it when the import returns.
ImportOutcome outcomeOf(const Program& program, const PictureFacts& facts, const std::string& gifFile) {
  const EditorState& s = program.state;
  ImportOutcome out;
  out.problem = facts.problem;
  out.detail = facts.detail;
  out.colours = facts.colours;
  out.approximated = facts.approximated;
  out.noGamePalette = facts.noGamePalette;
  out.gifFound = s.gifFound == 1;
  out.sizeDiffered = s.sizeDiffers == 1;
  out.clean = s.ioError == 0;
  out.gifWidth = s.gifWidth;
  out.gifHeight = s.gifHeight;
  out.gifFile = gifFile;
  if (s.curPed >= 1 && s.curPed <= kPeds) out.pixFile = program.catalogue.entry[s.curPed].pixFile;
  return out;
}

// Steps 3 to 10 of the import: the PIX file, its backup and working copy,
// the rewrite into the new file and its move over the PIX file. ioError as
// the steps leave it; the new and working files' own failures apart.
PictureFacts rewritePix(Program& program, const std::string& wanted, const std::string& gifPath, int number,
                        ImportDisplay& display) {
  EditorState& s = program.state;
  PictureFacts facts;
  // 3. The PIX file.
  const std::string pix = pixPath(program, s.curPed);
  if (!program.exists(pix)) return facts;

  // 4. The backup (made once) and a fresh working copy; without both the
  // PIX file is not touched.
  const std::string work = siblingPath(pix, ".TMP");
  if (!backupBeforeImport(program, s.curPed)) {
    // A working copy made without a backup beside it is not used.
    program.files.remove(work);
    s.ioError = -1;
    facts.problem = ImportProblem::failed;
    return facts;
  }

  // 5. The working copy is read, the new file written beside the PIX file.
  // Their failures are gathered apart from ioError, which the decode clears.
  int fileError = 0;
  const std::string fresh = newPixPath(pix);
  program.files.remove(fresh);
  DosFile in(program.files, fileError);
  DosFile out(program.files, fileError);
  in.openRead(work);
  out.openReadWrite(fresh);
  if (out.isOpen() && out.length() != 0) out.truncate(0);

  // 6-9. The walk.
  if (in.isOpen() && out.isOpen()) {
    Rewrite rewrite(program, in, out, gifPath, display);
    facts = rewrite.run(wanted, number);
    out.flush();
  }

  // 10. The new file replaces the PIX file only when it is complete.
  in.close();
  out.close();
  if (fileError == 0 && !program.files.replace(fresh, pix)) fileError = -1;
  if (fileError != 0) {
    program.files.remove(fresh);
    s.ioError = -1;
    if (facts.problem == ImportProblem::none) facts.problem = ImportProblem::failed;
  }
  program.remove(work);
  return facts;
}

}  // namespace

std::string newPixPath(const std::string& pixFile) { return siblingPath(pixFile, ".NEW"); }

std::array<std::string, 2> sizeQuestionLines(const SizeDifference& d) {
  const int yourX = d.firstFrame ? halfToEven(d.gifWidth) : d.gifWidth;
  const int yourY = d.firstFrame ? halfToEven(d.gifHeight) : d.gifHeight;
  return {"Original X:" + Pc::formatNumber(d.frameWidth / 2.0) + "Your X:" + Pc::formatNumber(yourX),
          "Original Y:" + Pc::formatNumber(d.frameHeight / 2.0) + "Your Y:" + Pc::formatNumber(yourY)};
}

ImportOutcome importFrame(Program& program, ImportDisplay& display) {
  EditorState& s = program.state;
  const std::string wanted = program.selectedFrameName();

  // 1. The GIF is named after the frame, in the current directory.
  s.sizeDiffers = 0;
  const std::optional<std::string> base = frameBaseName(program, wanted);
  if (base) s.importedFrom = *base + ".GIF";
  s.ioError = 0;
  ImportOutcome outcome;
  if (!base) {
    // No name to import under (an entry without frames): as a missing GIF.
    s.gifFound = 0;
    s.ioError = -1;
    outcome = outcomeOf(program, PictureFacts{}, s.importedFrom);
  } else if (!isPlainFileBase(*base)) {
    // A name read from the PIX file must not lead to files elsewhere; nothing
    // is read or written.
    s.gifFound = 1;
    s.ioError = -1;
    PictureFacts facts;
    facts.problem = ImportProblem::unsafeName;
    outcome = outcomeOf(program, facts, s.importedFrom);
  } else {
    // Without a GIF, a PNG of the frame's name is taken.
    const std::string png = *base + ".PNG";
    if (!program.exists(s.importedFrom) && program.exists(png)) s.importedFrom = png;
    outcome = importFrameFrom(program, wanted, s.importedFrom, 0, display);
  }
  outcome.frameBase = base;
  return outcome;
}

ImportOutcome importFrameFrom(Program& program, const std::string& wanted, const std::string& gifPath, int number,
                              ImportDisplay& display) {
  EditorState& s = program.state;
  s.sizeDiffers = 0;
  s.ioError = 0;

  // 2. The GIF file.
  const bool gifThere = program.exists(gifPath);
  s.gifFound = 0;
  if (!gifThere) return outcomeOf(program, PictureFacts{}, gifPath);

  // 3-10. The PIX file rewritten.
  s.gifFound = 1;
  s.ioError = 0;
  const PictureFacts facts = rewritePix(program, wanted, gifPath, number, display);
  return outcomeOf(program, facts, gifPath);
}

}  // namespace amble
