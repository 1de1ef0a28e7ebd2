// Runs the real program in a detached tmux session of 80 x 25 on a private
// server, types into it and reads its screen back, for end-to-end tests.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace amble::testing {

class TmuxSession {
 public:
  // Starts `program` (default: the amblecraft binary) with `args` in `dir`,
  // with TERM=xterm-256color, COLORTERM unset and the extra `env` entries
  // ("NAME=value"). The pane stays after the program ends, keeping its
  // screen and exit status.
  TmuxSession(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, const std::string& program = "",
              int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types `text` literally.
  void type(const std::string& text);
  // Presses named keys: Enter, Escape, Up, Down, Left, Right, Home, End,
  // C-e, C-i, Tab, BSpace, ...
  void press(const std::string& keyName);

  // The screen as plain text, one line per row; with `history`, also the
  // lines scrolled off the top (tmux's "Pane is dead" line pushes one there).
  std::string screen(bool history = false);
  // The screen with its colours as escape sequences (-e -N).
  std::string screenWithColours();
  // Polls the screen every 20 ms until `condition` holds; false on timeout.
  bool waitUntil(const std::function<bool(const std::string&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The exit status once the program has ended, else nothing.
  std::optional<int> exitStatus();
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The process id of the program in the pane.
  int pid();
  void resize(int columns, int rows);
  void kill();

  // Runs a tmux command on this session's server; returns its output.
  std::string tmux(const std::vector<std::string>& args, int* status = nullptr);

 private:
  std::string socket_;
  std::string config_;
  bool alive_ = false;
};

// Runs argv (no shell) and returns its standard output.
std::string runCommand(const std::vector<std::string>& argv, int* status = nullptr);

}  // namespace amble::testing
