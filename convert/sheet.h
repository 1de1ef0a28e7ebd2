// Sprite sheets: every frame of a PIX file in one picture, one cell a frame
// in file order, all cells the same size, each frame placed in its cell so
// that the origins line up (what onion skin and a grid import in editors
// need), with a description in the JSON array form Aseprite writes
// (`frames[]` with `filename`, `frame {x,y,w,h}`, `sourceSize`, `duration`;
// `meta` with `image`, `size`, `format`) plus `origin {x,y}`, where the
// frames' origins lie in each cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "convert/colour_match.h"
#include "convert/decoded_image.h"
#include "peds/image.h"
#include "peds/pix_model.h"
#include "peds/pix_reshape.h"

namespace amble {

// A sheet is at most this wide and tall.
constexpr int kMaxSheetSide = 4096;

// A frame as a sheet places it.
struct SheetFrame {
  std::string name;  // its base name, as the cell's `filename`
  int width = 0, height = 0, originX = 0, originY = 0;
};

struct SheetLayout {
  int columns = 1, rows = 1;
  int cellWidth = 1, cellHeight = 1;
  int originX = 0, originY = 0;  // where every frame's origin lies in its cell
  int width() const { return columns * cellWidth; }
  int height() const { return rows * cellHeight; }
  // Frame i's cell and the frame's pixels in the sheet.
  int cellX(std::size_t i) const { return static_cast<int>(i % static_cast<std::size_t>(columns)) * cellWidth; }
  int cellY(std::size_t i) const { return static_cast<int>(i / static_cast<std::size_t>(columns)) * cellHeight; }
};

// Where a frame's pixels begin in a cell whose top left corner is `cell`:
// its origin at the layout's origin point.
std::pair<int, int> framePlace(const SheetLayout& layout, const SheetFrame& frame, std::pair<int, int> cell);

// The sheet's picture: every frame's pixels (width x height of them, row by
// row) in its cell, the rest 0, with `palette` and index 0 transparent.
Image sheetPicture(const SheetLayout& layout, const std::vector<SheetFrame>& frames,
                   const std::vector<std::vector<std::uint8_t>>& pixels, const std::array<Rgb8, 256>& palette);

// One frame on a canvas of one cell, its origin at the layout's origin
// point: a picture of an animation whose frames are placed by their origins.
Image frameOnCanvas(const SheetLayout& layout, const SheetFrame& frame, const std::vector<std::uint8_t>& pixels,
                    const std::array<Rgb8, 256>& palette);

// A frame's new pixels from its cell of a sheet read back, its colours
// matched by `match`: width x height indices, or none when the cell holds
// a pixel other than the background outside the frame's rectangle.
std::optional<std::vector<std::uint8_t>> framePixelsFromCell(const SheetLayout& layout, const SheetFrame& frame,
                                                             const std::vector<std::uint8_t>& cellIndices);

// The cells for `frames` (a grid about as wide as tall), or empty when the
// sheet would be larger than kMaxSheetSide (origins far outside their frames).
std::optional<SheetLayout> sheetLayout(const std::vector<SheetFrame>& frames);

// The description of a sheet of `frames` whose picture is `image` (a file
// name), `delayMs` a frame.
std::string sheetJson(const SheetLayout& layout, const std::vector<SheetFrame>& frames, const std::string& image,
                      int delayMs);

// Where a description read back puts each frame's cell, frame by frame, or
// why it cannot be taken. Cells are matched to the frames by `filename` (its
// base name, in any case; a folder and an extension are dropped), else, when
// no filename names a frame, by order. Every frame needs one cell inside the
// sheet, of the layout's size unless `anySize`, and no two cells overlap.
struct SheetCell {
  int x = 0, y = 0;           // its top left corner
  int width = 0, height = 0;  // its size
  // Where the description puts the frame's origin in the cell, when it does.
  std::optional<std::pair<int, int>> origin;
};
struct SheetCells {
  std::vector<SheetCell> cells;  // one a frame
  std::string error;             // empty when the cells are there
};
SheetCells readSheetCells(std::string_view json, const std::vector<SheetFrame>& frames, const SheetLayout& layout,
                          int sheetWidth, int sheetHeight, bool anySize = false);

// The frames of a PIX model as a sheet places them.
std::vector<SheetFrame> sheetFrames(const PixModel& model);

// How a sheet read back is taken.
struct SheetRules {
  MatchMode mode = MatchMode::matchColours;
  // A cell of another size than the layout's gives its frame that size: the
  // whole cell is the frame, its origin where the description's `origin`
  // puts it when that differs from the layout's, else in the same relative
  // place in the cell (keptOrigin). Cells of the layout's size keep their
  // frames' sizes, with or without it.
  bool resize = false;
};

enum class SheetProblem {
  none,
  tooFarApart,   // the frames' origins lie too far apart for a sheet
  description,   // the description cannot be taken; `words` says why
  drawnOutside,  // frame `frame` holds pixels outside its rectangle in its cell
  shape,         // frame `frame` cannot be `width` x `height` at its cell's origin: `shape` says why
  origin,        // frame `frame` cannot take the origin its cell's `origin` gives: `shape` says why
};

// What a sheet read back does to a PIX model: every frame whose pixels,
// size or origin differ from the model's, changed in one model; or the
// first reason nothing can be taken.
//
// A cell of the layout's size whose `origin` differs from the layout's moves
// its frame's origin, as the origin verb does, by as much as the point moved
// in the cell; the frame's pixels stay where they are in the cell. So the
// origin is that point of the cell, the frame's rectangle in it unchanged.
// The first frame's origin cannot be moved, and an origin cannot lie left of
// or above its frame: both are refused (`origin`).
//
// The cells' colours are matched as one picture, as the import of one picture
// matches its colours: one index for a colour in every cell, and one count of
// the colours not in the palette for the whole sheet.
struct SheetImport {
  SheetProblem problem = SheetProblem::none;
  std::string words;                       // description: why
  int frame = 0;                           // drawnOutside, shape, origin: the frame's number
  int width = 0, height = 0;               // shape: the size the cell asked for
  int cellOriginX = 0, cellOriginY = 0;    // origin: where the description put it in the cell
  int originX = 0, originY = 0;            // origin: where that is in the frame (may be below 0)
  ShapeRefusal shape = ShapeRefusal::none;  // shape, origin: why
  std::vector<int> changed;                // the frames changed, in file order
  std::vector<int> resized;                // of those, the frames given another size or origin
  PixModel model;                          // with every change (the model given, when none)
  // How the cells' colours became game indices, and how many distinct
  // colours no game index holds were drawn with their nearest.
  MatchOutcome colours = MatchOutcome::unchanged;
  int approximated = 0;
};

// The sheet `sheet` (its colours matched to `game` by `rules.mode`) with its
// description `json`, read back into `model`. Pure: nothing is read or
// written but the values.
SheetImport sheetChanges(const PixModel& model, const DecodedImage& sheet, std::string_view json,
                         const GamePalette& game, SheetRules rules);

// The part of `image` at (x, y) of `width` x `height`, which must lie inside
// it: indices (with the same table and clear indices) or colours.
DecodedImage croppedImage(const DecodedImage& image, int x, int y, int width, int height);

}  // namespace amble
