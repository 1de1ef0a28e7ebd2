// Which front-end shows the program: the terminal (the default) or the
// desktop window, chosen by --window or AMBLECRAFT_FRONTEND=window. The
// choice's own options are taken out; the rest form the command tail.
#pragma once

#include <string>
#include <vector>

namespace amble {

struct FrontendChoice {
  bool window = false;
  bool vgaAspect = false;               // --aspect vga
  std::vector<std::string> arguments;  // everything else, in order
  std::string error;                   // a usage error to report, else ""
};

// `frontendVariable` is AMBLECRAFT_FRONTEND (nullptr when unset).
FrontendChoice chooseFrontend(const std::vector<std::string>& arguments, const char* frontendVariable);

}  // namespace amble
