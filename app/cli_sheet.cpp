/*
 * Turns a PIX file's frames into one sheet picture with a JSON description, or into an animated
 * GIF, and takes an edited sheet back into the file. Both exports lay the frames out by their
 * origins, read the pixels of the frames they need and encode them before anything is written. The
 * import reads and decodes the picture and its description first, then compares them with the
 * frames of the PIX file, held where it can be, and writes the changed model once. A refusal
 * leaves as a CliStop whose text says what was not done.
 */
#include "app/cli_sheet.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "app/cli_import.h"
#include "app/cli_play.h"
#include "app/cli_reshape.h"
#include "app/cli_text.h"
#include "convert/colour_match.h"
#include "convert/gif_encode.h"
#include "convert/png_codec.h"
#include "convert/sheet.h"
#include "peds/palettes.h"

namespace amble::cli {

namespace {

// A sheet's description and picture are a few MiB at most.
constexpr std::size_t kMaxSheetBytes = 64 * 1024 * 1024;

// The PIX file's name without its folder and extension: ZIM for ZIM.PIX.
std::string pixBase(const PedFile& t) {
  // Works on the shown form of the path, where the separator to look for is '/'. The test for dot
  // > 0 keeps a name that only begins with a dot from becoming empty: ".pix" stays ".pix".
  std::string name = shown(t.path);
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Keeps the order of all.frames, so that index k here, in the layout and in the pixel lists is the
// same frame. A frame whose name cannot stand as a file name goes under its full name.
std::vector<SheetFrame> sheetFrames(const PixFrames& all) {
  std::vector<SheetFrame> frames;
  for (const FrameInfo& f : all.frames) {
    const std::optional<std::string> base = fileBase(f);
    frames.push_back({base.value_or(f.name), f.width, f.height, f.originX, f.originY});
  }
  return frames;
}

// Turns the lack of a layout into a stop, so callers can use the result without a test.
SheetLayout layoutOf(const PedFile& t, const std::vector<SheetFrame>& frames) {
  const std::optional<SheetLayout> layout = sheetLayout(frames);
  if (!layout) {
    throw CliStop{kExitPartial, t.label + ": its frames' origins lie too far apart for a sheet of at most " +
                                    std::to_string(kMaxSheetSide) + " x " + std::to_string(kMaxSheetSide)};
  }
  return *layout;
}

// The file's bytes, opened once; `what` follows the reason it cannot be.
std::vector<std::uint8_t> readAll(FileSystem& files, const std::string& path, const std::string& what = "") {
  int error = 0;
  DosFile in(files, error);
  if (!in.openRead(path)) throw CliStop{kExitUsage, shown(path) + ": " + whyUnopened(files.inspect(path)) + what};
  // Asks for one byte more than the limit, so a file of exactly 64 MiB passes and a longer one is
  // noticed without being read whole.
  std::vector<std::uint8_t> bytes = in.readRest(kMaxSheetBytes + 1);
  if (bytes.size() > kMaxSheetBytes) {
    throw CliStop{kExitPartial, shown(path) + ": larger than 64 MiB; nothing imported"};
  }
  return bytes;
}

// A cell's origin its frame cannot take, and what to do about it.
std::string originRefusal(const PedFile& t, const FrameInfo& f, const SheetImport& read) {
  std::string words = "the origin " + std::to_string(read.cellOriginX) + ", " + std::to_string(read.cellOriginY) +
                      " in the cell of " + frameLabel(t, f);
  switch (read.shape) {
    // The cell origin less the frame origin is where the frame's pixels begin in the cell; adding
    // the origin the frame has now gives the cell origin that leaves it unchanged. With a cell
    // origin of 12, a resulting origin of 5 and a present one of 3, the pixels begin at 7 and the
    // message asks for 10.
    case ShapeRefusal::firstOrigin:
      return words + ": " + refusalWords(read.shape) + " (give the cell its origin " +
             std::to_string(read.cellOriginX - read.originX + f.originX) + ", " +
             std::to_string(read.cellOriginY - read.originY + f.originY) + " again)";
    case ShapeRefusal::originRange:
      return words + " is " + std::to_string(read.originX) + ", " + std::to_string(read.originY) +
             " in the frame: " + refusalWords(read.shape) + " (the frame's pixels begin at " +
             std::to_string(read.cellOriginX - read.originX) + ", " + std::to_string(read.cellOriginY - read.originY) +
             " in the cell; an origin lies there or to the right and below)";
    default:
      return words + ": " + refusalWords(read.shape);
  }
}

}  // namespace

int exportSheet(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                const std::optional<PixModel>& model) {
  const std::string format = call.value("--format", "png");
  if (format != "png" && format != "gif") throw CliStop{kExitUsage, "--sheet is written as png or gif"};
  const std::string outDir = call.value("--out", "");
  // An --out that is given but empty is refused; only when it is left out does the empty string
  // mean the current folder.
  if (call.has("--out") && (outDir.empty() || !call.host.isDirectory(outDir))) {
    throw CliStop{kExitUsage, "--out " + shownValue(outDir) + ": no such folder"};
  }
  const std::string prefix = withSeparator(outDir);
  const std::array<Rgb8, 256> palette = gamePalette(session);
  const std::vector<SheetFrame> frames = sheetFrames(all);
  const SheetLayout layout = layoutOf(t, frames);

  std::vector<std::vector<std::uint8_t>> pixels;
  // Reads all the pixels before the picture is built, so one unreadable frame stops the export
  // with no file touched.
  for (const FrameInfo& f : all.frames) {
    std::optional<std::vector<std::uint8_t>> read = framePixels(session.files, t, f, model);
    if (!read) throw CliStop{kExitPartial, shown(t.path) + ": cannot be read; the sheet is not exported"};
    pixels.push_back(std::move(*read));
  }
  const Image sheet = sheetPicture(layout, frames, pixels, palette);
  const std::string base = pixBase(t);
  const std::string picture = base + ".sheet." + format;
  std::vector<std::uint8_t> bytes;
  if (format == "gif") {
    bytes = encodeGif(sheet).bytes;
  } else {
    bytes = encodeIndexedPng(sheet, false).bytes;
  }
  const std::string json = sheetJson(layout, frames, picture, 100);
  const std::string jsonFile = prefix + base + ".sheet.json";
  // The picture and its description go to the disk together: one wait for
  // both, and a kill before the end leaves both as they were.
  bool written = !bytes.empty();
  {
    FileBatch batch(session.files);
    // The description is written only after the picture's write succeeded; an encoder that gave no
    // bytes skips both.
    written = written && writeWhole(session.files, prefix + picture, bytes) &&
              writeWhole(session.files, jsonFile, std::vector<std::uint8_t>(json.begin(), json.end()));
    // The call to finish() stands on the left so that it runs even when a write has already
    // failed; the other way round, && would skip it. Anything it returns counts as a failure.
    written = batch.finish().empty() && written;
  }
  if (!written) throw CliStop{kExitPartial, shown(prefix + picture) + ": cannot be written; the sheet is not exported"};
  if (!call.quiet()) call.host.out() << shown(prefix + picture) << "\n" << shown(jsonFile) << "\n";
  return kExitDone;
}

int exportAnimation(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                    const std::optional<PixModel>& model) {
  if (all.frames.empty()) throw CliStop{kExitUsage, t.label + ": holds no frames"};
  const int fps = fpsOption(call);
  // Frame numbers count from 1 and both ends belong to the range, hence the n - 1 in the lookups
  // below.
  const auto [first, last] = frameRange(call, t, static_cast<int>(all.frames.size()));
  const std::string outDir = call.value("--out", "");
  if (call.has("--out") && (outDir.empty() || !call.host.isDirectory(outDir))) {
    throw CliStop{kExitUsage, "--out " + shownValue(outDir) + ": no such folder"};
  }
  const std::array<Rgb8, 256> palette = gamePalette(session);
  std::vector<SheetFrame> frames;
  // Holds only the chosen range, so its index is n - first: for frames 4 to 6, frame 5 is at index
  // 1. The canvas is therefore sized by these frames alone.
  for (int n = first; n <= last; ++n) frames.push_back(sheetFrames(all)[static_cast<std::size_t>(n - 1)]);
  // One cell is the canvas: every frame's origin at the same point.
  const SheetLayout layout = layoutOf(t, frames);
  std::vector<Image> canvases;
  for (int n = first; n <= last; ++n) {
    const FrameInfo& f = all.frames[static_cast<std::size_t>(n - 1)];
    const std::optional<std::vector<std::uint8_t>> pixels = framePixels(session.files, t, f, model);
    if (!pixels) throw CliStop{kExitPartial, shown(t.path) + ": cannot be read; the animation is not exported"};
    Image canvas = frameOnCanvas(layout, frames[static_cast<std::size_t>(n - first)], *pixels, palette);
    canvases.push_back(std::move(canvas));
  }
  // GIF delays are whole hundredths of a second, so the division rounds down: 12 frames a second
  // gives a delay of 8, which plays at 12.5.
  const EncodedGif gif = encodeAnimatedGif(canvases, 100 / fps);
  const std::string file = withSeparator(outDir) + pixBase(t) + ".anim.gif";
  if (gif.result != GifEncodeResult::written || !writeWhole(session.files, file, gif.bytes)) {
    throw CliStop{kExitPartial, shown(file) + ": cannot be written; the animation is not exported"};
  }
  if (!call.quiet()) call.host.out() << shown(file) << "\n";
  return kExitDone;
}

int importSheet(Invocation& call, Session& session, PixRewrite& rewrite, const std::optional<PixModel>& unheld,
                const PedFile& t, const std::string& file) {
  const std::string shownFile = shown(file);
  std::string jsonFile = file;
  // Only a dot inside the file name, and not its first character, starts an extension.
  // "out/ZIM.sheet.png" leads to "out/ZIM.sheet.json", while "a.b/sheet" keeps its folder's dot
  // and leads to "a.b/sheet.json". Without a slash, find_last_of gives npos, and npos + 1 wraps to
  // 0, the start of the name.
  if (const std::size_t dot = jsonFile.rfind('.'); dot != std::string::npos && dot > jsonFile.find_last_of('/') + 1) {
    jsonFile.erase(dot);
  }
  jsonFile += ".json";
  const std::vector<std::uint8_t> pictureBytes = readAll(session.files, file);
  const std::vector<std::uint8_t> jsonBytes = readAll(session.files, jsonFile, " (the sheet's description)");

  const DecodedPng png = decodePng(pictureBytes, kMaxSheetSide, kMaxSheetSide);
  switch (png.result) {
    case PngResult::decoded:
      break;
    case PngResult::tooLarge:
      throw CliStop{kExitPartial, shownFile + ": " + sizeText(png.width, png.height) + ", larger than a sheet of " +
                                      sizeText(kMaxSheetSide, kMaxSheetSide) + "; nothing imported"};
    case PngResult::notPng:
      throw CliStop{kExitPartial, shownFile + ": not a PNG file (a sheet is read as PNG); nothing imported"};
    case PngResult::truncated:
    case PngResult::badChecksum:
    case PngResult::invalid:
      throw CliStop{kExitPartial, shownFile + ": damaged; nothing imported"};
  }
  // The game palette the colours are matched to; without one an indexed
  // sheet keeps its indices.
  const std::vector<std::uint8_t> table = colourTableFor(call, session, t);
  const bool havePalette = !table.empty();
  if (!havePalette && png.image.kind == DecodedImage::Kind::trueColour) {
    throw CliStop{kExitPartial, shownFile + ": true colour, and no game palette to match its colours with; "
                                            "nothing imported"};
  }
  const GamePalette game = paletteFromBmpTable(table);
  // Without a palette there is nothing to match against, so indices are kept whatever the option
  // and the preference say.
  const bool keep = call.has("--keep-indices") || call.host.preferences().keepIndices || !havePalette;
  const SheetRules rules{keep ? MatchMode::keepIndices : MatchMode::matchColours, call.has("--resize")};

  // The file held from here until it is written: the sheet is compared with
  // the frames as they are under the hold. A file that cannot be held
  // (read-only, busy in another copy) is compared as it is read: a sheet
  // that changes nothing needs no hold, and says so; one that changes a
  // frame is refused by the hold, with nothing changed.
  std::optional<HeldPix> pix;
  // A value in `unheld` means the hold has failed already, so `pix` stays empty and the comparison
  // uses that model. Otherwise the model comes from the hold, and `unheld` must not be
  // dereferenced.
  if (!unheld) pix.emplace(rewrite, t);
  const PixModel& model = pix ? pix->model : *unheld;
  const std::string_view description(reinterpret_cast<const char*>(jsonBytes.data()), jsonBytes.size());
  const SheetImport read = sheetChanges(model, png.image, description, game, rules);
  // The frames as they were before the import, for the names and sizes in messages. The numbers in
  // `read` count from 1, which frameOf turns into an index.
  const PixFrames held = pixFramesOf(model);
  const auto frameOf = [&](int number) -> const FrameInfo& {
    return held.frames[static_cast<std::size_t>(number - 1)];
  };
  switch (read.problem) {
    case SheetProblem::none:
      break;
    case SheetProblem::tooFarApart:
      // The qualified name picks the function that takes a model, not the local one above that
      // takes PixFrames. The stop is thrown inside layoutOf.
      layoutOf(t, amble::sheetFrames(model));  // says why
      break;
    case SheetProblem::description:
      throw CliStop{kExitPartial, shown(jsonFile) + ": " + read.words + "; nothing imported"};
    case SheetProblem::drawnOutside: {
      const FrameInfo& f = frameOf(read.frame);
      throw CliStop{kExitPartial, shownFile + ": " + frameLabel(t, f) + " is drawn outside its " +
                                      sizeText(f.width, f.height) + " in its cell (a frame keeps its size unless --resize "
                                      "is given and the description gives its cell another size); nothing imported"};
    }
    case SheetProblem::shape:
      throw CliStop{kExitPartial, shownFile + ": " + sizeText(read.width, read.height) + " for " +
                                      frameLabel(t, frameOf(read.frame)) + ": " +
                                      reshapeRefusal(read.shape, read.frame == 1, read.width, read.height) +
                                      "; nothing imported"};
    case SheetProblem::origin:
      throw CliStop{kExitPartial, shown(jsonFile) + ": " + originRefusal(t, frameOf(read.frame), read) +
                                      "; nothing imported"};
  }
  // What the colour match did, once for the sheet, in the words of the
  // import of one picture.
  ImportDecision colours;
  colours.colours = read.colours;
  colours.approximated = read.approximated;
  colours.noGamePalette = !havePalette;
  ImportJob job;
  job.gif = file;
  // An empty note prints nothing, so --quiet silences both places below that show it.
  const std::string note = call.quiet() ? "" : colourNote(colours, job);
  // Returns before the hold is tried again, so an unchanged sheet succeeds even on a file that
  // cannot be held.
  if (read.changed.empty()) {
    if (!note.empty()) call.host.err() << "amblecraft: " << note << "\n";
    if (!call.quiet()) call.host.out() << shownFile << ": no frame changed; " << shown(t.path) << " left as it is\n";
    return kExitDone;
  }
  if (!pix) pix.emplace(rewrite, t);  // refuses, as it cannot be held
  // Writes the whole new model at once, and before any frame is reported, so a write that stops
  // the verb leaves no frame listed as changed.
  pix->write(read.model);
  if (!note.empty()) call.host.err() << "amblecraft: " << note << "\n";
  if (!call.quiet()) {
    for (const int number : read.changed) {
      const PixModelFrame& now = read.model.frames[static_cast<std::size_t>(number - 1)];
      call.host.out() << frameLabel(t, frameOf(number));
      // Size and origin come from the new model and are added only for resized frames; a frame
      // with nothing but new pixels is listed by its label.
      if (std::find(read.resized.begin(), read.resized.end(), number) != read.resized.end()) {
        call.host.out() << ": " << sizeText(now.width, now.height) << ", origin " << now.originX << ", "
                        << now.originY;
      }
      call.host.out() << "\n";
    }
  }
  return kExitDone;
}

}  // namespace amble::cli
