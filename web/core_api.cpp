/*
 * Answers the page's requests on a PIX file given as bytes: listing, showing, exporting and
 * importing its frames, singly, as a sheet or as an animation. Nothing is kept between calls, so a
 * function that needs the model checks the header and parses the bytes afresh, and an import hands
 * back a whole new PIX file for the caller to pass in next time. Results leave as JSON text plus
 * raw bytes in an Answer. Most refusals go through failure(), which leaves the bytes empty, while
 * importPicture builds its own refusal from the decision it was given.
 */
#include "web/core_api.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "app/cli_frames.h"
#include "app/cli_text.h"
#include "app/status_words.h"
#include "convert/import_decision.h"
#include "convert/colour_match.h"
#include "convert/palette_files.h"
#include "convert/gif_encode.h"
#include "convert/picture_formats.h"
#include "convert/png_codec.h"
#include "convert/sheet.h"
#include "peds/catalogue_rows.h"
#include "peds/palette_table.h"
#include "peds/pix_model.h"
#include "peds/pix_reshape.h"

namespace amble::web {

namespace {

std::string quoted(std::string_view text) { return jsonString(text); }

// The value goes in as it stands, so text must pass through quoted() first, or the JSON breaks.
// The int overload below needs no quoting: width and 20 give "width": 20.
std::string field(std::string_view name, const std::string& value) { return "\"" + std::string(name) + "\": " + value; }

std::string field(std::string_view name, int value) { return field(name, std::to_string(value)); }

// Compares the leading bytes only, so a true result says nothing about the rest of the file. The
// size test must come first, since std::equal reads as many bytes as the header has.
bool isPix(std::span<const std::uint8_t> pix) {
  return pix.size() >= sizeof kPixFileHeader &&
         std::equal(std::begin(kPixFileHeader), std::end(kPixFileHeader), pix.begin());
}

// The game palette as every export writes it and every import matches
// with: the BMP colour table of the palette file (empty without one).
std::vector<std::uint8_t> bmpTable(std::span<const std::uint8_t> file) {
  return file.empty() ? std::vector<std::uint8_t>{} : bmpPaletteTable(file);
}

// The same table that exports embed, turned into colours, so what the page shows and what an
// import matches against agree with an exported file.
GamePalette gameColours(std::span<const std::uint8_t> file) { return paletteFromBmpTable(bmpTable(file)); }

// Frames are numbered from 1, so number 3 is element 2, and 0 or a number past the last gives
// null. The pointer points into `model` and is good only while that model lives and its frames are
// not resized.
const PixModelFrame* frameOf(const PixModel& model, int number) {
  if (number < 1 || static_cast<std::size_t>(number) > model.frames.size()) return nullptr;
  return &model.frames[static_cast<std::size_t>(number) - 1];
}

// Drops the last four characters without looking at them: WALK.PIX gives WALK. A shorter name is
// returned whole.
std::string baseOf(const std::string& name) {
  return name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
}

}  // namespace

Answer failure(const std::string& message, int status, const std::string& outcome) {
  Answer a;
  a.status = status;
  a.json = "{" + field("outcome", quoted(outcome)) + ", " + field("message", quoted(message)) + "}";
  return a;
}

Answer catalogue() {
  Answer a;
  a.json = "{\"entries\": [";
  // Rows are asked for by number, from 1 up to and including kCatalogueEntries, and that same
  // number is what the page receives.
  for (int k = 1; k <= kCatalogueEntries; ++k) {
    const CatalogueRow row = catalogueRow(k);
    if (k > 1) a.json += ", ";
    a.json += "{" + field("number", k) + ", " + field("name", quoted(row.displayName)) + ", " +
              field("file", quoted(row.pixFile)) + "}";
  }
  a.json += "]}";
  return a;
}

Answer frames(std::span<const std::uint8_t> pix) {
  if (!isPix(pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(pix);
  Answer a;
  a.json = "{\"frames\": [";
  for (const PixModelFrame& f : model.frames) {
    // The comma hangs on the frame's own number, not on the loop position, so the list is valid
    // JSON only while the model numbers its frames from 1 in order.
    if (f.number > 1) a.json += ", ";
    a.json += "{" + field("number", f.number) + ", " + field("name", quoted(f.name)) + ", " + field("width", f.width) +
              ", " + field("height", f.height) + ", " + field("x", f.originX) + ", " + field("y", f.originY) + "}";
  }
  a.json += "]}";
  return a;
}

Answer image(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int number) {
  if (!isPix(pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(pix);
  const PixModelFrame* f = frameOf(model, number);
  if (f == nullptr) return failure("no frame " + std::to_string(number));
  Answer a;
  a.json = "{" + field("width", f->width) + ", " + field("height", f->height) + ", " + field("name", quoted(f->name)) + "}";
  // The indices come first and the colours are appended after them, so a reader finds the palette
  // at width times height: for a 20 x 30 frame, at byte 600.
  a.bytes = f->image.indices;
  const GamePalette colours = gameColours(palette);
  for (const Rgb8& c : colours) a.bytes.insert(a.bytes.end(), {c.r, c.g, c.b});
  return a;
}

Answer exportFrame(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int number, int format) {
  if (!isPix(pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(pix);
  const PixModelFrame* f = frameOf(model, number);
  if (f == nullptr) return failure("no frame " + std::to_string(number));
  // Refused before the line below, which would otherwise take any format but 0 for a GIF.
  if (format != 0 && format != 1) return failure("a PNG is written by the page", 2, "usage");
  const PictureFormat picture = format == 0 ? PictureFormat::bmp : PictureFormat::gif;
  const EncodedPicture file = encodePicture(picture, exportImage(f->image, bmpTable(palette)));
  if (file.result != EncodeResult::written) return failure(f->name + ": could not be encoded");
  Answer a;
  a.json = "{" + field("file", quoted(baseOf(f->name) + pictureExtension(picture))) + "}";
  a.bytes = file.bytes;
  return a;
}

Answer importPicture(const ImportRequest& r) {
  if (!isPix(r.pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(r.pix);
  const PixModelFrame* f = frameOf(model, r.frame);
  if (f == nullptr) return failure("no frame " + std::to_string(r.frame), 2, "usage");
  const PictureFormat formats[] = {PictureFormat::bmp, PictureFormat::gif, PictureFormat::png};
  // A format outside 0 to 2 is read as a GIF, which also keeps the array index in range.
  const PictureFormat format = formats[r.format >= 0 && r.format <= 2 ? r.format : 1];
  // Asked separately because gameColours returns a palette even for an empty file. The null
  // pointer passed to decideImport is what tells it that there is no game palette.
  const bool havePalette = !bmpTable(r.palette).empty();
  const GamePalette game = gameColours(r.palette);
  // Working memory for the GIF reader. GifScreen is given its address, so the vector has to
  // outlive the decideImport call.
  std::vector<std::uint8_t> screen(kGifScreenBytes);
  const ImportDecision d = decideImport(r.picture, format, ImportTarget{f->width, f->height},
                                        havePalette ? &game : nullptr, ImportRules{r.keepIndices},
                                        GifScreen(screen.data(), kGifScreenBytes));
  // The outcome as the screen's I reports it.
  ImportOutcome o;
  o.problem = d.refusal;
  o.gifFound = true;
  o.clean = true;
  o.gifFile = r.name;
  if (f->name.size() >= 4) o.frameBase = f->name.substr(0, f->name.size() - 4);
  o.detail = d.detail;
  o.format = d.format;
  o.colours = d.colours;
  o.approximated = d.approximated;
  o.noGamePalette = d.noGamePalette;
  PixEdit edit;
  // An accepted picture can still fail here, when replacePixels gives no model. The problem is
  // then set to failed, so the wording and the status, both worked out below, must come after this
  // step.
  if (d.accepted()) {
    edit = replacePixels(model, r.frame, d.indices);
    if (!edit.model) o.problem = ImportProblem::failed;
  }
  const std::string words = statusText(o);
  Answer a;
  a.status = o.problem == ImportProblem::none ? 0 : 1;
  // edit.model is filled only for an accepted decision, so dereferencing it relies on a decision
  // that was not accepted carrying a refusal, which makes the status 1.
  if (a.status == 0) a.bytes = writePixModel(*edit.model);
  a.json = "{" + field("outcome", quoted(a.status == 0 ? "imported" : "refused")) + ", " +
           field("message", quoted(words)) + ", " + field("screen", quoted(words)) + ", " +
           field("approximated", d.approximated) + "}";
  return a;
}

namespace {

std::string tooFarApart() {
  return "its frames' origins lie too far apart for a sheet of at most " + std::to_string(kMaxSheetSide) + " x " +
         std::to_string(kMaxSheetSide);
}

}  // namespace

Answer sheet(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int format,
             const std::string& base) {
  if (!isPix(pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(pix);
  const std::vector<SheetFrame> frames = sheetFrames(model);
  const std::optional<SheetLayout> layout = sheetLayout(frames);
  if (!layout) return failure(tooFarApart());
  std::vector<std::vector<std::uint8_t>> pixels;
  // Kept in the order of model.frames, as sheetPicture is given the frames and their pixels as two
  // parallel lists.
  for (const PixModelFrame& f : model.frames) pixels.push_back(f.image.indices);
  const Image picture = sheetPicture(*layout, frames, pixels, gameColours(palette));
  // Also passed to sheetJson below, so the description names the picture by the same file name
  // that the page is told.
  const std::string file = base + (format == 0 ? ".sheet.gif" : ".sheet.png");
  Answer a;
  if (format == 0) {
    const EncodedGif gif = encodeGif(picture);
    if (gif.result != GifEncodeResult::written) return failure(file + ": could not be encoded");
    a.bytes = gif.bytes;
  } else {
    a.bytes = picture.indices;
    for (const Rgb8& c : picture.palette) a.bytes.insert(a.bytes.end(), {c.r, c.g, c.b});
  }
  a.json = "{" + field("width", picture.width) + ", " + field("height", picture.height) + ", " +
           field("picture", quoted(file)) + ", " + field("description", quoted(sheetJson(*layout, frames, file, 100))) +
           "}";
  return a;
}

Answer importSheet(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> picture,
                   std::string_view description, std::span<const std::uint8_t> palette, bool keepIndices,
                   const std::string& name, bool resize) {
  if (!isPix(pix)) return failure("not a PIX file");
  // The sheet's own limit is passed for both sides in place of the reader's default limits for a
  // single picture.
  const DecodedPng png = decodePng(picture, kMaxSheetSide, kMaxSheetSide);
  switch (png.result) {
    case PngResult::decoded:
      break;
    case PngResult::tooLarge:
      return failure(name + ": larger than a sheet of " + std::to_string(kMaxSheetSide) + " x " +
                     std::to_string(kMaxSheetSide) + "; nothing imported");
    case PngResult::notPng:
      return failure(name + ": not a PNG file (a sheet is read as PNG); nothing imported");
    case PngResult::truncated:
    case PngResult::badChecksum:
    case PngResult::invalid:
      return failure(name + ": damaged; nothing imported");
  }
  const PixModel model = readPixModel(pix);
  const std::vector<std::uint8_t> table = bmpTable(palette);
  // True colour pixels carry no indices to fall back on, so without a game palette there is
  // nothing to turn them into. An indexed sheet goes on.
  if (table.empty() && png.image.kind == DecodedImage::Kind::trueColour) {
    return failure(name + ": true colour, and no game palette to match its colours with; nothing imported");
  }
  // Without a game palette the indices are kept even if the caller asked for matching. Only an
  // indexed sheet gets this far with an empty table, because of the refusal above.
  const SheetRules rules{keepIndices || table.empty() ? MatchMode::keepIndices : MatchMode::matchColours, resize};
  const SheetImport read = sheetChanges(model, png.image, description, paletteFromBmpTable(table), rules);
  // Takes a frame number from 1 and indexes without a check, so it may be called only for problems
  // that name a frame.
  const auto label = [&](int number) {
    const PixModelFrame& f = model.frames[static_cast<std::size_t>(number - 1)];
    return "frame " + std::to_string(number) + " (" + f.name + ")";
  };
  const auto sizeWords = [](int width, int height) { return std::to_string(width) + " x " + std::to_string(height); };
  switch (read.problem) {
    case SheetProblem::none:
      break;
    case SheetProblem::tooFarApart:
      return failure(tooFarApart());
    case SheetProblem::description:
      return failure("the sheet's description: " + read.words + "; nothing imported");
    case SheetProblem::drawnOutside: {
      const PixModelFrame& f = model.frames[static_cast<std::size_t>(read.frame - 1)];
      return failure(name + ": " + label(read.frame) + " is drawn outside its " + sizeWords(f.width, f.height) +
                     " in its cell; nothing imported");
    }
    case SheetProblem::origin: {
      const PixModelFrame& f = model.frames[static_cast<std::size_t>(read.frame - 1)];
      std::string words = "the sheet's description: the origin " + std::to_string(read.cellOriginX) + ", " +
                          std::to_string(read.cellOriginY) + " in the cell of " + label(read.frame);
      if (read.shape == ShapeRefusal::originRange) {
        words += " is " + std::to_string(read.originX) + ", " + std::to_string(read.originY) + " in the frame";
      }
      words += ": " + refusalWords(read.shape);
      if (read.shape == ShapeRefusal::firstOrigin) {
        // The cell origin less the frame origin is where the frame starts within its cell, and
        // adding the frame's present origin gives the cell position that leaves it unmoved. With
        // 40 in the cell, 12 in the frame and a present origin of 10, the frame starts at 28 and
        // the advice is 38.
        words += " (give the cell its origin " + std::to_string(read.cellOriginX - read.originX + f.originX) + ", " +
                 std::to_string(read.cellOriginY - read.originY + f.originY) + " again)";
      }
      return failure(words + "; nothing imported");
    }
    case SheetProblem::shape: {
      std::string words = refusalWords(read.shape);
      // A size is suggested only if the size itself is refused, as the shape may have been turned
      // down for another reason. The first frame is passed as a flag because its size is judged
      // separately from the others.
      if (const Size near = nearestSize(read.frame == 1, read.width, read.height);
          sizeRefusal(read.frame == 1, read.width, read.height) != ShapeRefusal::none) {
        words += "; the nearest size that works is " + sizeWords(near.width, near.height);
      }
      return failure(name + ": " + sizeWords(read.width, read.height) + " for " + label(read.frame) + ": " + words +
                     "; nothing imported");
    }
  }
  // What the colour match did, once for the sheet, as a single import says it.
  ImportOutcome o;
  o.colours = read.colours;
  o.approximated = read.approximated;
  o.noGamePalette = table.empty();
  const std::string note = colourNote(o);
  const std::string colours = ", " + field("approximated", read.approximated);
  Answer a;
  // Not a failure: the status stays 0 but the bytes are empty, so a caller must look at the
  // outcome before replacing its PIX file.
  if (read.changed.empty()) {
    a.json = "{" + field("outcome", quoted("unchanged")) + ", " +
             field("message", quoted(name + ": no frame changed; the PIX file left as it is" + note)) + colours +
             ", \"changed\": []}";
    return a;
  }
  std::string changed;
  // Frames 2 and 5 give "2, 5", which serves both as words in the message and as the contents of
  // the JSON array.
  for (const int number : read.changed) changed += (changed.empty() ? "" : ", ") + std::to_string(number);
  a.bytes = writePixModel(read.model);
  a.json = "{" + field("outcome", quoted("imported")) + ", " +
           field("message", quoted(name + ": frames " + changed + " imported" + note)) + colours +
           ", \"changed\": [" + changed + "]}";
  return a;
}

Answer animation(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int fps, int first,
                 int last, const std::string& base) {
  if (!isPix(pix)) return failure("not a PIX file");
  const PixModel model = readPixModel(pix);
  const int count = static_cast<int>(model.frames.size());
  // Only 0 and 0 together mean all frames. For a model without frames this gives 1 to 0, which the
  // range check below refuses.
  if (first == 0 && last == 0) {
    first = 1;
    last = count;
  }
  // Keeps the division 100 / fps further down from dividing by zero and its result at 1 or more.
  if (fps < 1 || fps > 100) return failure("--fps takes 1 to 100", 2, "usage");
  if (first < 1 || last > count || first > last) return failure("no such range of frames", 2, "usage");
  const std::vector<SheetFrame> all = sheetFrames(model);
  // The end iterator is exclusive, so 3 to 5 takes elements 2, 3 and 4. The range must have been
  // checked by now. The layout is then made from these frames alone, so frames left out do not
  // widen the canvas.
  const std::vector<SheetFrame> frames(all.begin() + (first - 1), all.begin() + last);
  const std::optional<SheetLayout> layout = sheetLayout(frames);
  if (!layout) return failure(tooFarApart());
  const GamePalette colours = gameColours(palette);
  std::vector<Image> canvases;
  for (int n = first; n <= last; ++n) {
    // Two bases meet here: `frames` starts at `first`, while model.frames starts at frame 1. With
    // first 3 and n 4, the indexes are 1 and 3.
    canvases.push_back(frameOnCanvas(*layout, frames[static_cast<std::size_t>(n - first)],
                                     model.frames[static_cast<std::size_t>(n - 1)].image.indices, colours));
  }
  // GIF delays count hundredths of a second, and the division drops the remainder: 10 frames a
  // second gives 10, 30 gives 3, and anything from 51 to 100 gives 1.
  const EncodedGif gif = encodeAnimatedGif(canvases, 100 / fps);
  if (gif.result != GifEncodeResult::written) return failure(base + ".anim.gif: could not be encoded");
  Answer a;
  a.json = "{" + field("file", quoted(base + ".anim.gif")) + "}";
  a.bytes = gif.bytes;
  return a;
}

Answer palette(std::span<const std::uint8_t> file, int format) {
  const PaletteFormat formats[] = {PaletteFormat::gpl, PaletteFormat::pal, PaletteFormat::act};
  // Must stay ahead of the array lookup below, which has no check of its own.
  if (format < 0 || format > 2) return failure("unknown palette format", 2, "usage");
  Answer a;
  a.bytes = paletteFile(formats[format], gameColours(file), "drrender");
  a.json = "{}";
  return a;
}

}  // namespace amble::web
