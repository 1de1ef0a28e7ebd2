#include "host/interactive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "app/shell.h"
#include "host/terminal.h"
#include "host/termination.h"
#include "host/window_module.h"

namespace amble {

namespace {

constexpr int kCannotStart = 2;
constexpr int kFailed = 3;
constexpr int kOutOfMemory = 1;

// The opened front-end and how it is given back.
class Opened {
 public:
  Opened(Pc& pc, std::unique_ptr<TerminalFrontend> terminal) : pc_(pc), terminal_(std::move(terminal)) {
    pc_.frontend = terminal_.get();
  }
  Opened(Pc& pc, std::unique_ptr<Frontend> window) : pc_(pc), window_(std::move(window)) {
    pc_.frontend = window_.get();
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened() { close(false); }

  Screen screen() { return Screen{*pc_.frontend, terminal_.get()}; }

  // The terminal leaves its alternate screen and shows the console's text;
  // the window closes, and shows that text on standard output only when the
  // program ended by itself.
  void close(bool ended) {
    if (terminal_) {
      terminal_->finish(pc_);
      terminal_.reset();
    }
    if (window_) {
      window_.reset();
      if (ended) {
        const std::string lines = consoleLines(pc_);
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
      }
    }
    pc_.frontend = nullptr;
  }

 private:
  Pc& pc_;
  std::unique_ptr<TerminalFrontend> terminal_;
  std::unique_ptr<Frontend> window_;
};

std::optional<TerminalSettings> terminalSettings(const InteractiveRun& run, std::ostream& err) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    err << "amblecraft: " << run.needsTerminal << "\n";
    return std::nullopt;
  }
  const SettingsOrError settings = readTerminalSettings([](const char* name) { return std::getenv(name); });
  if (!settings.error.empty()) {
    err << "amblecraft: " << settings.error << "\n";
    return std::nullopt;
  }
  return settings.settings;
}

}  // namespace

int runInteractive(const InteractiveRun& run, Pc& pc, std::ostream& err, const std::function<int(Screen&)>& body) {
  std::unique_ptr<Opened> opened;
  if (run.window) {
    // Signals end the program as they do on the terminal (working files
    // removed, status 128 + the signal), not through the window's quit event.
    installTerminationHandlers(nullptr);
    WindowOptions options;
    options.vgaAspect = run.vgaAspect;
    options.folder = run.folder;
    std::string error;
    std::unique_ptr<Frontend> window = openWindow(options, error);
    if (!window) {
      err << "amblecraft: " << error << "\n";
      return kCannotStart;
    }
    opened = std::make_unique<Opened>(pc, std::move(window));
  } else {
    const std::optional<TerminalSettings> settings = terminalSettings(run, err);
    if (!settings) return kCannotStart;
    // What was written before goes out before the terminal changes screens.
    err.flush();
    std::cout.flush();
    opened = std::make_unique<Opened>(pc, std::make_unique<TerminalFrontend>(*settings));
  }

  int status = 0;
  bool ended = false;
  try {
    Screen screen = opened->screen();
    status = body(screen);
  } catch (const ProgramEnd& end) {
    status = end.status;
    ended = true;
  } catch (const KeysExhausted&) {
    status = run.keysGone;
  } catch (const std::bad_alloc&) {
    // Out of memory in a command: what it held (a file's hold, its working
    // files) went on the way here; the terminal or window is given back.
    opened->close(false);
    if (run.failuresPassOn) throw;
    err << "amblecraft: out of memory; stopped\n";
    return kOutOfMemory;
  } catch (const std::exception& error) {
    opened->close(false);
    if (run.failuresPassOn) throw;
    err << "amblecraft: " << error.what() << "\n";
    return kFailed;
  }
  opened->close(ended);
  return status;
}

}  // namespace amble
