/*
 * Finds the window's module on disk by the path of the running executable, loads it and calls its
 * entry point. The steps run in order, and the first to fail returns null with a full sentence in
 * `error`. Where AMBLE_WINDOW_MODULE_DIR is not defined, openWindow is a stub that refuses at
 * once.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/window_module.h"

namespace amble {

namespace {

// The folder holding the running program, "" when /proc cannot say.
std::string programFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without reporting it, so a result that fills the whole buffer counts
  // as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // The slash is kept so that names can be appended directly: "/opt/a/prog" gives "/opt/a/".
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

#ifdef AMBLE_WINDOW_MODULE_DIR
std::unique_ptr<Frontend> openWindow(const WindowOptions& options, std::string& error) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    error = "cannot open a window: the program's own folder is unknown (/proc/self/exe), so its module " +
            std::string(kWindowModuleName) + " cannot be found";
    return nullptr;
  }
  // Beside the program in a build folder; in the library folder once installed.
  const std::string beside = folder + kWindowModuleName;
  const std::string installed = folder + AMBLE_WINDOW_MODULE_DIR + "/" + kWindowModuleName;
  const std::string module = isFile(beside) ? beside : installed;
  if (!isFile(module)) {
    error = "cannot open a window: its module " + std::string(kWindowModuleName) + " is not installed (looked for " +
            beside + " and " + installed + ")";
    return nullptr;
  }
  // Loaded once and kept: the window's code and SDL2 stay until the end.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror forgets its message once read, so it is called once and the result kept.
    const char* why = ::dlerror();
    error = "cannot open a window: its module could not be loaded (it needs SDL2, libsdl2-2.0-0): " +
            std::string(why != nullptr ? why : module);
    return nullptr;
  }
  // dlsym matches the name alone: a change to the entry point's parameters must be made in
  // OpenWindowFunction too, and program and module rebuilt together.
  const auto open = reinterpret_cast<OpenWindowFunction>(::dlsym(handle, kOpenWindowSymbol));
  if (open == nullptr) {
    error = "cannot open a window: " + module + " is not this program's window module";
    return nullptr;
  }
  std::string why;
  // The entry point hands over a raw pointer; the unique_ptr owns it from here and deletes it
  // through Frontend's virtual destructor, whose code lies in the module.
  std::unique_ptr<Frontend> window(open(options, why));
  if (!window) error = "cannot open a window: " + why;
  return window;
}
#else
std::unique_ptr<Frontend> openWindow(const WindowOptions&, std::string& error) {
  error = "this build has no window support (SDL2 was not found when it was built)";
  return nullptr;
}
#endif

}  // namespace amble
