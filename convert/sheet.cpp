/*
 * Lays frames out in a grid of equal cells that share one origin point, produces the picture and
 * its JSON description, and takes an edited sheet back into a PIX model. On the way back the
 * layout is computed anew from the model, the description is checked and put into frame order, and
 * the cells' pixels are joined into one strip for a single colour matching. The strip is then cut
 * up again, frame by frame, and each difference is applied to a running copy of the model. Drawing
 * and reading back use the same placement arithmetic, so an untouched cell yields its frame's own
 * pixels.
 */
#include "convert/sheet.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "convert/json_read.h"
#include "machine/text.h"
#include "peds/catalogue_rows.h"

namespace amble {

namespace {

// "frames/ZIM 3.aseprite" gives "ZIM 3".
std::string baseOf(std::string_view filename) {
  const std::size_t slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  const std::size_t dot = filename.rfind('.');
  // Only the last extension goes, so "a.b.png" gives "A.B". A dot in first place starts a name,
  // not an extension, and stays.
  if (dot != std::string_view::npos && dot > 0) filename = filename.substr(0, dot);
  return upperCase(filename);
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char* const kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The name goes in without escaping, so it must be a plain literal, as it is in the calls here.
// The same holds for `size` below.
std::string rect(const char* name, int x, int y, int w, int h) {
  return std::string("\"") + name + "\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         ", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + "}";
}

std::string size(const char* name, int w, int h) {
  return std::string("\"") + name + "\": {\"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + "}";
}

}  // namespace

// Takes the furthest reach from the origin in each direction over all frames. Sizes 10 x 20 with
// origin (5, 18) and 16 x 12 with origin (4, 10) reach 5 left, 12 right, 18 up and 2 down, which
// makes cells of 17 x 20 with the origin at (5, 18). The reaches start at 0, so an origin outside
// its frame widens the cell and the shared point never gets a negative coordinate.
std::optional<SheetLayout> sheetLayout(const std::vector<SheetFrame>& frames) {
  SheetLayout l;
  long left = 0, right = 0, top = 0, bottom = 0;
  for (const SheetFrame& f : frames) {
    left = std::max<long>(left, f.originX);
    top = std::max<long>(top, f.originY);
    right = std::max<long>(right, static_cast<long>(f.width) - f.originX);
    bottom = std::max<long>(bottom, static_cast<long>(f.height) - f.originY);
  }
  const long cellWidth = std::max<long>(1, left + right), cellHeight = std::max<long>(1, top + bottom);
  // No frames at all still give one cell of 1 x 1, which keeps the column count from being 0 in
  // the division below.
  const std::size_t n = std::max<std::size_t>(1, frames.size());
  // Five frames give 3 columns, the square root 2.24 rounded up, and (5 + 2) / 3 = 2 rows, the
  // last one partly empty.
  l.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  l.rows = static_cast<int>((n + static_cast<std::size_t>(l.columns) - 1) / static_cast<std::size_t>(l.columns));
  // Checked on the wider type before the narrowing below; a side of exactly 4096 is still
  // accepted.
  if (cellWidth * l.columns > kMaxSheetSide || cellHeight * l.rows > kMaxSheetSide) return std::nullopt;
  l.cellWidth = static_cast<int>(cellWidth);
  l.cellHeight = static_cast<int>(cellHeight);
  l.originX = static_cast<int>(left);
  l.originY = static_cast<int>(top);
  return l;
}

// Each cell is described as an untrimmed image of full cell size with the same origin.
// readSheetCells reads this form back, and sheetChanges takes an origin that differs from the
// layout's as a move.
std::string sheetJson(const SheetLayout& l, const std::vector<SheetFrame>& frames, const std::string& image,
                      int delayMs) {
  std::string out = "{\"frames\": [\n";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    out += std::string(i ? ",\n" : "") + "  {\"filename\": " + quoted(frames[i].name) + ", " +
           rect("frame", l.cellX(i), l.cellY(i), l.cellWidth, l.cellHeight) +
           ", \"rotated\": false, \"trimmed\": false, " +
           rect("spriteSourceSize", 0, 0, l.cellWidth, l.cellHeight) + ", " +
           size("sourceSize", l.cellWidth, l.cellHeight) + ", \"duration\": " + std::to_string(delayMs) +
           ", \"origin\": {\"x\": " + std::to_string(l.originX) + ", \"y\": " + std::to_string(l.originY) + "}}";
  }
  out += "\n],\n\"meta\": {\"app\": \"amblecraft\", \"image\": " + quoted(image) +
         ", \"format\": \"I8\", " + size("size", l.width(), l.height()) + ", \"scale\": \"1\"}}\n";
  return out;
}

