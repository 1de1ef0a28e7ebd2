// Choosing the front-end from the arguments and AMBLECRAFT_FRONTEND.
#include <gtest/gtest.h>

#include "host/frontend_choice.h"

namespace amble {
namespace {

TEST(FrontendChoice, WindowOptionsAreTakenOutOfTheCommandTail) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    // Null stands for a variable that is not set; it is passed on to chooseFrontend as it is.
    const char* variable;
    bool window, vga;
    Args rest;
    std::string error;
  };
  // The rows fix the precedence: --window wins over a variable of "terminal", and "window" in the
  // variable lets --aspect stand without --window. The aspect value may follow as its own argument
  // or after "=". What is left keeps its order and its case, as "-DIR" shows.
  const Case cases[] = {
      {{}, nullptr, false, false, {}, ""},
      {{"-dir", "-cd"}, nullptr, false, false, {"-dir", "-cd"}, ""},
      {{"--window", "-dir"}, nullptr, true, false, {"-dir"}, ""},
      {{"-DIR", "--window", "-cd"}, nullptr, true, false, {"-DIR", "-cd"}, ""},
      {{"-dir"}, "window", true, false, {"-dir"}, ""},
      {{}, "terminal", false, false, {}, ""},
      {{"--window"}, "terminal", true, false, {}, ""},
      {{"--window", "--aspect", "vga", "-cd"}, nullptr, true, true, {"-cd"}, ""},
      {{"--aspect=vga"}, "window", true, true, {}, ""},
      {{"--window", "--aspect=square"}, nullptr, true, false, {}, ""},
      {{"--window", "--aspect"}, nullptr, true, false, {}, "--aspect takes vga or square"},
      {{"--window", "--aspect", "wide"}, nullptr, true, false, {}, "--aspect takes vga or square"},
      {{"--aspect", "vga"}, nullptr, false, true, {}, "--aspect is for the window (--window)"},
      {{}, "sixel", false, false, {}, "AMBLECRAFT_FRONTEND must be terminal or window, not \"sixel\""},
      // After "--" the arguments are names, not options.
      {{"frames", "--", "--aspect"}, nullptr, false, false, {"frames", "--", "--aspect"}, ""},
      {{"--window", "--", "--window", "--aspect=wide"}, nullptr, true, false, {"--", "--window", "--aspect=wide"}, ""},
  };
  for (const Case& c : cases) {
    const FrontendChoice got = chooseFrontend(c.args, c.variable);
    // The rows have no names, so a failure is labelled with the arguments and the variable that
    // led to it.
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    what += c.variable ? c.variable : "(unset)";
    EXPECT_EQ(got.error, c.error) << what;
    // When an error is expected only its text is compared; window, vga and rest in such a row are
    // not checked.
    if (!c.error.empty()) continue;
    EXPECT_EQ(got.window, c.window) << what;
    EXPECT_EQ(got.vgaAspect, c.vga) << what;
    EXPECT_EQ(got.arguments, c.rest) << what;
  }
}

}  // namespace
}  // namespace amble
