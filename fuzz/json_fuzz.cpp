// readJson and readSheetCells on arbitrary text. Besides what the sanitizers
// catch: a failed read says why, and cells taken lie inside the sheet, one a
// frame, of the cells' size (unless any size is allowed), none overlapping
// another.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "convert/json_read.h"
#include "convert/sheet.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace amble;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const JsonRead read = readJson(text);
  require(read.value.has_value() == read.error.empty());

  const std::vector<SheetFrame> frames = {{"ZIMWLK01", 24, 48, 12, 24}, {"ZIMWLK02", 30, 40, 3, 30},
                                          {"ZIMWLK03", 8, 8, 4, 4}};
  const std::optional<SheetLayout> layout = sheetLayout(frames);
  require(layout.has_value());
  // The cells of the layout's size, and (as import --sheet --resize reads
  // them) of any size.
  for (const bool anySize : {false, true}) {
    const SheetCells cells = readSheetCells(text, frames, *layout, layout->width(), layout->height(), anySize);
    if (!cells.error.empty()) {
      require(cells.cells.empty());
      continue;
    }
    require(cells.cells.size() == frames.size());
    for (std::size_t i = 0; i < cells.cells.size(); ++i) {
      const SheetCell& c = cells.cells[i];
      require(anySize || (c.width == layout->cellWidth && c.height == layout->cellHeight));
      require(c.x >= 0 && c.y >= 0 && c.width >= 1 && c.height >= 1 && c.x + c.width <= layout->width() &&
              c.y + c.height <= layout->height());
      for (std::size_t j = 0; j < i; ++j) {
        const SheetCell& o = cells.cells[j];
        require(o.x >= c.x + c.width || c.x >= o.x + o.width || o.y >= c.y + c.height || c.y >= o.y + o.height);
      }
    }
  }
  return 0;
}
