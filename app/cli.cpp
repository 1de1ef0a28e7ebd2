/*
 * Turns a list of arguments into one verb's run and an exit status. CommandLine::run() reads the
 * options before the verb, finds the verb, then reads the rest against the verb's own options
 * joined to the common ones, filling an Invocation that it hands to the verb's function.
 * takeOption() advances the caller's index itself, so the loops in run() must not step past an
 * option again. Wrong input is thrown as UsageError and ends in status 2, while a verb stops
 * itself with CliStop and picks its own status.
 */
#include "app/cli.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "app/cli_verbs.h"
#include "peds/program.h"

#ifndef AMBLE_VERSION
#define AMBLE_VERSION "0"
#endif

namespace amble {

namespace {

bool isStartUpSwitch(const std::string& arg) {
  const std::string upper = upperCase(arg);
  return upper.find("-DIR") != std::string::npos || upper.find("-CD") != std::string::npos;
}

// "  --format FORMAT, -f" padded to the help column, then the help line.
std::string optionLine(const OptionRule& o) {
  std::string left = "  " + o.name;
  if (!o.argument.empty()) left += " " + o.argument;
  if (!o.shortName.empty()) left += ", " + o.shortName;
  // The help column is 26: "  --quiet, -q" is 13 characters and gets 13 spaces. A left part of 26
  // or more keeps its length and gets two spaces, so that it does not run into the help text.
  if (left.size() < 26) left.resize(26, ' ');
  else left += "  ";
  return left + o.help + "\n";
}

std::string usageLine(const VerbRule& v) {
  std::string line = "amblecraft " + v.name;
  if (!v.operands.empty()) line += " " + v.operands;
  return line + " [OPTION...]";
}

// The result points into `options`, so it holds only while that vector lives unchanged. The first
// match wins, and an empty short name is not compared.
const OptionRule* findOption(const std::vector<OptionRule>& options, std::string_view name) {
  for (const OptionRule& o : options) {
    if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
  }
  return nullptr;
}

struct UsageError {
  std::string message;
};

// Takes the option at args[i] (and its value, from "=value" or the next
// argument) into `options`; moves i past what it used.
void takeOption(const std::vector<std::string>& args, std::size_t& i, const std::vector<OptionRule>& known,
                const std::string& where, std::map<std::string, std::string>& options) {
  const std::string& arg = args[i];
  // Only an argument starting with "--" is split at its first "=": "--format=gif" has it at 8,
  // giving the name "--format" and below the value "gif". "-q=1" is looked up whole and so is
  // unknown. Without "=", npos makes substr() take the whole argument.
  const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
  const std::string name = arg.substr(0, equals);
  const OptionRule* rule = findOption(known, name);
  if (!rule) throw UsageError{"unknown option " + name + where};
  std::string value;
  if (rule->argument.empty()) {
    if (equals != std::string::npos) throw UsageError{rule->name + " takes no value" + where};
  } else if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (i + 1 < args.size()) {
    // The next argument is the value even if it starts with "-", so "--out -q" stores "-q" and
    // does not set quiet. This steps onto the value; the ++i at the end steps past it.
    value = args[++i];
  } else {
    throw UsageError{rule->name + " needs a value (" + rule->argument + ")" + where};
  }
  if (!rule->choices.empty() && std::find(rule->choices.begin(), rule->choices.end(), value) == rule->choices.end()) {
    std::string allowed;
    for (const std::string& c : rule->choices) allowed += (allowed.empty() ? "" : ", ") + c;
    throw UsageError{rule->name + " " + value + ": not one of " + allowed + where};
  }
  // Stored under the full name, so "-q" answers has("--quiet"). An option given twice keeps its
  // last value.
  options[rule->name] = value;
  ++i;
}

// A lone "-" is an operand. "--" does pass this test, so run() rules it out before it calls
// takeOption().
bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

// all_of() is true for an empty list, which makes a call without arguments interactive. One other
// argument, as in "-dir frames", makes it a command line.
bool startsInteractive(const std::vector<std::string>& args) {
  return std::all_of(args.begin(), args.end(), isStartUpSwitch);
}

std::string Invocation::value(const std::string& option, const std::string& fallback) const {
  const auto it = options.find(option);
  return it == options.end() ? fallback : it->second;
}

const std::vector<OptionRule>& commonOptions() {
  static const std::vector<OptionRule> options = {
      {"--game", "DIR", {}, "the game folder; default: the one PED_INFO.CFG names"},
      {"--quiet", "", {}, "errors only: no progress, no report of what was done", "-q"},
      {"--help", "", {}, "this verb's usage", "-h"},
  };
  return options;
}

std::string versionText() { return std::string("amblecraft ") + AMBLE_VERSION + "\n"; }

CommandLine::CommandLine() : verbs_(standardVerbs()) {}

void CommandLine::addVerb(VerbRule verb) { verbs_.push_back(std::move(verb)); }

const VerbRule* CommandLine::find(std::string_view name) const {
  for (const VerbRule& v : verbs_) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// Serves a leading --help, --help after a verb and the help verb itself. Only the first operand
// counts; none gives the general page. An unknown verb is told on the error stream, so the output
// stream stays empty then.
int CommandLine::help(CliHost& host, const std::vector<std::string>& operands) const {
  std::ostream& out = host.out();
  if (!operands.empty()) {
    const VerbRule* v = find(operands[0]);
    if (!v) {
      host.err() << "amblecraft: help: unknown verb " << operands[0] << " (amblecraft help lists the verbs)\n";
      return kExitUsage;
    }
    out << "Usage: " << usageLine(*v) << "\n" << v->summary << "\n";
    if (!v->details.empty()) out << "\n" << v->details;
    out << "\nOptions:\n";
    for (const OptionRule& o : v->options) out << optionLine(o);
    for (const OptionRule& o : commonOptions()) out << optionLine(o);
    return kExitDone;
  }
  out << "Usage: amblecraft [-dir] [-cd] [--window [--aspect vga|square]]\n"
         "       amblecraft VERB [OPTION...] [ARGUMENT...]\n"
         "       amblecraft --help | -h | --version\n"
         "\n"
         "Without a VERB, the interactive program: on the terminal, or with --window\n"
         "in a desktop window of its own. With a VERB, lists, exports, imports and\n"
         "restores the frames of the game's pedestrian sprite files (PIX files)\n"
         "without the full screen.\n"
         "\n"
         "Verbs:\n";
  for (const VerbRule& v : verbs_) {
    std::string left = "  " + v.name;
    if (!v.operands.empty()) left += " " + v.operands;
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    out << left << v.summary << "\n";
  }
  out << "\nOptions of every verb:\n";
  for (const OptionRule& o : commonOptions()) out << optionLine(o);
  out << "\n"
         "PED is a catalogue number (1-31), a catalogue file name with or without .PIX\n"
         "(zim, ZIM.PIX), or the path of any PIX file (anything holding a / or ending\n"
         "in .pix). FRAME is a frame name with or without its extension, or a frame\n"
         "number as 'frames' lists it. Options may stand anywhere, as --opt=value or\n"
         "--opt value; -- ends them.\n"
         "\n"
         "Exit status: 0 everything done, 1 some of it failed, 2 usage error (nothing\n"
         "done). 'amblecraft help VERB' shows the options of one verb; the manual is\n"
         "AMBLKIT.TXT and the man page amblecraft(1).\n";
  return kExitDone;
}

int CommandLine::run(const std::vector<std::string>& args, CliHost& host) const {
  Invocation call{host, "", {}, {}};
  try {
    std::size_t i = 0;
    // Options before the verb: the common ones, --help and --version.
    while (i < args.size() && looksLikeOption(args[i]) && args[i] != "--") {
      // Acts at once, without looking at what follows, whereas --help after the verb waits until
      // the whole line has been parsed.
      if (args[i] == "--help" || args[i] == "-h") return help(host, {});
      if (args[i] == "--version") {
        host.out() << versionText();
        return kExitDone;
      }
      takeOption(args, i, commonOptions(), "", call.options);
    }
    // A "--" here ends just the leading options: the next argument is the verb whatever it looks
    // like, and options are read again after it.
    if (i < args.size() && args[i] == "--") ++i;
    if (i == args.size()) throw UsageError{"no verb given (amblecraft --help lists the verbs)"};
    const VerbRule* verb = find(args[i]);
    if (!verb) throw UsageError{"unknown verb " + args[i] + " (amblecraft --help lists the verbs)"};
    call.verb = verb->name;
    ++i;

    // The verb's own rules come first, so findOption() prefers them to a common option of the same
    // name.
    std::vector<OptionRule> known = verb->options;
    known.insert(known.end(), commonOptions().begin(), commonOptions().end());
    const std::string where = " (amblecraft help " + verb->name + " lists the options)";
    bool optionsEnded = false;
    while (i < args.size()) {
      if (!optionsEnded && args[i] == "--") {
        optionsEnded = true;
        ++i;
      } else if (!optionsEnded && looksLikeOption(args[i])) {
        takeOption(args, i, known, where, call.options);
      } else {
        call.operands.push_back(args[i++]);
      }
    }
    // Tested before the operand count, so a verb that needs operands shows its help without them.
    // A wrong option has thrown by now.
    if (call.has("--help")) return help(host, {verb->name});
    const int count = static_cast<int>(call.operands.size());
    if (count < verb->minOperands || (verb->maxOperands >= 0 && count > verb->maxOperands)) {
      throw UsageError{(count < verb->minOperands ? "missing arguments; usage: " : "too many arguments; usage: ") +
                       usageLine(*verb)};
    }
    if (!verb->run) return help(host, call.operands);  // the help verb
    return verb->run(call);
  } catch (const CliStop& stop) {
    host.err() << "amblecraft: " << stop.message << "\n";
    return stop.status;
  } catch (const UsageError& error) {
    host.err() << "amblecraft: " << (call.verb.empty() ? "" : call.verb + ": ") << error.message << "\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Out of memory: on the way here the verb let go of what it held (its
    // hold of a file, its working files, a terminal), and a file it was
    // replacing stands as it was. What it finished before, it has said.
    host.err() << "amblecraft: " << (call.verb.empty() ? "" : call.verb + ": ") << "out of memory; stopped\n";
    return kExitPartial;
  }
}

}  // namespace amble
