// amblecraft: lists, shows, exports and imports the pedestrian sprites of the
// game's PIX files. With no arguments (or only the start-up switches -dir and
// -cd) the interactive program on the terminal; otherwise a verb of the
// command line.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/shell.h"
#include "host/frontend_choice.h"
#include "host/interactive.h"
#include "host/play.h"
#include "host/posix_files.h"
#include "host/termination.h"

namespace {

// On a terminal a verb may have a progress counter on the last line of
// standard error; a signal that ends the run takes it away too.
void eraseProgressLine() {
  static const char erase[] = "\r\x1b[K";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, erase, sizeof erase - 1);
}

class PosixCliHost : public amble::CliHost {
 public:
  explicit PosixCliHost(const amble::Preferences& preferences) : preferences_(preferences) {}
  amble::FileSystem& files() override { return files_; }
  std::ostream& out() override { return std::cout; }
  std::ostream& err() override { return std::cerr; }
  bool outIsTerminal() override { return ::isatty(STDOUT_FILENO) != 0; }
  bool errIsTerminal() override { return ::isatty(STDERR_FILENO) != 0; }
  bool isDirectory(std::string_view path) override {
    struct stat st {};
    const std::string real = amble::PosixFileSystem::resolve(path);
    return !real.empty() && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::optional<std::vector<std::string>> namesIn(std::string_view path) override {
    const std::string real = amble::PosixFileSystem::resolve(path);
    DIR* dir = real.empty() ? nullptr : ::opendir(real.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
  amble::Preferences preferences() override { return preferences_; }

 private:
  amble::PosixFileSystem files_;
  amble::Preferences preferences_;
};

// The program on the screen: the terminal, or the window.
int interactive(const std::string& tail, const amble::FrontendChoice& choice, const amble::Preferences& preferences) {
  amble::PosixFileSystem files;
  amble::Pc pc;
  amble::Program program(pc, files);
  program.commandTail = tail;
  program.preferences = preferences;
  amble::InteractiveRun run;
  run.window = choice.window;
  run.vgaAspect = choice.vgaAspect;
  run.folder = [&program] { return program.state.gameDir; };
  run.needsTerminal =
      "needs a terminal (standard input and output must be a tty); amblecraft --help lists the verbs that work "
      "without one";
  return amble::runInteractive(run, pc, std::cerr, [&program](amble::Screen&) -> int { amble::runProgram(program); });
}

}  // namespace

int main(int argc, char** argv) {
  // --window (or AMBLECRAFT_FRONTEND=window) shows the interactive program in
  // a desktop window; its options never reach the command tail.
  const amble::FrontendChoice choice =
      amble::chooseFrontend({argv + 1, argv + argc}, std::getenv("AMBLECRAFT_FRONTEND"));
  if (!choice.error.empty()) {
    std::fprintf(stderr, "amblecraft: %s\n", choice.error.c_str());
    return 2;
  }
  // AMBLECRAFT_KEEP_INDICES and AMBLECRAFT_EXPORT, for the screen and the
  // command line alike.
  const amble::PreferencesOrError preferences = amble::readPreferences([](const char* name) { return std::getenv(name); });
  if (!preferences.error.empty()) {
    std::fprintf(stderr, "amblecraft: %s\n", preferences.error.c_str());
    return 2;
  }
  const std::vector<std::string>& args = choice.arguments;
  if (amble::startsInteractive(args)) {
    std::string tail;
    for (std::size_t i = 0; i < args.size(); ++i) tail += (i > 0 ? " " : "") + args[i];
    return interactive(tail, choice, preferences.preferences);
  }
  std::ios::sync_with_stdio(false);
  // Ended by a signal, a verb leaves no working file behind.
  amble::installTerminationHandlers(::isatty(STDERR_FILENO) ? eraseProgressLine : nullptr);
  PosixCliHost host(preferences.preferences);
  amble::CommandLine commandLine;
  commandLine.addVerb(amble::playVerb(amble::playOnTerminal));
  // A verb is given the arguments as they were: --window there is no option
  // of its own, and after "--" it is a file's name.
  const int status = commandLine.run({argv + 1, argv + argc}, host);
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "amblecraft: standard output could not be written\n");
    return status == 0 ? 1 : status;
  }
  return status;
}
