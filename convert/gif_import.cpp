#include "convert/gif_import.h"

#include <array>
#include <cstdint>
#include <vector>

#include "convert/file_copy.h"
#include "convert/gif_decoder.h"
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

ImportProblem problemOf(GifResult result) {
  switch (result) {
    case GifResult::complete:
      return ImportProblem::none;
    case GifResult::notGif:
      return ImportProblem::notGif;
    case GifResult::unknownBlock:
      return ImportProblem::unknownBlock;
    case GifResult::invalidData:
      return ImportProblem::invalidData;
  }
  return ImportProblem::invalidData;
}

// One rewrite of a PIX file from its working copy into the new file.
class Rewrite {
 public:
  Rewrite(Program& program, DosFile& in, DosFile& out, std::string gifPath)
      : program_(program), s_(program.state), in_(in), out_(out), walk_(in), gifPath_(std::move(gifPath)) {}

  // Walks the working copy frame by frame and writes the new file. Returns
  // what stopped the selected frame from being replaced, if anything.
  // With `number` above 0 only the frame of that number (from 1) is
  // considered, and only if it carries the name.
  ImportProblem run(const std::string& wanted, int number) {
    const PixWalk::FirstHeader first = walk_.readFirstHeader();
    s_.frameWidth = first.width;
    s_.frameHeight = first.height;
    bool firstFrame = true;
    PixWalk::Header header;  // the 15 header bytes of a later frame
    for (int n = 1;; ++n) {
      const PixWalk::NameField name = walk_.readName();
      bool replace = false;
      if (name.real == name.bytes.size() && name.name == wanted && (number == 0 || n == number)) {
        // Every frame carrying the name is the selected frame: the GIF is
        // named after the frame, so frames that share a name share it.
        replace = consider(firstFrame);
      }
      bool more = false;
      if (replace) {
        writeNewHeader(firstFrame, first, header, wanted);
        more = writeNewFrame();
      } else {
        if (firstFrame) {
          out_.write(first.bytes.data(), first.real);
        } else {
          out_.write(header.bytes.data(), header.real);
        }
        out_.write(name.bytes.data(), name.real);
        more = copyFrame();
      }
      if (!more) return problem_;
      header = walk_.readHeader();
      if (header.pastEnd) {
        // The bytes that were there belong to the file and are kept.
        out_.write(header.bytes.data(), header.real);
        return problem_;
      }
      // Every frame's width is read where the scan and the viewer read it
      // (p+7), also behind a replaced frame: a walk that took it elsewhere
      // (p+9) would part from theirs, and could then take bytes inside
      // another frame's pixels for a frame of the selected name and
      // overwrite them.
      s_.frameWidth = header.width;
      s_.frameHeight = header.height;
      firstFrame = false;
    }
  }

 private:
  // Decides whether the selected frame is replaced: the frame fits the
  // screen, the GIF decodes, and its logical screen has the frame's size.
  bool consider(bool firstFrame) {
    if (s_.frameWidth > kScreenWidth || s_.frameHeight > kScreenHeight) {
      problem_ = ImportProblem::tooLarge;
      s_.ioError = -1;
      return false;
    }
    s_.ioError = 0;
    const GifDecode decoded = decodeOntoScreen();
    GifResult result = decoded.result;
    const bool drewImage = decoded.drewImage;
    // A GIF without an image leaves the screen as it was, and what it showed
    // before is not the frame's new image.
    if (result == GifResult::complete && !drewImage) result = GifResult::invalidData;
    if (result != GifResult::complete) {
      problem_ = problemOf(result);
      s_.ioError = -1;
      return false;
    }
    if (s_.frameWidth != s_.gifWidth || s_.frameHeight != s_.gifHeight) {
      s_.sizeDiffers = 1;
      Pc& pc = program_.pc;
      const int yourX = firstFrame ? halfToEven(s_.gifWidth) : s_.gifWidth;
      const int yourY = firstFrame ? halfToEven(s_.gifHeight) : s_.gifHeight;
      pc.printText("Original X:" + Pc::formatNumber(s_.frameWidth / 2.0) + "Your X:" + Pc::formatNumber(yourX), true);
      pc.printText("Original Y:" + Pc::formatNumber(s_.frameHeight / 2.0) + "Your Y:" + Pc::formatNumber(yourY), true);
      pc.waitKey();
      return false;
    }
    return true;
  }

  // The GIF read whole with the raw reads (a missing file reads as no bytes),
  // decoded onto the Framebuffer and shown as the PC shows it: the mode
  // switch with the first image, the colour tables through the DAC, the
  // decoder's messages; the logical screen's size into gifWidth and gifHeight.
  GifDecode decodeOntoScreen() {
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
    const GifDecode d = decodeGif(bytes, pc.framebuffer);
    if (d.sizeKnown) {
      s_.gifWidth = d.width;
      s_.gifHeight = d.height;
    }
    if (d.drewImage) pc.setGraphicsModeOver();
    if (d.colours.entries > 0) {
      pc.dacSetIndex(0);
      pc.dacWriteColours(d.colours.bytes.data(), 3 * static_cast<std::size_t>(d.colours.entries));
      pc.dacSetIndex(d.colours.lastEntries);
    }
    if (d.result == GifResult::notGif) pc.printText("Not a GIF file.", true);
    if (d.result == GifResult::unknownBlock) pc.printText("Unknown GIF extension type.", true);
    return d;
  }

