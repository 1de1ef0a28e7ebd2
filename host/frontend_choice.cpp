/*
 * Sorts the command line in one pass, with the environment's choice read first: an unknown value
 * there returns an error before the arguments are looked at, and --window overrides "terminal".
 */
#include "host/frontend_choice.h"

namespace amble {

FrontendChoice chooseFrontend(const std::vector<std::string>& arguments, const char* frontendVariable) {
  FrontendChoice choice;
  const std::string variable = frontendVariable != nullptr ? frontendVariable : "";
  if (variable == "window") {
    choice.window = true;
  } else if (!variable.empty() && variable != "terminal") {
    choice.error = "AMBLECRAFT_FRONTEND must be terminal or window, not \"" + variable + "\"";
    return choice;
  }
  // Kept apart from vgaAspect, which is false both for "square" and for no --aspect.
  bool aspectGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--") {
      // The end of the options: what follows are names, "--" included for
      // the verb's own reading.
      choice.arguments.insert(choice.arguments.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                              arguments.end());
      break;
    }
    if (a == "--window") {
      choice.window = true;
    } else if (a == "--aspect" || a.rfind("--aspect=", 0) == 0) {
      std::string value;
      if (a == "--aspect") {
        // Stepping i keeps the value out of the arguments passed on; with nothing after --aspect,
        // value stays empty and is refused below.
        if (i + 1 < arguments.size()) value = arguments[++i];
      } else {
        // "--aspect=" is 9 characters long, so "--aspect=vga" leaves "vga".
        value = a.substr(9);
      }
      if (value != "vga" && value != "square") {
        choice.error = "--aspect takes vga or square";
        return choice;
      }
      choice.vgaAspect = value == "vga";
      aspectGiven = true;
    } else {
      choice.arguments.push_back(a);
    }
  }
  // Waits for the end of the loop because --window may come after --aspect.
  if (aspectGiven && !choice.window) choice.error = "--aspect is for the window (--window)";
  return choice;
}

}  // namespace amble
