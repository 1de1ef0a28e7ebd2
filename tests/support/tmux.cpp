/*
 * Drives a program inside a tmux server by running the tmux client once per request. The
 * constructor writes the server's options, quotes the program into one shell command and starts
 * the session; typing, screen reads and status queries then go through tmux() to runCommand(),
 * which spawns the client and collects its output. Nothing is pushed back from the pane, so the
 * waiting methods poll. The socket name ties all these calls to one server, which kill() ends.
 */
#include "tests/support/tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

extern char** environ;

namespace amble::testing {

namespace {

// Closes the quotes around each single quote, since nothing can be escaped inside them: it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string runCommand(const std::vector<std::string>& argv, int* status) {
  // Close-on-exec, so that a command spawned meanwhile by another thread (a
  // tmux server that stays) does not hold this pipe open.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 doesn't inherit close-on-exec, so the child keeps it as standard output
  // while both original ends go.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  // The wait comes only after the read loop has met end of file; waiting first could hang on a
  // child blocked by a full pipe. A failed spawn or a death by signal is reported as -1.
  int wstatus = -1;
  if (spawned == 0) ::waitpid(child, &wstatus, 0);
  if (status) *status = spawned == 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}

TmuxSession::TmuxSession(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& program, int columns,
                         int rows) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the sessions within one of
  // them.
  socket_ = "amble-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The options must hold before the program starts, or a quick exit could
  // take the pane (and its status) with it.
  config_ = "/tmp/" + socket_ + ".conf";
  {
    std::ofstream conf(config_);
    conf << "set-option -g remain-on-exit on\n"
         << "set-option -g status off\n"
         << "set-option -g history-limit 100\n";
  }
  // With exec, and env replacing itself in turn, the program takes over the shell's process, so
  // pid() gives the program and not a shell around it.
  std::string command = "exec env -u COLORTERM TERM=xterm-256color";
  for (const auto& e : env) command += " " + shellQuote(e);
  command += " " + shellQuote(program.empty() ? std::string(AMBLE_BINARY) : program);
  for (const auto& a : args) command += " " + shellQuote(a);
  int status = 0;
  tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", dir,
        command},
       &status);
  alive_ = status == 0;
}

TmuxSession::~TmuxSession() {
  kill();
  ::unlink(config_.c_str());
}

std::string TmuxSession::tmux(const std::vector<std::string>& args, int* status) {
  // The private socket keeps kill-server away from other tmux servers of the user. The -f file
  // matters only to the call that starts the server.
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv, status);
}

// With -l a text such as "Enter" is typed as five letters; press() leaves it out so that tmux
// looks up the key name.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

void TmuxSession::press(const std::string& keyName) { tmux({"send-keys", "-t", "main", keyName}); }

std::string TmuxSession::screen(bool history) {
  if (history) return tmux({"capture-pane", "-p", "-S", "-", "-t", "main"});
  return tmux({"capture-pane", "-p", "-t", "main"});
}

std::string TmuxSession::screenWithColours() { return tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}); }

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& condition,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition(screen())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

std::optional<int> TmuxSession::exitStatus() {
  const std::string out =
      tmux({"display-message", "-p", "-t", "main", "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"});
  if (out.rfind("1:", 0) != 0) return std::nullopt;
  // An exit with 0 reads "1:0:", giving status "0". Death by SIGTERM reads "1::15", giving an
  // empty status and 128 + 15 = 143. The signal part still ends in tmux's newline, hence the test
  // for more than one character.
  const std::string status = out.substr(2, out.find(':', 2) - 2);
  const std::string signal = out.substr(out.find(':', 2) + 1);
  if (!status.empty()) return std::stoi(status);
  if (signal.size() > 1) return 128 + std::stoi(signal);  // ended by a signal, as a shell shows it
  // The pane's terminal closed but the server has not collected the status:
  // tmux can miss the SIGCHLD of a pane (a known race), so nudge our own
  // server to look again.
  const std::string server = tmux({"display-message", "-p", "#{pid}"});
  try {
    ::kill(std::stoi(server), SIGCHLD);
  } catch (...) {
  }
  // The nudge's effect shows only in a later query, which waitForExit() makes on its next round.
  return std::nullopt;
}

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto status = exitStatus()) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int TmuxSession::pid() {
  const std::string out = tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"});
  try {
    return std::stoi(out);
  } catch (...) {
    return -1;
  }
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::kill() {
  if (!alive_) return;
  tmux({"kill-server"});
  alive_ = false;
}

}  // namespace amble::testing
