// The 31 pedestrians the game knows: display name and PIX file, by catalogue
// number. The screen's catalogue is filled from these rows, and the web page
// lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace amble {

constexpr int kCatalogueEntries = 31;

struct CatalogueRow {
  const char* displayName;
  const char* pixFile;
};

// Row k, from 1 to 31; empty texts outside.
CatalogueRow catalogueRow(int k);

// The entry whose file `name` names, in any case, with or without ".PIX"
// (ZIM, zim.pix); none for any other name, and for one holding a '/'.
std::optional<int> catalogueEntryNamed(std::string_view name);

// `pixDir` followed by entry k's file name.
std::string pixPathIn(std::string_view pixDir, int k);

// A path with its last four characters replaced by `extension` (".BAK"):
// the names of a PIX file's backup and working files.
std::string siblingPath(std::string_view path, std::string_view extension);

// Whether a frame's base name can stand as a plain file name in the current
// directory: no directory separator, no "..", no drive colon, no control
// byte. An empty base is allowed: it names the file ".BMP". Names read from
// a PIX file are outside input; they must not reach files elsewhere.
bool isPlainFileBase(std::string_view base);

// A frame's name without its last four characters (its extension), when
// that is a plain file name (isPlainFileBase): the base its files are
// named after; none for a name of four characters or fewer.
std::optional<std::string> plainFileBase(std::string_view frameName);

// A frame's name without its last four characters; none for a name of
// fewer than four.
std::optional<std::string> frameBaseName(std::string_view name);

}  // namespace amble
