// The real program in its window on a private X server (Xvfb), typed into
// with xdotool (the X server's test extension, as a keyboard would) and
// read back with ImageMagick's screenshot of the window.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/window_pictures.h"

namespace amble::testing {

// An Xvfb server of its own, on a display number it picks itself; it
// becomes this process's DISPLAY, so xdotool and ImageMagick reach it.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// amblecraft --window started in `dir` on `server`, with standard output and
// error going to files in `dir`.
class WindowedProgram {
 public:
  WindowedProgram(const XServer& server, const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});
  ~WindowedProgram();
  WindowedProgram(const WindowedProgram&) = delete;
  WindowedProgram& operator=(const WindowedProgram&) = delete;

  int pid() const { return pid_; }
  // The window's X id once it is shown ("" on timeout); given the focus.
  std::string window(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // xdotool key names: Down, End, Return, ctrl+e, space, ...
  void press(const std::vector<std::string>& keys);
  void press(const std::string& key, int times = 1);
  // Types `text` through the keyboard, character by character.
  void type(const std::string& text);
  // The window's pixels now (empty on failure).
  Image screenshot();
  // Polls screenshots until one equals `want`; "" then, else the last
  // differences.
  std::string settlesOn(const Image& want, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Asks the window to close, as its close button does (WM_DELETE_WINDOW).
  bool close();
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
  std::string output() const;  // standard output so far
  std::string errors() const;  // standard error so far

 private:
  std::string dir_;
  int pid_ = -1;
  std::optional<int> status_;
  std::string window_;
};

}  // namespace amble::testing