// Does no bounds check of its own. It copies whichever pixel stores are filled, indices or RGBA,
// and a size of 0 x 0 gives an image with the kind, palette and clear indices but no pixels.
DecodedImage croppedImage(const DecodedImage& image, int x, int y, int width, int height) {
  DecodedImage out;
  out.kind = image.kind;
  out.clear = image.clear;
  out.image.width = width;
  out.image.height = height;
  out.image.palette = image.image.palette;
  out.image.colours = image.image.colours;
  out.image.transparent = image.image.transparent;
  const auto w = static_cast<std::size_t>(image.image.width);
  for (int row = y; row < y + height; ++row) {
    const std::size_t from = static_cast<std::size_t>(row) * w + static_cast<std::size_t>(x);
    if (!image.image.indices.empty()) {
      const auto first = image.image.indices.begin() + static_cast<std::ptrdiff_t>(from);
      out.image.indices.insert(out.image.indices.end(), first, first + width);
    }
    if (!image.rgba.empty()) {
      // Four bytes a pixel, hence both the start and the length are multiplied by 4.
      const auto first = image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * from);
      out.rgba.insert(out.rgba.end(), first, first + 4 * width);
    }
  }
  return out;
}

// Stops at the first problem with its reason in `error`. On success cell i belongs to frame i,
// whatever order the description lists them in.
SheetCells readSheetCells(std::string_view json, const std::vector<SheetFrame>& frames, const SheetLayout& l,
                          int sheetWidth, int sheetHeight, bool anySize) {
  SheetCells out;
  const JsonRead read = readJson(json);
  if (!read.value) {
    out.error = "not JSON (" + read.error + ")";
    return out;
  }
  const JsonValue& root = *read.value;
  const JsonValue* list = root.kind == JsonValue::Kind::object ? root.member("frames") : nullptr;
  if (!list || list->kind != JsonValue::Kind::array) {
    out.error = "no frames array (an Aseprite sheet needs --format json-array)";
    return out;
  }
  // A description without a meta size is accepted. Once a size is given, both numbers must equal
  // the picture's, and a missing one counts as different, so the JSON of another picture is
  // refused.
  if (const JsonValue* meta = root.member("meta"); meta && meta->member("size")) {
    const JsonValue& s = *meta->member("size");
    if (s.integerMember("w") != sheetWidth || s.integerMember("h") != sheetHeight) {
      out.error = "its meta size is not the picture's " + std::to_string(sheetWidth) + " x " +
                  std::to_string(sheetHeight);
      return out;
    }
  }
  // Equal counts keep the indexing below in range and, with the duplicate check, ensure that every
  // frame gets exactly one cell.
  if (list->items.size() != frames.size()) {
    out.error = std::to_string(list->items.size()) + " cells for " + std::to_string(frames.size()) + " frames";
    return out;
  }
  // By filename when every cell names a frame, else by order.
  std::vector<std::size_t> frameOf(frames.size());
  // Names are used all or nothing: a single cell with no filename, or with one that matches no
  // frame, sends the whole list back to file order. The flag is cleared for each cell and set
  // again only by a match.
  bool byName = true;
  for (std::size_t k = 0; k < list->items.size() && byName; ++k) {
    const JsonValue* name = list->items[k].member("filename");
    byName = false;
    if (!name || name->kind != JsonValue::Kind::string) break;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (upperCase(frames[i].name) == baseOf(name->string)) {
        frameOf[k] = i;
        byName = true;
        break;
      }
    }
  }
  if (!byName) {
    for (std::size_t k = 0; k < frameOf.size(); ++k) frameOf[k] = k;
  }
  // An x of -1 marks a frame whose cell has not been read yet. The duplicate and overlap checks
  // below rely on it.
  out.cells.assign(frames.size(), SheetCell{-1, -1, 0, 0, std::nullopt});
  for (std::size_t k = 0; k < list->items.size() && out.error.empty(); ++k) {
    const JsonValue* frame = list->items[k].member("frame");
    const std::string which = "cell " + std::to_string(k + 1);
    if (!frame || frame->kind != JsonValue::Kind::object) {
      out.error = which + " has no frame {x, y, w, h}";
      break;
    }
    const auto x = frame->integerMember("x"), y = frame->integerMember("y");
    const auto w = frame->integerMember("w"), h = frame->integerMember("h");
    if (!x || !y || !w || !h) {
      out.error = which + ": its frame {x, y, w, h} is not four whole numbers";
      break;
    }
    if (!anySize && (*w != l.cellWidth || *h != l.cellHeight)) {
      out.error = which + " is " + std::to_string(*w) + " x " + std::to_string(*h) + ", not the cells' " +
                  std::to_string(l.cellWidth) + " x " + std::to_string(l.cellHeight) +
                  " (--resize gives a frame its cell's size)";
      break;
    }
    // Reached with a size below 1 only when any size is allowed, as the layout's cells are at
    // least 1 x 1.
    if (*w < 1 || *h < 1) {
      out.error = which + " is " + std::to_string(*w) + " x " + std::to_string(*h);
      break;
    }
    // A cell may end exactly at the picture's edge. This check comes before the values are
    // narrowed to int and is what croppedImage needs to stay inside the sheet.
    if (*x < 0 || *y < 0 || *x + *w > sheetWidth || *y + *h > sheetHeight) {
      out.error = which + " lies outside the " + std::to_string(sheetWidth) + " x " + std::to_string(sheetHeight) +
                  " picture";
      break;
    }
    SheetCell& cell = out.cells[frameOf[k]];
    // Two filenames can lead to the same frame, for instance "a/ZIM.png" and "b/zim.png"; the
    // second one is refused.
    if (cell.x >= 0) {
      out.error = "two cells for frame " + frames[frameOf[k]].name;
      break;
    }
    cell = {static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h), std::nullopt};
    if (const JsonValue* origin = list->items[k].member("origin")) {
      const auto ox = origin->integerMember("x"), oy = origin->integerMember("y");
      if (!ox || !oy) {
        out.error = which + ": its origin {x, y} is not two whole numbers";
        break;
      }
      cell.origin = std::pair{static_cast<int>(*ox), static_cast<int>(*oy)};
    }
    // Compares with the cells placed so far, so each pair is looked at once. The comparisons are
    // strict: a cell at x = 0 that is 17 wide and its neighbour at x = 17 touch but do not
    // overlap.
    for (std::size_t j = 0; j < out.cells.size(); ++j) {
      const SheetCell& other = out.cells[j];
      if (j == frameOf[k] || other.x < 0) continue;
      if (other.x < cell.x + cell.width && cell.x < other.x + other.width && other.y < cell.y + cell.height &&
          cell.y < other.y + other.height) {
        out.error = which + " overlaps the cell of frame " + frames[j].name;
        break;
      }
    }
  }
  // Leaves no half-filled list behind an error.
  if (!out.error.empty()) out.cells.clear();
  return out;
}

