// The command line's own verbs: list, frames, export, import, restore,
// palette and help.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/cli.h"
#include "machine/colour.h"

namespace amble {

std::vector<VerbRule> standardVerbs();

// For verbs a front-end adds (CommandLine::addVerb): what the standard verbs
// find from their arguments, with the same rules and messages. Both throw
// CliStop.

// The PIX file a PED argument names: a catalogue number (1-31), a catalogue
// file name with or without .PIX in any case, or the path of any PIX file
// (holding a '/' or ending in .pix). A catalogue entry needs the game
// (--game or PED_INFO.CFG); a path does not.
struct PedFile {
  int entry = 0;      // the catalogue entry, or 0 for a file given by its path
  std::string path;   // as the file services take it
  std::string label;  // for messages
};
PedFile findPedFile(Invocation& call, const std::string& arg);

// The game palette, 8 bits a component, in index order.
std::array<Rgb8, 256> findGamePalette(Invocation& call);

}  // namespace amble
