/*
 * Finds a fixed row by number or by file name, and derives related names by cutting off the last
 * four characters. Numbers run from 1 while the array starts at 0, so each lookup subtracts 1. The
 * cutting functions count characters and do not look for a dot, and they differ in how they treat
 * short names.
 */
#include "peds/catalogue_rows.h"

#include "machine/text.h"

namespace amble {

namespace {

// Two entries may share a display name; they are told apart by index alone.
constexpr CatalogueRow kRows[kCatalogueEntries] = {
    {"Old Granny", "ZIM.PIX"},
    {"Cow", "MOO.PIX"},
    {"Gridiron Player #1", "COW.PIX"},
    {"Gridiron Player #2", "SKN.PIX"},
    {"Flag Waver", "FLG.PIX"},
    {"Bikini Girl", "BIK.PIX"},
    {"Nice Girl!", "RID.PIX"},
    {"Policeman", "COP.PIX"},
    {"Old Grandpa", "OLD.PIX"},
    {"Nice Girl!", "FM0.PIX"},
    {"Workman #1", "CW0.PIX"},
    {"Workman #2", "CW1.PIX"},
    {"Workman #3", "CW3.PIX"},
    {"Fat Guy", "FAT.PIX"},
    {"Some Girl", "ANN.PIX"},
    {"Younger Granny", "BUS.PIX"},
    {"Priest", "GOD.PIX"},
    {"Vreld-Type guy", "CRM.PIX"},
    {"Different Cop", "CPT.PIX"},
    {"Snow Girl", "GRN.PIX"},
    {"Another Girl", "KEL.PIX"},
    {"Some Guy", "TON.PIX"},
    {"Another Girl", "TIA.PIX"},
    {"Some Bloke", "MAN.PIX"},
    {"Muscular Guy!", "MUS.PIX"},
    {"Some Girl/Guy", "NIK.PIX"},
    {"Duplicate of Some Girl/Guy?", "BITCH.PIX"},
    {"Another Bloke", "PER.PIX"},
    {"Another Girl", "LTH.PIX"},
    {"Guy in snow clothes!", "RED.PIX"},
    {"Another Girl!", "PRS.PIX"},
};

}  // namespace

std::string siblingPath(std::string_view path, std::string_view extension) {
  // ZIM.PIX with .BAK gives ZIM.BAK; a path of four characters or fewer gives just the extension.
  const std::size_t keep = path.size() >= 4 ? path.size() - 4 : 0;
  return std::string(path.substr(0, keep)) + std::string(extension);
}

bool isPlainFileBase(std::string_view base) {
  if (base.find("..") != std::string_view::npos) return false;
  for (char c : base) {
    // Where char is signed, bytes from 128 up would be negative and fail the test below 32.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::optional<std::string> plainFileBase(std::string_view frameName) {
  // Exactly four characters are refused here, while frameBaseName turns them into an empty base.
  if (frameName.size() <= 4) return std::nullopt;
  std::string base(frameName.substr(0, frameName.size() - 4));
  if (!isPlainFileBase(base)) return std::nullopt;
  return base;
}

CatalogueRow catalogueRow(int k) {
  if (k < 1 || k > kCatalogueEntries) return {"", ""};
  return kRows[k - 1];
}

std::optional<int> catalogueEntryNamed(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string upper = upperCase(name);
  for (int k = 1; k <= kCatalogueEntries; ++k) {
    const std::string_view file = kRows[k - 1].pixFile;
    // The name is tried whole, then with the extension added: zim becomes ZIM and matches as
    // ZIM.PIX.
    if (upper == file || upper + ".PIX" == file) return k;
  }
  return std::nullopt;
}

// A number outside the table adds an empty name, which leaves `pixDir` alone.
std::string pixPathIn(std::string_view pixDir, int k) { return std::string(pixDir) + catalogueRow(k).pixFile; }

std::optional<std::string> frameBaseName(std::string_view name) {
  if (name.size() < 4) return std::nullopt;
  return std::string(name.substr(0, name.size() - 4));
}

}  // namespace amble
