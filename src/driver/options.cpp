#include "driver/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#ifndef VN818FW_VERSION
#error "VN818FW_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace vn {

namespace {

constexpr std::string_view kSeeHelp = "; see vn818fw --help\n";

// The options that take no value, for the line that says so when one is given "=value".
constexpr const char* kFlags[] = {"--plan",  "--check", "--keep-going", "--summary",
                                  "--force", "--help",  "--version",    "--on-battery"};

// One line on standard error: what is wrong, then where to look (the help, or the option meant).
ParsedCommand Failure(const std::string& what, std::string_view pointer = kSeeHelp) {
  ParsedCommand command;
  command.action = CommandAction::kError;
  command.text = "vn818fw: " + what + std::string(pointer);
  return command;
}

ParsedCommand UnknownOption(const std::string& argument) {
  const std::string what = "unknown option '" + argument + "'";
  const std::string nearest = NearestOption(argument);
  if (nearest.empty()) return Failure(what);
  return Failure(what, "; did you mean " + nearest + "?\n");
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// The options a mistyped one may be meant as, in the order the help lists them.
constexpr std::string_view kOptionNames[] = {"plan",    "check",  "keep-going", "only",
                                             "summary", "record", "help",       "version"};

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits that turn `a` into `b`: a letter added, dropped, changed, or two neighbours swapped
// ("plna" is one edit from "plan"); letter case does not count.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NearestOption(std::string_view unknown) {
  // The name as typed: without its dashes (one, two or three) and without a value.
  const std::size_t start = unknown.find_first_not_of('-');
  if (start == std::string_view::npos) return "";
  std::string_view name = unknown.substr(start);
  name = name.substr(0, name.find('='));
  std::string_view best;
  std::size_t bestDistance = 0;
  for (std::string_view option : kOptionNames) {
    // A third of the option's letters may be wrong, at least one: "plna" finds "plan", while
    // a word that merely shares some letters ("p", "bogus", "dry-run") finds nothing.
    const std::size_t limit = std::max<std::size_t>(1, option.size() / 3);
    const std::size_t distance = EditDistance(name, option);
    if (distance <= limit && (best.empty() || distance < bestDistance)) {
      best = option;
      bestDistance = distance;
    }
  }
  return best.empty() ? "" : "--" + std::string(best);
}

std::string UsageText() {
  return "Usage: vn818fw SETTINGS [OPTIONS]\n"
         "\n"
         "Upgrades the firmware of every VARNO 818 printer on the bus with the images\n"
         "that the settings file SETTINGS names. Options may also come before SETTINGS.\n"
         "\n"
         "  --plan          show what a run would send to each printer; writes nothing\n"
         "  --check         one line per printer: current, or what it needs; writes\n"
         "                  nothing; status 0 only when every printer is current\n"
         "  --keep-going    a printer that fails ends its own upgrade; the others go on\n"
         "  --only SERIAL   upgrade only the printer with this serial (up to 8\n"
         "                  bytes); may be given more than once\n"
         "  --summary       after the run, one line per printer saying what was done\n"
         "  --record FILE   add a record of the run to FILE (JSON Lines)\n"
         "  --force         send every configured image whatever the versions, for\n"
         "                  this run, as ForceDownlload=1 does; with --only, to\n"
         "                  those printers alone\n"
         "  --on-battery    run even when the PC runs on a battery below 25%\n"
         "  -h, --help, /?  show this text\n"
         "  --version       show the version and the build\n"
         "  --              ends the options (for a settings file named '-...')\n"
         "\n"
         "Ctrl+C stops the run once the current download and its wait are over; a\n"
         "second Ctrl+C stops it at once, with the printer's download ended.\n"
         "One run at a time on a PC: a second one ends at once, touching nothing.\n"
         "\n"
         "Exit status:\n"
         "  0    done\n"
         "  1    a failure\n"
         "  2    a wrong command line; nothing was run\n"
         "  3    another vn818fw run holds the printers of this PC; nothing was touched\n"
         "  4    the PC runs on a battery below 25%; nothing was touched\n"
         "  130  stopped with Ctrl+C\n";
}

std::string VersionText() {
#if defined(_WIN64)
  constexpr const char* kBuild = "win64";
#elif defined(_WIN32)
  constexpr const char* kBuild = "win32";
#else
  constexpr const char* kBuild = "linux";
#endif
  return std::string("vn818fw ") + VN818FW_VERSION + " (" + kBuild + ")\n";
}

namespace {

// Before the parser sees them: "/?" is the Windows way to ask for help; "--only=" and
// "--record=" would otherwise take the next argument as their value; "---name" would pass as
// a file name. Fills `arguments`; a command line that is wrong already is answered.
std::optional<ParsedCommand> PrepareArguments(int argc, const char* const* argv,
                                              std::vector<std::string>& arguments) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i] != nullptr ? argv[i] : "";
    if (!optionsEnded) {
      if (argument == "--") optionsEnded = true;
      if (argument == "/?") argument = "--help";
      if (argument == "--only=") return Failure("--only needs a serial");
      if (argument == "--record=") return Failure("--record needs a file name");
      if (StartsWith(argument, "---")) return UnknownOption(argument);
    }
    arguments.push_back(std::move(argument));
  }
  return std::nullopt;
}