  // The header of the replaced frame: its sizes from the GIF, the zero bytes
  // beside them, and the name field as the name followed by zero bytes.
  void writeNewHeader(bool firstFrame, const PixWalk::FirstHeader& first, const PixWalk::Header& header,
                      const std::string& name) {
    if (firstFrame) {
      std::array<std::uint8_t, 35> bytes = first.bytes;
      bytes[32] = static_cast<std::uint8_t>(s_.gifWidth / 2);
      bytes[33] = 0;
      bytes[34] = static_cast<std::uint8_t>(s_.gifHeight / 2);
      out_.write(bytes.data(), bytes.size());
    } else {
      std::array<std::uint8_t, 15> bytes = header.bytes;
      bytes[6] = static_cast<std::uint8_t>(s_.gifWidth);
      bytes[7] = 0;
      bytes[9] = 0;
      bytes[10] = static_cast<std::uint8_t>(s_.gifHeight);
      out_.write(bytes.data(), bytes.size());
    }
    std::array<std::uint8_t, 12> field{};
    for (std::size_t i = 0; i < name.size() && i < field.size(); ++i) field[i] = static_cast<std::uint8_t>(name[i]);
    out_.write(field.data(), field.size());
  }

  // The replaced frame's pixel data from the Framebuffer, the old pixels
  // passed over. False when the working copy ended.
  bool writeNewFrame() {
    if (!walk_.findMarker(1, &out_)) return false;
    walk_.skip(static_cast<std::uint64_t>(s_.frameHeight) * static_cast<std::uint64_t>(s_.frameWidth));
    const std::uint8_t* screen = program_.pc.framebuffer.data();
    for (int j = 0; j < s_.gifHeight; ++j) {
      out_.write(screen + static_cast<std::size_t>(j) * kScreenWidth, static_cast<std::size_t>(s_.gifWidth));
    }
    return walk_.findMarker(3, &out_);
  }

  // A frame copied as it stands, from its pixel-data marker to the next
  // header marker. False when the working copy ended.
  bool copyFrame() {
    if (!walk_.findMarker(1, &out_)) return false;
    const int width = s_.frameWidth;
    const int height = s_.frameHeight;
    if (width > 0 && height > 0) {
      row_.resize(static_cast<std::size_t>(width));
      for (int r = 0; r < height; ++r) {
        const std::size_t real = in_.read(row_.data(), row_.size());
        out_.write(row_.data(), real);
        if (real < row_.size()) return false;
      }
    }
    return walk_.findMarker(3, &out_);
  }

  Program& program_;
  EditorState& s_;
  DosFile& in_;
  DosFile& out_;
  PixWalk walk_;
  std::string gifPath_;
  std::vector<std::uint8_t> row_;
  ImportProblem problem_ = ImportProblem::none;
};

}  // namespace

std::string newPixPath(const std::string& pixFile) { return siblingPath(pixFile, ".NEW"); }

ImportProblem importFrame(Program& program) {
  EditorState& s = program.state;
  const std::string wanted = program.selectedFrameName();

  // 1. The GIF is named after the frame, in the current directory.
  s.sizeDiffers = 0;
  const std::optional<std::string> base = frameBaseName(program, wanted);
  if (base) s.importedFrom = *base + ".GIF";
  s.ioError = 0;
  if (!base) {
    // No name to import under (an entry without frames): as a missing GIF.
    s.gifFound = 0;
    s.ioError = -1;
    program.pc.beep();
    return ImportProblem::none;
  }
  if (!isPlainFileBase(*base)) {
    // A name read from the PIX file must not lead to files elsewhere; nothing
    // is read or written.
    s.gifFound = 1;
    s.ioError = -1;
    return ImportProblem::unsafeName;
  }

  return importFrameFrom(program, wanted, s.importedFrom, 0);
}

ImportProblem importFrameFrom(Program& program, const std::string& wanted, const std::string& gifPath, int number) {
  EditorState& s = program.state;
  s.sizeDiffers = 0;
  s.ioError = 0;

  // 2. The GIF file.
  const bool gifThere = program.exists(gifPath);
  s.gifFound = 0;
  if (!gifThere) {
    program.pc.beep();
    return ImportProblem::none;
  }

  // 3. The PIX file.
  s.gifFound = 1;
  s.ioError = 0;
  const std::string pix = pixPath(program, s.curPed);
  if (!program.exists(pix)) return ImportProblem::none;

  // 4. The backup (made once) and a fresh working copy; without both the
  // PIX file is not touched.
  const std::string work = siblingPath(pix, ".TMP");
  if (!backupBeforeImport(program, s.curPed)) {
    // A working copy made without a backup beside it is not used.
    program.files.remove(work);
    s.ioError = -1;
    return ImportProblem::failed;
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
  ImportProblem problem = ImportProblem::none;
  if (in.isOpen() && out.isOpen()) {
    Rewrite rewrite(program, in, out, gifPath);
    problem = rewrite.run(wanted, number);
    out.flush();
  }

  // 10. The new file replaces the PIX file only when it is complete.
  in.close();
  out.close();
  if (fileError == 0 && !program.files.replace(fresh, pix)) fileError = -1;
  if (fileError != 0) {
    program.files.remove(fresh);
    s.ioError = -1;
    if (problem == ImportProblem::none) problem = ImportProblem::failed;
  }
  program.remove(work);
  return problem;
}

}  // namespace amble
