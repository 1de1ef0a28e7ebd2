#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/kitty.h"
#include "host/termination.h"
#include "machine/cp437.h"

namespace amble {

// ===========================================================================
// Terminal state shared with the signal handlers. Everything a handler
// touches is set up before the handlers are installed, and the handlers use
// only async-signal-safe calls (write, tcsetattr, sigaction, raise).

namespace {

termios savedModes;  // the terminal as we found it
termios rawModes;    // the terminal while the program runs
volatile sig_atomic_t terminalActive = 0;
int signalPipe[2] = {-1, -1};
// Removes the kitty image on the way out; empty for other terminals.
char leaveImage[64] = "";
std::size_t leaveImageLength = 0;
// Sixel images sharing their colour registers while the program runs (the
// terminal's mode 1070 reset), the mode set again on the way out; empty
// where the terminal's mode is left as it is.
const char* sharedRegistersOn = "";
const char* sharedRegistersOff = "";

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l";         // alternate screen, no cursor
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";  // default colours, cursor, normal screen

void writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more can be shown
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void writeAll(const std::string& text) { writeAll(text.data(), text.size()); }

// Async-signal-safe.
void enterTerminal() {
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes);
  writeAll(kEnter, sizeof kEnter - 1);
  writeAll(sharedRegistersOn, std::strlen(sharedRegistersOn));
  terminalActive = 1;
}

// Async-signal-safe; does nothing when the terminal is already restored.
void restoreTerminal() {
  if (!terminalActive) return;
  terminalActive = 0;
  if (leaveImageLength > 0) writeAll(leaveImage, leaveImageLength);
  writeAll(sharedRegistersOff, std::strlen(sharedRegistersOff));
  writeAll(kLeave, sizeof kLeave - 1);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

void notify(char what) {
  const int saved = errno;
  if (signalPipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &what, 1);
  }
  errno = saved;
}

void setHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

// Faults and aborts: restore, put back whatever handled the signal before us
// (the default, or a sanitizer's) and let it act. A fault from the kernel
// happens again when the handler returns; a sent signal is sent again.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousCrashAction[sizeof kCrashSignals / sizeof kCrashSignals[0]];

void onCrash(int sig, siginfo_t* info, void*) {
  restoreTerminal();
  for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == sig) ::sigaction(sig, &previousCrashAction[i], nullptr);
  }
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

// Ctrl-Z: give the terminal back, stop, and take it again on the way back.
void onStop(int) {
  const int saved = errno;
  const bool wasActive = terminalActive != 0;
  restoreTerminal();
  setHandler(SIGTSTP, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  setHandler(SIGTSTP, onStop, SA_RESTART);
  if (wasActive) {
    enterTerminal();
    notify('c');
  }
  errno = saved;
}

// Continued after a stop we did not see (kill -STOP): the shell may have
// changed the modes and drawn over the screen.
void onContinue(int) {
  const int saved = errno;
  if (terminalActive) {
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes);
    writeAll(kEnter, sizeof kEnter - 1);
    writeAll(sharedRegistersOn, std::strlen(sharedRegistersOn));
    notify('c');
  }
  errno = saved;
}

void onResize(int) { notify('w'); }

void restoreAtExit() { restoreTerminal(); }

std::int64_t nowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// ===========================================================================
// Setting up and tearing down

