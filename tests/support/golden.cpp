/*
 * Stores a text screen as a readable file and compares later screens with it. The file holds a
 * grid of characters, a grid of letters standing for attributes, and a key that gives each letter
 * its value. goldenDifferences either rewrites the file, when updating is switched on, or reads it
 * back through readGolden and parseGolden and reports the cells that differ. Writer and parser
 * share the row layout and the 1-based cell index, so a change to the format has to be made in
 * both.
 */
#include "tests/support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "machine/cp437.h"

namespace amble::testing {

namespace {

constexpr char32_t kNulGlyph = 0x2400;  // byte 0, which cp437Glyph shows as a blank
// The letters that stand for attributes, in the order they are handed out.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string pathOf(const std::string& name) { return std::string(AMBLE_SOURCE_DIR) + "/tests/data/golden/" + name + ".txt"; }

// Rows and columns count from 1: with 80 columns, row 2, column 3 is index 80 + 2 = 82.
std::size_t at(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + column - 1); }

// The code points of a UTF-8 text; nothing when it is not valid UTF-8 of
// at most three bytes a character.
std::optional<std::vector<char32_t>> decode(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; a stray continuation byte or a
    // four-byte lead gives -1 and is refused.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 96 92 starts as 2, becomes 0x96, then 0x2592.
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Byte 0 must be written as the same code point as kNulGlyph, which parseGolden turns back into 0.
std::string glyphOf(std::uint8_t byte) { return byte == 0 ? std::string("\u2400") : std::string(cp437Glyph(byte)); }

// Two digits and a blank put the opening bar at index 3, where barred expects it.
std::string rowNumber(int row) {
  char out[8];
  std::snprintf(out, sizeof out, "%2d ", row);
  return out;
}

std::string textRow(const TextCells& cells, int row) {
  std::string out;
  for (int c = 1; c <= kColumns; ++c) out += glyphOf(cells[at(row, c)].ch);
  return out;
}

std::string describe(const Cell& c) {
  char out[40];
  // The low four bits of the attribute are printed before "on" and the high four after it:
  // character 41 with attribute 1F reads "41 A in F on 1".
  std::snprintf(out, sizeof out, "%02X %s in %X on %X", c.ch, glyphOf(c.ch).c_str(), c.attr & 15, c.attr >> 4);
  return out;
}

// The comment lines at the head of an existing file, "" when there is none.
std::string commentOf(const std::string& path) {
  std::ifstream in(path);
  std::string line, comment;
  while (std::getline(in, line) && line.rfind("#", 0) == 0) {
    // The "# " is taken off because wrapped puts it back; a bare "#" becomes an empty line and
    // survives a rewrite too.
    comment += line.size() > 2 ? line.substr(2) : "";
    comment += '\n';
  }
  return comment;
}

// The text between the first and the last bar of a row line "NN |...|",
// after checking the row number.
std::optional<std::string> barred(const std::string& line, int row, std::string& why) {
  // Taking the outermost bars lets the screen itself contain bars: " 7 |a|b|" yields "a|b".
  const std::size_t open = line.find('|');
  const std::size_t close = line.rfind('|');
  if (open != 3 || close == open || line.substr(0, 3) != rowNumber(row)) {
    why = "row " + std::to_string(row) + " is not \"" + rowNumber(row) + "|...|\": " + line;
    return std::nullopt;
  }
  return line.substr(open + 1, close - open - 1);
}

// A comment line as "# " lines of at most 78 characters, broken at blanks.
std::string wrapped(const std::string& line) {
  std::string out, current;
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    // 76 characters and the leading "# " make 78. A longer single word is not split and gets a
    // line of its own.
    if (!current.empty() && current.size() + 1 + word.size() > 76) {
      out += "# " + current + "\n";
      current.clear();
    }
    current += (current.empty() ? "" : " ") + word;
  }
  return out + (current.empty() ? "#" : "# " + current) + "\n";
}

}  // namespace

