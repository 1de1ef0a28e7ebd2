// The desktop window lives in a module of its own (amblecraft-window.so), the
// only code that links SDL2. The program loads it when the window is asked
// for, so every other run starts without SDL2 and the libraries it brings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "machine/pc.h"

namespace amble {

struct WindowOptions {
  bool vgaAspect = false;  // stretch to 4:3 as a VGA monitor does
  // The game folder for the title, asked on every present ("" while unknown).
  std::function<std::string()> folder;
};

// The module's one entry point, looked up by the name kOpenWindowSymbol:
// opens the window, or returns null with the reason in `error` (no display,
// no video driver). Deleting the front-end closes the window.
using OpenWindowFunction = Frontend* (*)(const WindowOptions& options, std::string& error);
inline constexpr const char* kOpenWindowSymbol = "amble_open_window";
inline constexpr const char* kWindowModuleName = "amblecraft-window.so";

// Loads the module, from beside the program (a build folder) or from the
// installation's library folder found relative to the program, and opens
// the window. On failure returns null with the words for standard error in
// `error`: the build has no window, the module is not there, it cannot be
// loaded (SDL2 missing), or the window cannot be opened.
std::unique_ptr<Frontend> openWindow(const WindowOptions& options, std::string& error);

}  // namespace amble