// Keeps the model's order, so an index into the result is also an index into model.frames. A name
// that yields no plain base is used whole.
std::vector<SheetFrame> sheetFrames(const PixModel& model) {
  std::vector<SheetFrame> frames;
  for (const PixModelFrame& f : model.frames) {
    frames.push_back({plainFileBase(f.name).value_or(f.name), f.width, f.height, f.originX, f.originY});
  }
  return frames;
}

namespace {

// Every cell's part of the sheet in one picture, one row of their pixels
// one cell after the other, so that their colours are matched once.
DecodedImage cellsImage(const DecodedImage& sheet, const std::vector<SheetCell>& cells) {
  // The empty crop supplies the kind, palette and clear indices that the matching needs along with
  // the pixels.
  DecodedImage all = croppedImage(sheet, 0, 0, 0, 0);
  for (const SheetCell& c : cells) {
    const DecodedImage cell = croppedImage(sheet, c.x, c.y, c.width, c.height);
    all.image.indices.insert(all.image.indices.end(), cell.image.indices.begin(), cell.image.indices.end());
    all.rgba.insert(all.rgba.end(), cell.rgba.begin(), cell.rgba.end());
    // With a height of 1 the width is simply the pixel count, so cells of different sizes can be
    // joined: 17 x 20 and 10 x 10 make 340 + 100 = 440.
    all.image.width += c.width * c.height;
  }
  all.image.height = 1;
  return all;
}

}  // namespace