bool updatingGolden() {
  const char* value = std::getenv("AMBLE_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string formatGolden(const TextCells& cells, const std::string& comment) {
  std::string out;
  std::istringstream lines(comment);
  for (std::string line; std::getline(lines, line);) out += wrapped(line);

  std::vector<std::uint8_t> seen;  // attributes in the order they first appear
  out += "text\n";
  for (int r = 1; r <= kRows; ++r) out += rowNumber(r) + "|" + textRow(cells, r) + "|\n";
  out += "attributes\n";
  for (int r = 1; r <= kRows; ++r) {
    out += rowNumber(r) + "|";
    for (int c = 1; c <= kColumns; ++c) {
      const std::uint8_t attr = cells[at(r, c)].attr;
      std::size_t k = 0;
      while (k < seen.size() && seen[k] != attr) ++k;
      // A new attribute takes the next letter, so the top left cell is always "a" and equal
      // screens give equal text. There are 62 letters; a 63rd distinct attribute throws.
      if (k == seen.size()) {
        if (k == kLetters.size()) throw std::runtime_error("a screen of more attributes than letters for them");
        seen.push_back(attr);
      }
      out += kLetters[k];
    }
    out += "|\n";
  }
  out += "key\n";
  for (std::size_t k = 0; k < seen.size(); ++k) {
    char line[40];
    // Attribute 1F under the letter a gives "a 1F  15 on 1". The decimal pair is for the reader,
    // as parseGolden takes just the letter and the hex value.
    std::snprintf(line, sizeof line, "%c %02X  %d on %d\n", kLetters[k], seen[k], seen[k] & 15, seen[k] >> 4);
    out += line;
  }
  return out;
}

std::optional<GoldenScreen> readGolden(const std::string& name, std::string* error) {
  std::ifstream in(pathOf(name));
  if (!in) {
    if (error) *error = pathOf(name) + ": no such file (write it with AMBLE_UPDATE_GOLDEN=1, then review it)";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  auto screen = parseGolden(text.str(), &why);
  if (!screen && error) *error = pathOf(name) + ": " + why;
  return screen;
}

std::optional<GoldenScreen> parseGolden(const std::string& fileText, std::string* error) {
  std::string why;
  auto fail = [&](const std::string& text) -> std::optional<GoldenScreen> {
    if (error) *error = text;
    return std::nullopt;
  };
  std::vector<std::string> lines;
  std::istringstream in(fileText);
  for (std::string line; std::getline(in, line);) {
    // Comment lines are dropped wherever they stand; rows begin with a blank or a digit and key
    // lines with a letter or digit, so none is lost.
    if (line.rfind("#", 0) != 0) lines.push_back(line);
  }
  if (lines.size() < 2 * kRows + 3 || lines[0] != "text" || lines[kRows + 1] != "attributes" ||
      lines[2 * kRows + 2] != "key") {
    return fail("expected \"text\", 25 rows, \"attributes\", 25 rows, \"key\"");
  }
  GoldenScreen screen;
  const std::string letters(kLetters);
  std::array<int, 256> attrOf;
  // -1 marks a character without a key line. The table has a slot for every byte value, so
  // whatever stands in an attribute row can be looked up; if a letter is keyed twice, the later
  // line wins.
  attrOf.fill(-1);
  for (std::size_t i = 2 * kRows + 3; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    unsigned attr = 0;
    char letter = 0;
    if (std::sscanf(lines[i].c_str(), "%c %2X", &letter, &attr) != 2 || letters.find(letter) == std::string::npos) {
      return fail("bad key line: " + lines[i]);
    }
    attrOf[static_cast<unsigned char>(letter)] = static_cast<int>(attr);
  }
  for (int r = 1; r <= kRows; ++r) {
    const auto text = barred(lines[static_cast<std::size_t>(r)], r, why);
    if (!text) return fail(why);
    const auto glyphs = decode(*text);
    // The width is counted in decoded characters, since a glyph may take up to three bytes;
    // attribute letters take one byte each, so their string size is enough.
    if (!glyphs || glyphs->size() != kColumns) return fail("row " + std::to_string(r) + " does not hold 80 characters");
    for (int c = 1; c <= kColumns; ++c) {
      const char32_t cp = (*glyphs)[static_cast<std::size_t>(c - 1)];
      const int byte = cp == kNulGlyph ? 0 : cp437FromCodePoint(cp);
      if (byte < 0) return fail("row " + std::to_string(r) + ", column " + std::to_string(c) + ": no such character");
      screen.glyphs[at(r, c)] = cp;
      screen.cells[at(r, c)].ch = static_cast<std::uint8_t>(byte);
    }
    const auto attrs = barred(lines[static_cast<std::size_t>(kRows + 1 + r)], r, why);
    if (!attrs) return fail(why);
    if (attrs->size() != kColumns) return fail("attribute row " + std::to_string(r) + " does not hold 80 letters");
    for (int c = 1; c <= kColumns; ++c) {
      const int attr = attrOf[static_cast<unsigned char>((*attrs)[static_cast<std::size_t>(c - 1)])];
      if (attr < 0) return fail("attribute row " + std::to_string(r) + ": a letter without a key");
      screen.cells[at(r, c)].attr = static_cast<std::uint8_t>(attr);
    }
  }
  return screen;
}

std::string writeGolden(const std::string& name, const TextCells& cells, const std::string& comment) {
  const std::string path = pathOf(name);
  // The old comment has to be read before the file is opened for writing, which empties it. It
  // takes precedence over `comment`, so text edited by hand outlives an update.
  std::string keep = commentOf(path);
  if (keep.empty()) keep = comment.empty() ? "(what this screen shows)" : comment;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << formatGolden(cells, keep);
  out.close();
  // Checked after closing, so that a failed final flush is reported as well as a failed open. An
  // error in making the folder is ignored above and shows up here.
  if (!out) return "could not write " + path;
  std::fprintf(stderr, "wrote %s: review it before committing\n", path.c_str());
  return "";
}

std::string goldenDifferences(const std::string& name, const TextCells& actual, const std::string& comment) {
  // When updating, nothing is compared: an empty result then means the file was written, otherwise
  // that the screens match.
  if (updatingGolden()) return writeGolden(name, actual, comment);
  std::string error;
  const auto golden = readGolden(name, &error);
  if (!golden) return error;
  const TextCells& want = golden->cells;
  std::string out;
  int shown = 0;
  for (int r = 1; r <= kRows; ++r) {
    bool rowShown = false;
    for (int c = 1; c <= kColumns; ++c) {
      if (want[at(r, c)] == actual[at(r, c)]) continue;
      if (!rowShown) {
        out += "row " + std::to_string(r) + "\n  stored |" + textRow(want, r) + "|\n  actual |" + textRow(actual, r) +
               "|\n";
        rowShown = true;
      }
      // The limit of 12 cells is for the whole screen, not each row; later differing rows still
      // show their stored and actual text.
      if (shown++ < 12) {
        out += "  column " + std::to_string(c) + ": stored " + describe(want[at(r, c)]) + ", actual " +
               describe(actual[at(r, c)]) + "\n";
      }
    }
  }
  return out.empty() ? "" : name + " differs:\n" + out;
}

}  // namespace amble::testing
