// The web page's view of the core: every function takes the files' bytes
// and returns an Answer (status, a JSON text, bytes), so that the page, the
// browser's console and Node see the command line's results.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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

// The game palette as a GIMP (0), JASC (1) or raw (2) palette file.
Answer palette(std::span<const std::uint8_t> palette, int format);

}  // namespace amble::web
