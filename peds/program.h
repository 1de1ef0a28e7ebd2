// The program-wide data: the Catalogue of the 31 pedestrians, the FrameIndex
// the scan fills, and the EditorState through which the commands talk to each
// other. One Program holds them together with the PC and the disk it runs on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "machine/pc.h"
#include "machine/text.h"
#include "peds/catalogue_rows.h"
#include "peds/image.h"
#include "peds/preferences.h"

namespace amble {

constexpr int kPeds = 31;
constexpr int kMaxFrames = 32;

struct CatalogueEntry {
  std::string displayName;
  std::string pixFile;
};

// Entries 1 to 31; slot 0 is unused.
struct Catalogue {
  std::array<CatalogueEntry, kPeds + 1> entry{};
};

// Frames 1 to 32 of entries 1 to 31; slot 0 of each is unused.
struct FrameIndex {
  std::array<int, kPeds + 1> pedExists{};
  std::array<int, kPeds + 1> nFrames{};
  std::array<std::array<std::string, kMaxFrames + 1>, kPeds + 1> frameName{};
};

struct EditorState {
  std::string appTitle;
  std::string appVersion;
  std::string fatalMessage = "None";
  int curPed = 1;
  int curFrame = 1;
  int activeWindow = 1;
  int listTop = 0;
  int needSetup = 0;
  std::string gameDir;
  std::string pixDir;
  std::string cdFlag;
  std::string cdDir;
  int ioError = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  // The frame the viewer drew last, its pixels as the file holds them
  // (frameWidth x frameHeight indices; all 0 when it found no frame): what
  // an export of the screen writes.
  Image drawnFrame;
  int gifWidth = 0;
  int gifHeight = 0;
  std::vector<std::uint8_t> bmpPalette;
  std::string exportName;
  std::string importedFrom;
  int gifFound = 0;
  int sizeDiffers = 0;
};

struct Program {
  Program(Pc& pcRef, FileSystem& filesRef) : pc(pcRef), files(filesRef) {}

  Pc& pc;
  FileSystem& files;
  Catalogue catalogue;
  FrameIndex frames;
  EditorState state;
  std::string commandTail;  // the program's arguments joined with blanks
  Preferences preferences;  // set by the machine before the program starts

  // A file handle under the program's failure convention.
  DosFile file() { return DosFile(files, state.ioError); }
  bool exists(std::string_view path) { return fileExists(files, state.ioError, path); }
  void remove(std::string_view path) { deleteFile(files, state.ioError, path); }

  // The selected frame's name as the last scan found it ("" for slot 0).
  const std::string& selectedFrameName() const;
};

// The catalogue of the game's rows (catalogueRow).
Catalogue gameCatalogue();
void loadCatalogue(Program& program);

// The name of frame `frame` of entry `entry` as the last scan found it (""
// for slot 0 and outside the table).
const std::string& frameNameAt(const Program& program, int entry, int frame);

// pixDir followed by the entry's file name.
std::string pixPath(const Program& program, int entry);

}  // namespace amble
