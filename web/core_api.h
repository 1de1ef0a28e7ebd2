// The web page's view of the core: every function takes the files' bytes
// and returns an Answer (status, a JSON text, bytes), so that the page, the
// browser's console and Node see the command line's results.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace amble::web {

struct Answer {
  int status = 0;  // 0 done, 1 refused or failed, 2 usage error
  std::string json;
  std::vector<std::uint8_t> bytes;
};

// A failure with `message` (JSON {"outcome": outcome, "message": message}).
Answer failure(const std::string& message, int status = 1, const std::string& outcome = "failed");

// {"entries": [{"number", "name", "file"}]}: the 31 pedestrians.
Answer catalogue();

// {"file": "", "frames": [...]} as `frames --json` lists them.
Answer frames(std::span<const std::uint8_t> pix);

// Frame `number`: JSON {width, height, name}; bytes: its indices, then 768
// bytes of the game palette (red, green, blue) as every export writes it.
Answer image(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int number);

// Frame `number` as a BMP (format 0) or GIF (1): JSON {file}; the file's bytes.
Answer exportFrame(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int number, int format);

struct ImportRequest {
  std::span<const std::uint8_t> pix;
  std::span<const std::uint8_t> picture;  // the file's bytes (a PNG: as the page read it)
  std::span<const std::uint8_t> palette;  // the game's palette file
  std::string name;                       // the picture's file name, as messages give it
  int frame = 0;                          // from 1
  int format = 0;                         // 0 BMP, 1 GIF, 2 PNG
  bool keepIndices = false;
};

// The picture into frame `frame`: JSON {outcome, message, screen,
// approximated, changed}; bytes: the new PIX file (status 0).
Answer importPicture(const ImportRequest& request);

// Every frame on one sheet, as `export --sheet` writes it; `base` names its
// files (ZIM: ZIM.sheet.png, ZIM.sheet.json). JSON {width, height, picture,
// description}; bytes: a GIF (format 0) file, or for a PNG (1) the sheet's
// indices and 768 bytes of its palette, which the page encodes.
Answer sheet(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int format,
             const std::string& base);

// A sheet read back (a PNG as the page read it, with its description) into
// every frame whose pixels changed, as `import --sheet` takes it (with
// `resize`, as `import --sheet --resize`: a cell of another size gives its
// frame that size): JSON {outcome, message, approximated, changed: [frame
// numbers]}, the message ending with what the colour match did, as a single
// import's does; bytes: the new PIX file when a frame changed.
Answer importSheet(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> picture,
                   std::string_view description, std::span<const std::uint8_t> palette, bool keepIndices,
                   const std::string& name, bool resize = false);

// Frames first to last (from 1; 0 0 for all) as a looping GIF at `fps`
// frames a second, placed by their origins, as `export --animation` writes
// it: JSON {file}; bytes: the GIF.
Answer animation(std::span<const std::uint8_t> pix, std::span<const std::uint8_t> palette, int fps, int first,
                 int last, const std::string& base);

// The game palette as a GIMP (0), JASC (1) or raw (2) palette file.
Answer palette(std::span<const std::uint8_t> palette, int format);

}  // namespace amble::web
