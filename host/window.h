// The window front-end: shows the emulated PC in a desktop window of its own
// (SDL2) and feeds it the keys typed there. The only place that includes SDL.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/key_decoder.h"
#include "host/raster.h"
#include "host/window_module.h"
#include "machine/pc.h"

namespace amble {

// SDL could not open a window (no display, no video driver).
struct WindowUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes a terminal sends for a key that the window reports as an SDL key
// code with modifiers ("" for a key that sends nothing the program reads),
// so that the window's keys go through the terminal's key decoder and give
// the program exactly the terminal's key texts. Printable characters come as
// text input instead, typed as the keyboard layout makes them.
std::string terminalBytesOfKey(int sdlKeycode, unsigned sdlModifiers);

class WindowFrontend : public Frontend {
 public:
  // Opens the window (640 x 400, or 640 x 480 with the VGA aspect, and never
  // smaller). Throws WindowUnavailable when there is no display: SDL's
  // offscreen and dummy drivers count as a display only when asked for by
  // SDL_VIDEODRIVER.
  explicit WindowFrontend(WindowOptions options);
  // Closes the window.
  ~WindowFrontend() override;
  WindowFrontend(const WindowFrontend&) = delete;
  WindowFrontend& operator=(const WindowFrontend&) = delete;

  // Waits in SDL_WaitEvent, never spinning. Throws KeysExhausted once the
  // window has been closed and the keys typed before are used up.
  std::string nextKey(const Pc& pc, bool wait) override;
  void present(const Pc& pc) override;
  void bell() override;

  // What the window shows now, every pixel of its drawing area, read back
  // from the renderer (for tests and screenshots).
  Raster readBack();
  // Handles the events that are waiting without blocking (resizes, keys).
  void pumpEvents();

 private:
  struct Sdl;
  void handle(const void* event);
  void draw();
  void render();
  // The title: the frame viewed (null: none) or the game folder.
  void updateTitle(const FrameCaption* viewed);

  std::unique_ptr<Sdl> sdl_;
  WindowOptions options_;
  KeyDecoder decoder_;
  Picture picture_;
  Raster raster_;
  Raster shown_;  // the raster last drawn
  bool redraw_ = true;
  bool closed_ = false;
  std::string title_;
};

}  // namespace amble
