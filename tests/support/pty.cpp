/*
 * Starts a program on a pseudo-terminal and plays the terminal's side through the master
 * descriptor. pump() is the one place that reads: it appends to the output and notes when each
 * chunk came, and the waiting methods call it repeatedly until their condition or time limit is
 * met. Output therefore collects only while a test is inside one of these calls.
 */
#include "tests/support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace amble::testing {

PtySession::PtySession(const std::string& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, int columns, int rows, int pixelWidth,
                       int pixelHeight) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_xpixel = static_cast<unsigned short>(pixelWidth);
  size.ws_ypixel = static_cast<unsigned short>(pixelHeight);
  // A terminal as a shell leaves it: canonical input with echo.
  cfmakeraw(&initial_);
  initial_.c_iflag = ICRNL | IXON | IUTF8;
  initial_.c_oflag = OPOST | ONLCR;
  initial_.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  initial_.c_cflag = CS8 | CREAD;
  // The speeds follow the c_cflag assignment because Linux keeps them in bits of that field, which
  // the assignment would clear.
  cfsetispeed(&initial_, B38400);
  cfsetospeed(&initial_, B38400);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  started_ = std::chrono::steady_clock::now();
  pid_ = ::forkpty(&master_, nullptr, &initial_, &size);
  if (pid_ == 0) {
    // The child leaves by _exit(), so the exit handlers and buffered output copied from the test
    // process do not run twice. Status 126 means the directory change failed, 127 that the program
    // could not be started.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

PtySession::~PtySession() {
  // A failed fork leaves pid_ at -1, which kill() would take as every process it may signal. With
  // a status set the child is already reaped and its number may belong to another process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::write(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

void PtySession::pump(std::chrono::milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[65536];
  // After a hangup poll() returns at once, so the sleep below keeps callers from spinning until
  // their deadline.
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    arrivals_.emplace_back(output_.size(), std::chrono::steady_clock::now());
    output_.append(buffer, static_cast<std::size_t>(n));
  } else {
    // The program closed the terminal (EIO): nothing more will come.
    std::this_thread::sleep_for(timeout);
  }
}

bool PtySession::waitFor(const std::string& text, std::size_t from, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Searching the collected output again, not just the newest chunk, finds text split between
    // two reads.
    if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                  std::chrono::milliseconds(50)));
  }
}

void PtySession::settle(std::chrono::milliseconds quiet) {
  for (;;) {
    const std::size_t before = output_.size();
    pump(quiet);
    if (output_.size() == before) return;
  }
}

std::chrono::steady_clock::time_point PtySession::arrival(std::size_t offset) const {
  std::chrono::steady_clock::time_point at = started_;
  for (const auto& [start, time] : arrivals_) {
    // With chunks starting at 0 and 100, offset 99 gets the first time and 100 the second.
    if (start > offset) break;
    at = time;
  }
  return at;
}

std::optional<int> PtySession::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int wstatus = 0;
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) {
      // Kept because a child can be reaped only once; later calls return this value. A SIGKILL
      // gives 128 + 9 = 137.
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      // What it wrote last (leaving the alternate screen, the exit screen)
      // may still wait in the terminal: read it all.
      for (std::size_t before = output_.size() + 1; before != output_.size();) {
        before = output_.size();
        pump(std::chrono::milliseconds(0));
      }
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    pump(std::chrono::milliseconds(20));  // keeps the program from blocking on a full terminal
  }
  return status_;
}

termios PtySession::modes() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

}  // namespace amble::testing
