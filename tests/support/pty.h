// Runs the real program on a pseudo-terminal of its own, for tests that play
// the terminal's part: answering its questions, typing, and reading every
// byte it writes, with the time each arrived.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace amble::testing {

class PtySession {
 public:
  // Starts `args` (args[0] the program) in `dir` with exactly `env`, on a
  // terminal of `columns` x `rows` cells and `pixelWidth` x `pixelHeight`
  // pixels in its kernel size.
  PtySession(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
             int columns = 80, int rows = 24, int pixelWidth = 0, int pixelHeight = 0);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void write(const std::string& bytes);
  // Reads what has arrived, waiting up to `timeout` for the first byte.
  void pump(std::chrono::milliseconds timeout);
  // Reads until the output from `from` on holds `text`; false on timeout.
  bool waitFor(const std::string& text, std::size_t from = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until nothing has come for `quiet`.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }
  // When the byte at `offset` of the output arrived.
  std::chrono::steady_clock::time_point arrival(std::size_t offset) const;
  std::chrono::steady_clock::time_point started() const { return started_; }
  int pid() const { return pid_; }
  // The exit status once the program ended (128 + signal when killed).
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The terminal's modes as the program left them, and as they were set up.
  termios modes() const;
  const termios& initialModes() const { return initial_; }

 private:
  int master_ = -1;
  int pid_ = -1;
  std::optional<int> status_;
  std::string output_;
  std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> arrivals_;
  std::chrono::steady_clock::time_point started_;
  termios initial_{};
};

}  // namespace amble::testing
