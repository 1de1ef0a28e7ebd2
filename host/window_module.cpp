// The entry point of the window's module.
#include "host/window.h"

extern "C" __attribute__((visibility("default"))) amble::Frontend* amble_open_window(
    const amble::WindowOptions& options, std::string& error) {
  try {
    return new amble::WindowFrontend(options);
  } catch (const amble::WindowUnavailable& why) {
    error = why.what();
    return nullptr;
  }
}

// The program calls it through this type.
[[maybe_unused]] static constexpr amble::OpenWindowFunction kEntryPoint = &amble_open_window;
