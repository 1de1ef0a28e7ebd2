// readJson and readSheetCells on arbitrary text. Besides what the sanitizers
// catch: a failed read says why, and cells taken lie inside the sheet, one a
// frame, of the cells' size, none overlapping another.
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
  const SheetCells cells = readSheetCells(text, frames, *layout, layout->width(), layout->height());
  if (!cells.error.empty()) {
    require(cells.cells.empty());
    return 0;
  }
  require(cells.cells.size() == frames.size());
  for (std::size_t i = 0; i < cells.cells.size(); ++i) {
    const auto [x, y] = cells.cells[i];
    require(x >= 0 && y >= 0 && x + layout->cellWidth <= layout->width() && y + layout->cellHeight <= layout->height());
    for (std::size_t j = 0; j < i; ++j) {
      require(std::abs(cells.cells[j].first - x) >= layout->cellWidth ||
              std::abs(cells.cells[j].second - y) >= layout->cellHeight);
    }
  }
  return 0;
}
