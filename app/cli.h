// The command line: `amblecraft VERB ...` lists, exports, imports and
// restores without the full screen, for scripts, Makefiles and CI. The verbs
// run the same commands as the screen's keys, so both give the same bytes.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "peds/preferences.h"

namespace amble {

// What the machine gives the command line: the files, the two output
// streams and a few facts the file services do not tell.
class CliHost {
 public:
  virtual ~CliHost() = default;
  virtual FileSystem& files() = 0;
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  virtual bool outIsTerminal() = 0;
  virtual bool errIsTerminal() = 0;
  virtual bool isDirectory(std::string_view path) = 0;
  // The names of what folder `path` holds, "." and ".." left out, in no
  // particular order; nothing when it cannot be read.
  virtual std::optional<std::vector<std::string>> namesIn([[maybe_unused]] std::string_view path) {
    return std::nullopt;
  }
  // What the user set in the environment (AMBLECRAFT_KEEP_INDICES).
  virtual Preferences preferences() { return {}; }
};

// Exit statuses.
constexpr int kExitDone = 0;     // everything asked for was done
constexpr int kExitPartial = 1;  // some of it failed; the rest was done
constexpr int kExitUsage = 2;    // nothing done: a wrong verb, option, entry, frame or game

// No arguments, or only the start-up's switches ("-dir", "-cd", found in any
// case and also inside a longer word, as start-up finds them): the
// interactive program. Anything else is a command line.
bool startsInteractive(const std::vector<std::string>& args);

// Thrown by a verb that cannot go on: the command line prints the message
// after "amblecraft: " on standard error (it names the file and the reason)
// and ends with the status.
struct CliStop {
  int status;
  std::string message;
};

// A parsed command line, as a verb receives it.
struct Invocation {
  CliHost& host;
  std::string verb;
  std::vector<std::string> operands;
  std::map<std::string, std::string> options;  // "--format" -> "gif"; flags -> ""

  bool has(const std::string& option) const { return options.count(option) != 0; }
  std::string value(const std::string& option, const std::string& fallback = "") const;
  bool quiet() const { return has("--quiet"); }
};

struct OptionRule {
  std::string name;                  // "--format"
  std::string argument;              // "FORMAT"; empty for a flag
  std::vector<std::string> choices;  // the values allowed, if limited
  std::string help;                  // one line
  std::string shortName = {};        // "-q"
};

struct VerbRule {
  std::string name;
  std::string operands;  // "PED [FRAME...]"
  std::string summary;   // one line
  std::vector<OptionRule> options;
  int minOperands = 0;
  int maxOperands = 0;  // -1: any number
  std::function<int(Invocation&)> run;  // may throw CliStop
  std::string details = {};  // further lines of help, if any
};

// The verbs of the command line; a front-end may add its own.
class CommandLine {
 public:
  CommandLine();
  void addVerb(VerbRule verb);
  // Runs `args` (the arguments after the program's name); the exit status.
  int run(const std::vector<std::string>& args, CliHost& host) const;

  const std::vector<VerbRule>& verbs() const { return verbs_; }

 private:
  const VerbRule* find(std::string_view name) const;
  int help(CliHost& host, const std::vector<std::string>& operands) const;
  std::vector<VerbRule> verbs_;
};

// The options every verb takes.
const std::vector<OptionRule>& commonOptions();

// The program's name and version as --version prints them.
std::string versionText();

}  // namespace amble