SheetImport sheetChanges(const PixModel& model, const DecodedImage& sheet, std::string_view json,
                         const GamePalette& game, SheetRules rules) {
  SheetImport out;
  // The running model: each edit below consumes it by move and gives back a new one. The
  // comparisons use the `model` parameter, which stays as it was.
  out.model = model;
  const std::vector<SheetFrame> frames = sheetFrames(model);
  const std::optional<SheetLayout> layout = sheetLayout(frames);
  if (!layout) {
    out.problem = SheetProblem::tooFarApart;
    return out;
  }
  const SheetCells cells = readSheetCells(json, frames, *layout, sheet.image.width, sheet.image.height, rules.resize);
  if (!cells.error.empty()) {
    out.problem = SheetProblem::description;
    out.words = cells.error;
    return out;
  }
  const MatchedImage matched = matchToPalette(cellsImage(sheet, cells.cells), game, rules.mode);
  out.colours = matched.outcome;
  out.approximated = matched.approximated;
  // An import is taken whole or not at all. An edit that failed has already consumed the running
  // model, so the original is put back and the change lists are emptied. The colour counts and the
  // fields set just before the call remain, to explain the refusal.
  const auto refuse = [&](SheetProblem problem, int frame) {
    out.problem = problem;
    out.frame = frame;
    out.changed.clear();
    out.resized.clear();
    out.model = model;
    return out;
  };
  const std::pair<int, int> layoutOrigin{layout->originX, layout->originY};
  // Walks through the strip in the order cellsImage joined it. It has to advance for every frame,
  // before any `continue`, or later frames would get the wrong pixels.
  auto from = matched.indices.begin();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const PixModelFrame& f = model.frames[i];
    const SheetCell& c = cells.cells[i];
    const auto to = from + static_cast<std::ptrdiff_t>(c.width) * c.height;
    const std::vector<std::uint8_t> indices(from, to);
    from = to;
    // Exported descriptions carry the layout's own origin, so only a different one counts as a
    // wish to move it.
    const bool originMoved = c.origin && *c.origin != layoutOrigin;
    if (c.width == layout->cellWidth && c.height == layout->cellHeight) {
      std::optional<std::vector<std::uint8_t>> inside = framePixelsFromCell(*layout, frames[i], indices);
      // Pixels outside the frame's rectangle have no place in a frame that keeps its size, so the
      // import is refused instead of cropping the drawing.
      if (!inside) return refuse(SheetProblem::drawnOutside, f.number);
      // An untouched frame is skipped and appears in neither list.
      if (*inside == f.image.indices && !originMoved) continue;
      if (*inside != f.image.indices) {
        PixEdit edit = replacePixels(std::move(out.model), f.number, std::move(*inside));
        if (!edit.model) {
          out.width = f.width;
          out.height = f.height;
          out.shape = ShapeRefusal::notLaidOut;
          return refuse(SheetProblem::shape, f.number);
        }
        out.model = std::move(*edit.model);
      }
      if (originMoved) {
        // The frame's rectangle stays where it is in the cell; its origin
        // goes to the cell's new point.
        out.cellOriginX = c.origin->first;
        out.cellOriginY = c.origin->second;
        // The frame's origin moves by as much as the point in the cell: with the layout's at 5,
        // the cell's at 7 and the frame's at 4, the new one is 4 + 7 - 5 = 6.
        out.originX = f.originX + c.origin->first - layout->originX;
        out.originY = f.originY + c.origin->second - layout->originY;
        ShapeEdit edit = moveOrigin(std::move(out.model), f.number, out.originX, out.originY);
        if (!edit.model) {
          out.shape = edit.refusal;
          return refuse(SheetProblem::origin, f.number);
        }
        out.model = std::move(*edit.model);
        // A moved origin is listed here too, even though the frame's size is unchanged.
        out.resized.push_back(f.number);
      }
      out.changed.push_back(f.number);
      continue;
    }
    // The whole cell becomes the frame.
    int x = keptOrigin(layout->originX, layout->cellWidth, c.width);
    // Without a moved origin, the layout's point is carried over to the new cell size.
    int y = keptOrigin(layout->originY, layout->cellHeight, c.height);
    if (originMoved) {
      std::tie(x, y) = *c.origin;
      // The first frame takes no origin but the middle of its cell, halves rounded down: a 17 x 20
      // cell accepts only (8, 10).
      if (f.isFirst() && (x != c.width / 2 || y != c.height / 2)) {
        out.width = c.width;
        out.height = c.height;
        out.shape = ShapeRefusal::firstOrigin;
        return refuse(SheetProblem::shape, f.number);
      }
    }
    // The first frame is compared by size and pixels alone; for the others a different origin is a
    // change as well.
    if (f.width == c.width && f.height == c.height && f.image.indices == indices &&
        (f.isFirst() || (f.originX == x && f.originY == y))) {
      continue;
    }
    ShapeEdit edit = reshapeFrame(std::move(out.model), f.number, c.width, c.height, indices, x, y);
    if (!edit.model) {
      out.width = c.width;
      out.height = c.height;
      out.shape = edit.refusal;
      return refuse(SheetProblem::shape, f.number);
    }
    out.model = std::move(*edit.model);
    out.changed.push_back(f.number);
    out.resized.push_back(f.number);
  }
  return out;
}