TerminalFrontend::TerminalFrontend(const TerminalSettings& settings) {
  ::tcgetattr(STDIN_FILENO, &savedModes);
  rawModes = savedModes;
  // Input: no SIGINT from a break; CR stays CR (Enter arrives as 13); no
  // parity check; all 8 bits kept (UTF-8 input); Ctrl-S and Ctrl-Q are keys,
  // not flow control.
  rawModes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  // Output: no processing; every move is an explicit cursor position.
  rawModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // 8-bit characters.
  rawModes.c_cflag |= CS8;
  // No echo; bytes arrive at once, not line by line; no Ctrl-V literal
  // mode. ISIG stays: Ctrl-C ends the program and Ctrl-Z suspends it, both
  // through the handlers below, which restore the terminal first.
  rawModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // A read returns as soon as one byte is there (poll says when).
  rawModes.c_cc[VMIN] = 1;
  rawModes.c_cc[VTIME] = 0;

  if (::pipe(signalPipe) == 0) {
    for (int fd : signalPipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  std::atexit(restoreAtExit);
  // Ctrl-C, kill, hang-up: working files removed, the terminal restored,
  // status 128 + the signal.
  installTerminationHandlers(restoreTerminal);
  for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigaction(kCrashSignals[i], &action, &previousCrashAction[i]);
  }
  setHandler(SIGTSTP, onStop, SA_RESTART);
  setHandler(SIGCONT, onContinue, SA_RESTART);
  setHandler(SIGWINCH, onResize, SA_RESTART);

  enterTerminal();

  // Ask only what the settings leave open.
  TerminalReport report;
  const bool pixelsWanted = !settings.graphics || *settings.graphics != Graphics::blocks;
  if (pixelsWanted || !settings.colours) report = askTerminal();
  renderSettings_.graphics = settings.graphics ? *settings.graphics
                             : report.kitty   ? Graphics::kitty
                             : report.sixel   ? Graphics::sixel
                                              : Graphics::blocks;
  renderSettings_.colours = settings.colours ? *settings.colours
                            : report.truecolor ? Colours::truecolor
                                               : Colours::xterm256;
  renderSettings_.aspect = settings.aspect;
  renderSettings_.utf8 = settings.utf8;
  if (renderSettings_.graphics == Graphics::sixel) {
    const SixelTerminal sixel = sixelTerminal(report);
    renderSettings_.sharedRegisters = sixel.sharedRegisters;
    renderSettings_.keepsBeneath = sixel.keepsBeneath;
    if (sixel.setShared) {
      // Set before the handlers could write it: they read the pointers only.
      static constexpr char kOn[] = "\x1b[?1070l";
      static constexpr char kOff[] = "\x1b[?1070h";
      sharedRegistersOff = kOff;
      sharedRegistersOn = kOn;
      writeAll(kOn, sizeof kOn - 1);
    }
  }
  renderer_ = Renderer(renderSettings_);
  if (renderSettings_.graphics == Graphics::kitty) {
    std::string remove;
    kittyDelete(kKittyImageId, remove);
    if (remove.size() < sizeof leaveImage) {
      std::memcpy(leaveImage, remove.data(), remove.size());
      leaveImageLength = remove.size();
    }
  }
  querySize();
  if (report.cellWidth > 0 && report.cellHeight > 0) {
    cellWidth_ = report.cellWidth;
    cellHeight_ = report.cellHeight;
  } else if (report.windowWidth > 0 && report.windowHeight > 0) {
    cellWidth_ = report.windowWidth / columns_;
    cellHeight_ = report.windowHeight / rows_;
  }
  querySize();
}

TerminalReport TerminalFrontend::askTerminal() {
  writeAll(terminalQueries());
  ReplyReader reader;
  const std::int64_t deadline = nowMs() + kAnswerWaitMs;
  while (!reader.done()) {
    const std::int64_t left = deadline - nowMs();
    if (left <= 0) break;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) break;
    char bytes[512];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of input shows again at the first key read
    reader.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
  }
  reader.finish();
  const std::string typed = reader.takeTyped();
  if (!typed.empty()) decoder_.feed(typed, nowMs());
  return reader.report();
}

TerminalFrontend::~TerminalFrontend() { restoreTerminal(); }

void TerminalFrontend::querySize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  // The pixel size: from the cell size the terminal told, else the one the
  // kernel knows, else unknown (the renderer assumes 8 x 16 cells).
  int pixelWidth = 0, pixelHeight = 0;
  if (cellWidth_ > 0 && cellHeight_ > 0) {
    // Any size the terminal tells: beyond a few thousand pixels, the picture
    // is no larger.
    constexpr std::int64_t kLargest = 1 << 20;
    pixelWidth = static_cast<int>(std::min<std::int64_t>(std::int64_t{cellWidth_} * columns_, kLargest));
    pixelHeight = static_cast<int>(std::min<std::int64_t>(std::int64_t{cellHeight_} * rows_, kLargest));
  } else if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    pixelWidth = size.ws_xpixel;
    pixelHeight = size.ws_ypixel;
  }
  renderer_.setSize(columns_, rows_, pixelWidth, pixelHeight);
  noticeShown_ = false;
}

