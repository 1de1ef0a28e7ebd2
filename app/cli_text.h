// Bytes that come from outside (frame names read from PIX files, paths) as
// UTF-8 text for the command line's output. Where the bytes are not valid
// UTF-8, each byte stands for its character of code page 437, the PC's
// character set the names were written in.
#pragma once

#include <string>
#include <string_view>

namespace amble {

// For a terminal or a log: valid UTF-8 kept, every other byte as its code
// page 437 character. Control characters (also those that valid UTF-8
// encodes) are shown as their code page 437 glyphs too, so a name read from a
// file can never reach a terminal as a control sequence.
std::string displayText(std::string_view bytes);

// A JSON string, quotes included: valid UTF-8 kept, every other byte as its
// code page 437 character; quote, backslash and control characters escaped.
std::string jsonString(std::string_view bytes);

}  // namespace amble