// Example: with the layout's origin at (5, 18), a cell at (17, 0) and a frame origin of (4, 10),
// the pixels start at (17 + 5 - 4, 0 + 18 - 10) = (18, 8).
std::pair<int, int> framePlace(const SheetLayout& layout, const SheetFrame& frame, std::pair<int, int> cell) {
  return {cell.first + layout.originX - frame.originX, cell.second + layout.originY - frame.originY};
}

namespace {

// Copies a frame's pixels onto `canvas` with their top left corner at (x0, y0).
void place(Image& canvas, const SheetFrame& frame, const std::vector<std::uint8_t>& pixels, std::pair<int, int> at) {
  // Writes without bounds checks. The frame must lie inside the canvas, which holds when the
  // layout was computed from a list containing this frame.
  const auto [x0, y0] = at;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      canvas.indices[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(canvas.width) +
                     static_cast<std::size_t>(x0 + x)] =
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(x)];
    }
  }
}

// Fills with index 0, the background that framePixelsFromCell expects around a frame.
Image blank(int width, int height, const std::array<Rgb8, 256>& palette) {
  Image image;
  image.width = width;
  image.height = height;
  image.palette = palette;
  image.indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return image;
}

}  // namespace

Image sheetPicture(const SheetLayout& layout, const std::vector<SheetFrame>& frames,
                   const std::vector<std::vector<std::uint8_t>>& pixels, const std::array<Rgb8, 256>& palette) {
  Image sheet = blank(layout.width(), layout.height(), palette);
  sheet.transparent = 0;
  // Stops at the shorter list, so a frame without pixels leaves its cell blank.
  for (std::size_t i = 0; i < frames.size() && i < pixels.size(); ++i) {
    place(sheet, frames[i], pixels[i], framePlace(layout, frames[i], {layout.cellX(i), layout.cellY(i)}));
  }
  return sheet;
}

// Every canvas has the same size and origin point, so frames shown in turn keep their origins in
// place.
Image frameOnCanvas(const SheetLayout& layout, const SheetFrame& frame, const std::vector<std::uint8_t>& pixels,
                    const std::array<Rgb8, 256>& palette) {
  Image canvas = blank(layout.cellWidth, layout.cellHeight, palette);
  place(canvas, frame, pixels, framePlace(layout, frame, {0, 0}));
  return canvas;
}

// The reverse of placing a frame in a cell at (0, 0). `cellIndices` must hold a full cell of the
// layout's size; sheetChanges calls this only for such cells.
std::optional<std::vector<std::uint8_t>> framePixelsFromCell(const SheetLayout& layout, const SheetFrame& frame,
                                                             const std::vector<std::uint8_t>& cellIndices) {
  const auto [x0, y0] = framePlace(layout, frame, {0, 0});
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  for (int y = 0; y < layout.cellHeight; ++y) {
    for (int x = 0; x < layout.cellWidth; ++x) {
      const std::uint8_t index =
          cellIndices[static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.cellWidth) +
                      static_cast<std::size_t>(x)];
      // The scan goes row by row, so the pixels inside the rectangle are collected in the frame's
      // own order.
      if (x >= x0 && x < x0 + frame.width && y >= y0 && y < y0 + frame.height) {
        pixels.push_back(index);
      } else if (index != 0) {
        return std::nullopt;
      }
    }
  }
  return pixels;
}

}  // namespace amble
