// Runs a command under ptrace and makes one kind of system call go wrong at
// the moment a test needs, for the end-to-end tests of the real program:
//
//   syscall_fault [--no-tmpfile] [--fail-dir-fsync] [--signal-after-create TEXT]
//                 [--signal SIG] -- COMMAND ARGS...
//
//   --no-tmpfile               every open with O_TMPFILE fails with EOPNOTSUPP,
//                              as on a file system that has no unnamed files
//   --fail-dir-fsync           fsync and fdatasync of a folder fail with EIO
//   --signal-after-create TEXT the first open that creates a file whose path
//                              holds TEXT is followed, as it returns, by the
//                              signal (SIGTERM, or --signal's number)
//   --pause-after-create TEXT  the program is held for --pause-ms (1000) ms
//                              there instead
//
// Exits with the command's status (128 + the signal when a signal ended it);
// 77 when tracing is not possible here (no ptrace, another processor).
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCannotTrace = 77;

struct Plan {
  bool noTmpfile = false;
  bool failDirFsync = false;
  std::string createText;
  bool pause = false;
  int pauseMs = 1000;
  int signal = SIGTERM;
  bool signalSent = false;
};

#if defined(__x86_64__)

std::string readString(pid_t pid, unsigned long long address) {
  std::string out;
  char chunk[256];
  while (out.size() < 4096) {
    iovec local{chunk, sizeof chunk};
    iovec remote{reinterpret_cast<void*>(address + out.size()), sizeof chunk};
    const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got <= 0) break;
    const void* end = std::memchr(chunk, 0, static_cast<std::size_t>(got));
    if (end) {
      out.append(chunk, static_cast<std::size_t>(static_cast<const char*>(end) - chunk));
      return out;
    }
    out.append(chunk, static_cast<std::size_t>(got));
  }
  return out;
}

bool isFolderFd(pid_t pid, unsigned long long fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  struct stat st {};
  return ::stat(link.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One system call, seen at its entry and again at its exit.
struct Call {
  bool inside = false;
  bool refused = false;  // replaced by an error at entry
  long error = 0;
  bool creating = false;  // an open with O_CREAT of a path holding the text
};

int trace(pid_t child, Plan& plan) {
  Call call;
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, 0) < 0) return kCannotTrace;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    int deliver = 0;
    if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      user_regs_struct regs {};
      ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
      if (!call.inside) {
        call = Call{};
        call.inside = true;
        const long number = static_cast<long>(regs.orig_rax);
        unsigned long long pathArg = 0, flags = 0;
        bool isOpen = false;
        if (number == SYS_open) {
          isOpen = true;
          pathArg = regs.rdi;
          flags = regs.rsi;
        } else if (number == SYS_openat) {
          isOpen = true;
          pathArg = regs.rsi;
          flags = regs.rdx;
        }
        if (isOpen && plan.noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
          call.refused = true;
          call.error = EOPNOTSUPP;
        }
        if ((number == SYS_fsync || number == SYS_fdatasync) && plan.failDirFsync && isFolderFd(child, regs.rdi)) {
          call.refused = true;
          call.error = EIO;
        }
        if (isOpen && !plan.createText.empty() && !plan.signalSent && (flags & O_CREAT) != 0 &&
            (flags & O_TMPFILE) != O_TMPFILE) {
          call.creating = readString(child, pathArg).find(plan.createText) != std::string::npos;
        }
        if (call.refused) {
          regs.orig_rax = static_cast<unsigned long long>(-1);  // no call at all
          ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        }
      } else {
        call.inside = false;
        if (call.refused) {
          regs.rax = static_cast<unsigned long long>(-call.error);
          ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        }
        if (call.creating && static_cast<long long>(regs.rax) >= 0) {
          plan.signalSent = true;
          if (plan.pause) {
            ::usleep(static_cast<useconds_t>(plan.pauseMs) * 1000);
          } else {
            // Pending as the call returns: it acts before the program's next
            // instruction, unless the program holds it back.
            ::kill(child, plan.signal);
          }
        }
      }
    } else if (WIFSTOPPED(status)) {
      deliver = WSTOPSIG(status);
      if (deliver == SIGTRAP) deliver = 0;
    }
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
}

#endif

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--no-tmpfile") {
      plan.noTmpfile = true;
    } else if (arg == "--fail-dir-fsync") {
      plan.failDirFsync = true;
    } else if (arg == "--signal-after-create" && i + 1 < argc) {
      plan.createText = argv[++i];
    } else if (arg == "--pause-after-create" && i + 1 < argc) {
      plan.createText = argv[++i];
      plan.pause = true;
    } else if (arg == "--pause-ms" && i + 1 < argc) {
      plan.pauseMs = std::atoi(argv[++i]);
    } else if (arg == "--signal" && i + 1 < argc) {
      plan.signal = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "syscall_fault: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "syscall_fault: no command\n");
    return 2;
  }
#if !defined(__x86_64__)
  std::fprintf(stderr, "syscall_fault: traces x86-64 programs only\n");
  return kCannotTrace;
#else
  int ready[2];
  if (::pipe(ready) != 0) return kCannotTrace;
  const pid_t child = ::fork();
  if (child < 0) return kCannotTrace;
  if (child == 0) {
    ::close(ready[0]);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      const char no = 0;
      [[maybe_unused]] const ssize_t put = ::write(ready[1], &no, 1);
      ::_exit(kCannotTrace);
    }
    ::close(ready[1]);
    ::raise(SIGSTOP);
    ::execvp(argv[i], argv + i);
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte = 1;
  if (::read(ready[0], &byte, 1) == 1 && byte == 0) {
    ::waitpid(child, nullptr, 0);
    std::fprintf(stderr, "syscall_fault: ptrace is not allowed here\n");
    return kCannotTrace;
  }
  ::close(ready[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status)) return kCannotTrace;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
  ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  return trace(child, plan);
#endif
}
