// Stored screens: the 80 x 25 text cells of a screen the tests expect, kept
// as a file under tests/data/golden/ that was read and checked by eye once,
// in place of an expected screen rebuilt by code.
//
// A file holds, after its '#' comment lines, the 25 rows of characters
// between bars (code page 437 shown as its Unicode glyphs, byte 0 as U+2400),
// the 25 rows of attributes with one letter a cell, and the key of the
// letters (attribute in hex, foreground on background). The first two
// columns of each row are its number.
//
// To write the files afresh from what the program draws, run the tests with
// AMBLE_UPDATE_GOLDEN=1 in the environment, then read every changed file
// before committing it (git diff tests/data/golden). The test command never
// sets it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "machine/pc.h"

namespace amble::testing {

using TextCells = std::array<Cell, kRows * kColumns>;

struct GoldenScreen {
  TextCells cells{};                                // byte and attribute
  std::array<char32_t, kRows * kColumns> glyphs{};  // as written in the file
};

// Reads tests/data/golden/<name>.txt; nothing (and why in `error`) when the
// file is missing or malformed.
std::optional<GoldenScreen> readGolden(const std::string& name, std::string* error = nullptr);

// The same from the text of a file.
std::optional<GoldenScreen> parseGolden(const std::string& fileText, std::string* error = nullptr);

// The file text for `cells`, under the comment lines `comment` (each line
// gets its "# ").
std::string formatGolden(const TextCells& cells, const std::string& comment);

// Whether the tests were asked to write the stored screens afresh.
bool updatingGolden();

// Writes `cells` as the stored screen `name`, keeping the file's comment
// lines (or, for a new file, using `comment`). Returns "" or what failed.
std::string writeGolden(const std::string& name, const TextCells& cells, const std::string& comment = "");

// "" when the stored screen `name` holds exactly `actual` (rows 1 to 25),
// else the rows that differ and the first differing cells. When updating,
// writes the file from `actual` instead and returns "" (or what failed).
std::string goldenDifferences(const std::string& name, const TextCells& actual, const std::string& comment = "");

}  // namespace amble::testing
