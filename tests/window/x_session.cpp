/*
 * Runs a private Xvfb server and the program under test as child processes, and drives the
 * program's window from outside through xdotool, ImageMagick's import and one direct Xlib message.
 * The server's constructor puts its display into this process's DISPLAY, which those tools and
 * XOpenDisplay depend on, so the server has to be running first and outlive the program. window()
 * finds the X id and caches it for screenshots and for closing; keys go to whatever holds the
 * focus, so window() must succeed before any typing. waitForExit() stores the exit status once the
 * child is reaped, and from then on the pid must not be signalled.
 */
#include "tests/window/x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

extern char** environ;

namespace amble::testing {

namespace {

using namespace std::chrono_literals;

// The pointers aim into the strings themselves, so `strings` must stay alive and unchanged until
// the spawn call returns. The final null ends the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// ===========================================================================

XServer::XServer() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps only the write end, which it inherits under the same descriptor number that is
  // passed to -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"};
  auto args = pointers(argv);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "Xvfb", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return;
  }
  // Stored before the read below, so that the destructor still stops the child when no display
  // number arrives.
  pid_ = child;
  // Xvfb writes its display number once it takes connections.
  std::string number;
  // This process has already closed its own write end, so if Xvfb dies early the read sees end of
  // file instead of blocking, and `number` stays empty.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) return;
  // For example, "99" followed by a newline gives ":99".
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// ===========================================================================

WindowedProgram::WindowedProgram(const XServer& server, const std::string& dir, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env)
    : dir_(dir) {
  std::vector<std::string> argv = {AMBLE_BINARY, "--window"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // rfind(prefix, 0) can match only at position 0, so each test means "starts with".
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0) {
      continue;
    }
    environment.push_back(entry);
  }
  environment.push_back("DISPLAY=" + server.display());
  // Under the sanitizer build: D-Bus, which SDL opens, is never shut down.
  environment.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + AMBLE_SOURCE_DIR +
                        "/tests/window/lsan-suppressions.txt");
  // Appended, not merged: an `env` entry for a variable already in the list becomes a second entry
  // and does not replace the first.
  environment.insert(environment.end(), env.begin(), env.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // These files are opened before the shell changes directory, so a relative `dir` is resolved
  // against this process's directory, as it is when output() and errors() read them back.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir + "/stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir + "/stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Taken only once `environment` is complete, since a later push_back could move the strings and
  // leave these pointers dangling.
  auto envp = pointers(environment);
  pid_t child = -1;
  // The program starts in `dir`: posix_spawn has no chdir, so through sh.
  std::vector<std::string> shell = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir};
  // sh takes the first word after the script as $0, here `dir`, and the rest as "$@". exec
  // replaces the shell and keeps its pid, so pid_ is the program's own, which the search by pid
  // and the kill rely on. If cd fails the program never starts and the shell exits with an error.
  shell.insert(shell.end(), argv.begin(), argv.end());
  auto shellArgs = pointers(shell);
  if (posix_spawn(&child, "/bin/sh", &actions, nullptr, shellArgs.data(), envp.data()) == 0) pid_ = child;
  posix_spawn_file_actions_destroy(&actions);
}

WindowedProgram::~WindowedProgram() {
  // Once waitForExit() has reaped the child, the system may give its pid to another process.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string WindowedProgram::window(std::chrono::milliseconds timeout) {
  if (!window_.empty()) return window_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && !status_) {
    std::string found = runCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
    // Only a complete line counts as an id; when several windows match, the first is taken.
    if (const auto end = found.find('\n'); end != std::string::npos) {
      window_ = found.substr(0, end);
      runCommand({"xdotool", "windowfocus", "--sync", window_});
      return window_;
    }
    std::this_thread::sleep_for(50ms);
    // A zero timeout polls once without sleeping and sets status_ if the program has died, which
    // ends the loop early.
    waitForExit(0ms);
  }
  return "";
}

void WindowedProgram::press(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  runCommand(argv);
}

// `times` must not be negative: the cast would turn it into a huge count.
void WindowedProgram::press(const std::string& key, int times) {
  press(std::vector<std::string>(static_cast<std::size_t>(times), key));
}

void WindowedProgram::type(const std::string& text) { runCommand({"xdotool", "type", "--delay", "30", text}); }

Image WindowedProgram::screenshot() {
  if (window().empty()) return {};
  const std::string geometry = runCommand({"xdotool", "getwindowgeometry", "--shell", window_});
  int width = 0, height = 0;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  const std::string rgb = runCommand({"import", "-window", window_, "-depth", "8", "rgb:-"});
  // The byte count must match the geometry exactly, so a failed import or a resize between the two
  // commands gives an empty image. A 640 x 400 window needs 768000 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width * height * 3)) return {};
  Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Packs to 0xRRGGBB: bytes 12, 34, 56 (hex) give 0x123456. Without the unsigned char casts,
    // bytes from 0x80 up could be sign-extended into the other channels.
    image.pixels[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i])) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i + 1])) << 8 |
                      static_cast<unsigned char>(rgb[3 * i + 2]);
  }
  return image;
}

std::string WindowedProgram::settlesOn(const Image& want, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last = "no screenshot";
  // The deadline is checked only between rounds, and a screenshot with no window found can wait
  // out window()'s own default timeout, so the call may overrun `timeout`.
  while (std::chrono::steady_clock::now() < deadline) {
    const Image got = screenshot();
    last = got.pixels.empty() ? "no screenshot" : imageDifferences(want, got.width, got.height, got.pixels);
    if (last.empty()) return "";
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

bool WindowedProgram::close() {
  if (window().empty()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window target = static_cast<Window>(std::strtoul(window_.c_str(), nullptr, 10));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // so no window manager is needed. A nonzero result means the request was formed, not that the
  // program reacted; waitForExit() tells that.
  const Status sent = XSendEvent(display, target, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent != 0;
}

std::optional<int> WindowedProgram::waitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by a signal is reported the way a shell does it: SIGKILL, 9, becomes 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

std::string WindowedProgram::output() const { return slurp(dir_ + "/stdout.txt"); }
std::string WindowedProgram::errors() const { return slurp(dir_ + "/stderr.txt"); }

}  // namespace amble::testing