void TerminalFrontend::finish(const Pc& pc) {
  if (!terminalActive) return;
  restoreTerminal();
  writeAll(consoleLines(pc, renderSettings_.utf8));
}

std::string consoleLines(const Pc& pc, bool utf8) {
  int last = 0;
  std::string rows[kRows];
  for (int row = 1; row <= kRows; ++row) {
    int end = kColumns;
    while (end > 0 && (pc.cell(row, end).ch == ' ' || pc.cell(row, end).ch == 0)) --end;
    for (int column = 1; column <= end; ++column) {
      const std::uint8_t ch = pc.cell(row, column).ch;
      if (utf8) {
        rows[row - 1] += cp437Glyph(ch);
      } else {
        const AsciiGlyph g = cp437Ascii(ch);
        rows[row - 1] += g.lineDrawing ? (g.ch == 'q' ? '-' : g.ch == 'x' ? '|' : g.ch == 'a' ? '#' : '+') : g.ch;
      }
    }
    if (end > 0) last = row;
  }
  std::string out;
  for (int row = 1; row <= last; ++row) out += rows[row - 1] + "\n";
  return out;
}

// ===========================================================================
// Keys

void TerminalFrontend::handleSignals(const Pc&) {
  char events[64];
  ssize_t n;
  while (signalPipe[0] >= 0 && (n = ::read(signalPipe[0], events, sizeof events)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (events[i] == 'w') querySize();
      if (events[i] == 'c') {
        renderer_.invalidate();
        noticeShown_ = false;
      }
    }
  }
}

void TerminalFrontend::readInput(const Pc& pc, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
  const int ready = ::poll(fds, signalPipe[0] >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw KeysExhausted{};
  }
  if (fds[1].revents & POLLIN) handleSignals(pc);
  if (fds[0].revents & POLLIN) {
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), nowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw KeysExhausted{};  // end of input, or the terminal hung up
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    throw KeysExhausted{};
  }
}

std::string TerminalFrontend::nextKey(const Pc& pc, bool wait) {
  for (;;) {
    decoder_.tick(nowMs());
    if (decoder_.hasKey()) {
      std::string k = decoder_.takeKey();
      // Keys typed blind, while the screen is too small to show anything,
      // are not acted on.
      if (tooSmall()) continue;
      return k;
    }
    if (!wait) {
      readInput(pc, 0);
      decoder_.tick(nowMs());
      std::string k = decoder_.takeKey();
      return tooSmall() ? std::string() : k;
    }
    present(pc);
    readInput(pc, decoder_.waitMs(nowMs()));
  }
}

std::string TerminalFrontend::keyWithin(const Pc& pc, int timeoutMs) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  present(pc);
  for (;;) {
    decoder_.tick(nowMs());
    if (decoder_.hasKey()) {
      std::string k = decoder_.takeKey();
      if (tooSmall()) continue;
      return k;
    }
    const std::int64_t now = nowMs();
    if (now >= deadline) return "";
    const int escape = decoder_.waitMs(now);
    const int left = static_cast<int>(deadline - now);
    readInput(pc, escape < 0 ? left : std::min(escape, left));
  }
}

// ===========================================================================
// Output

void TerminalFrontend::present(const Pc& pc) {
  handleSignals(pc);
  if (!terminalActive) return;
  if (tooSmall()) {
    if (!noticeShown_) {
      writeAll("\x1b[0m\x1b[2J\x1b[HAmblecraft needs an 80 x 24 terminal; this one is " + std::to_string(columns_) +
               " x " + std::to_string(rows_) + ".");
      noticeShown_ = true;
      renderer_.invalidate();
    }
    return;
  }
  writeAll(renderer_.update(pc, pc.lineInput));
}

void TerminalFrontend::bell() { writeAll("\a", 1); }

}  // namespace amble
