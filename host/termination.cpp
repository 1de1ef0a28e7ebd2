#include "host/termination.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace amble {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A fixed table, so that the handler reads it without allocating or locking:
// a slot's path is written before its flag is raised, and its flag lowered
// before the slot is reused.
constexpr int kSlots = 16;
char workingPaths[kSlots][PATH_MAX];
volatile sig_atomic_t slotUsed[kSlots] = {};

void (*volatile restoreHook)() = nullptr;

sigset_t terminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  return set;
}

void onTerminate(int sig) {
  removeWorkingFiles();
  if (void (*restore)() = restoreHook) restore();
  ::_exit(128 + sig);
}

}  // namespace

void installTerminationHandlers(void (*restore)()) {
  restoreHook = restore;
  struct sigaction action {};
  action.sa_handler = onTerminate;
  // A second signal while the first is handled waits; the first ends us.
  action.sa_mask = terminatingSet();
  action.sa_flags = 0;
  for (int sig : kTerminating) ::sigaction(sig, &action, nullptr);
  // A file-size limit (ulimit -f) makes a write that passes it fail with
  // EFBIG, an ordinary write failure with its message, instead of ending
  // the program there with its terminal raw and its working file left.
  ::signal(SIGXFSZ, SIG_IGN);
}

int rememberWorkingFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i]) continue;
    std::memcpy(workingPaths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slotUsed[i] = 1;
    return i;
  }
  return -1;
}

void forgetWorkingFile(int slot) {
  if (slot >= 0 && slot < kSlots) slotUsed[slot] = 0;
}

void removeWorkingFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i]) ::unlink(workingPaths[i]);
  }
}

TerminationDeferred::TerminationDeferred() {
  const sigset_t set = terminatingSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

TerminationDeferred::~TerminationDeferred() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace amble
