// The one walk over a PIX file that the scan, the viewer and the import share,
// so that they find the same frames at the same bytes.
//
// As the walk reads it (1-based positions): bytes 33 and 35 hold half the
// first frame's width and height, 36-47 its 12-byte name field. Each frame's
// pixels follow the first byte of value 1 after its name field, width x height
// bytes row by row; the first byte of value 3 after them marks the next
// frame's header, whose 15 bytes give the width at +7 and the height at +11,
// followed by that frame's name field. Nothing else is interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dos/files.h"

namespace amble {

class PixWalk {
 public:
  explicit PixWalk(DosFile& in) : in_(in) {}

  struct FirstHeader {
    std::array<std::uint8_t, 35> bytes{};  // positions 1-35
    std::size_t real = 0;                  // how many came from the file
    int width = 0;                         // 2 x byte 33
    int height = 0;                        // 2 x byte 35
  };
  FirstHeader readFirstHeader();

  struct NameField {
    std::array<std::uint8_t, 12> bytes{};
    std::size_t real = 0;
    std::string name;  // the field with every 0 byte dropped
  };
  NameField readName();

  // Reads byte by byte until a byte of value `marker` has been read or a read
  // ran past the end. Every byte that came from the file is also written to
  // `copy` when one is given. True when the marker was found.
  bool findMarker(std::uint8_t marker, DosFile* copy = nullptr);

  struct Header {
    std::array<std::uint8_t, 15> bytes{};  // p+1 to p+15
    std::size_t real = 0;
    bool pastEnd = false;  // the 15th byte was not in the file
    int width = 0;         // p+7
    int height = 0;        // p+11
  };
  Header readHeader();

  // Moves the position over `count` bytes without reading them.
  void skip(std::uint64_t count);

  DosFile& file() { return in_; }

  // A name field's bytes as a frame name: 0 bytes dropped, the rest kept in
  // order, also behind a 0 byte.
  static std::string nameOf(const std::uint8_t* field, std::size_t count);

 private:
  DosFile& in_;
};

}  // namespace amble