// The values the parser took, checked; the record file set from them.
std::optional<ParsedCommand> CheckValues(Options& options,
                                         const std::vector<std::string>& records) {
  for (const std::string& serial : options.only) {
    if (serial.empty()) return Failure("--only needs a serial");
    if (serial.size() > kMaxSerialBytes) {
      return Failure("the serial '" + serial + "' is longer than 8 bytes");
    }
  }
  if (options.plan && options.check) return Failure("--plan and --check exclude each other");
  if (records.size() > 1) return Failure("--record may be given once");
  if (!records.empty()) {
    if (records.front().empty()) return Failure("--record needs a file name");
    options.recordFile = records.front();
  }

  return std::nullopt;
}

// What the parser takes from the command line, before it is checked.
struct ParsedValues {
  Options options;
  bool help = false;
  bool version = false;
  std::vector<std::string> records;
  std::vector<std::string> positionals;
};

// The options the parser knows, each writing into `values`.
void DescribeOptions(CLI::App& app, ParsedValues& values) {
  app.set_help_flag();  // ours, with the text above
  app.allow_extras();   // unknown options are collected and reported, one clear line each
  // On Windows the parser would take "/name" for an option; there it is a file name (a path
  // with forward slashes), and PrepareArguments turns "/?" into --help.
  app.allow_windows_style_options(false);
  Options& options = values.options;
  app.add_flag("--plan", options.plan)->disable_flag_override();
  app.add_flag("--check", options.check)->disable_flag_override();
  app.add_flag("--keep-going", options.keepGoing)->disable_flag_override();
  app.add_flag("--summary", options.summary)->disable_flag_override();
  app.add_flag("--force", options.force)->disable_flag_override();
  app.add_flag("--on-battery", options.onBattery)->disable_flag_override();
  app.add_flag("-h,--help", values.help)->disable_flag_override();
  app.add_flag("--version", values.version)->disable_flag_override();
  // A value is optional to the parser so that a missing one reaches CheckValues as an
  // empty text; each option takes one value, never the arguments after it.
  app.add_option("--only", options.only)
      ->expected(0, 1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--record", values.records)
      ->expected(0, 1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("settings", values.positionals);
}

// The parser's own complaint, unless a flag was given "=value": that gets a line of its own.
ParsedCommand ParseFailure(const CLI::ParseError& error,
                           const std::vector<std::string>& arguments) {
  for (const char* flag : kFlags) {
    for (const std::string& argument : arguments) {
      if (argument == "--") break;
      if (StartsWith(argument, std::string(flag) + "=")) {
        return Failure(std::string(flag) + " takes no value");
      }
    }
  }
  return Failure(error.what());
}

// The command the checked values ask for: the help, the version, or a run.
ParsedCommand MakeCommand(ParsedValues& values) {
  ParsedCommand command;
  if (values.help) {
    command.action = CommandAction::kHelp;
    command.text = UsageText();
  } else if (values.version) {
    command.action = CommandAction::kVersion;
    command.text = VersionText();
  } else {
    if (!values.positionals.empty()) values.options.settingsFile = values.positionals.front();
    command.options = std::move(values.options);
  }
  return command;
}

}  // namespace

ParsedCommand ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  if (std::optional<ParsedCommand> wrong = PrepareArguments(argc, argv, arguments)) return *wrong;

  ParsedValues values;
  CLI::App app;
  DescribeOptions(app, values);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return ParseFailure(error, arguments);
  }

  for (const std::string& extra : app.remaining()) {
    if (extra != "--") return UnknownOption(extra);
  }
  if (std::optional<ParsedCommand> wrong = CheckValues(values.options, values.records)) {
    return *wrong;
  }
  return MakeCommand(values);
}

}  // namespace vn
