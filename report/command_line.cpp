/*
 * Turns the report's command line into a ReportCommand: a report to make, the help text, the
 * version text, or a one-line error. Arguments from "--" on are set aside as record names, and the
 * rest get a few checks of their own before CLI11 parses them. After that, help wins over version,
 * and version wins over every check of the values. The checks then cover each option being given
 * once with a value, the --since day, the record names, and the two output files.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <optional>

#include "record_line.h"

#ifndef VN818FW_VERSION
#error "VN818FW_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace vn::report {

namespace {

constexpr const char* kUsage =
    "Usage: vn818fw-report [--csv FILE] [--html FILE] [--since YYYY-MM-DD] RECORD...\n"
    "\n"
    "Reads the run records of vn818fw (--record) from many PCs and shows every printer\n"
    "once: the versions it runs, its latest outcome, and any download that may have left\n"
    "half an image in it. Printers with an unfinished download come first, then those\n"
    "that failed, then those not verified.\n"
    "\n"
    "  RECORD             a record file, a folder (every *.jsonl in it and below),\n"
    "                     or - for standard input\n"
    "  --csv FILE         write the report to FILE as CSV as well\n"
    "  --html FILE        write the report to FILE as one HTML page as well\n"
    "  --since YYYY-MM-DD leave out the lines written before that day (UTC)\n"
    "  -h, --help, /?     show this text\n"
    "  --version          show the version and the build\n"
    "\n"
    "The text report goes to standard output; lines that were skipped are counted on\n"
    "standard error, one line per input.\n"
    "Exit status: 0 the report was made, 1 an input could not be read or a file could\n"
    "not be written (the report is made from the rest), 2 a wrong command line.\n";

// Every command-line error ends up here, so each one is a single line naming the program and
// pointing to --help.
ReportCommand Failure(const std::string& what) {
  ReportCommand command;
  command.action = ReportCommand::kError;
  command.text = "vn818fw-report: " + what + "; see vn818fw-report --help\n";
  return command;
}

// _WIN64 is tested before _WIN32 because 64-bit Windows builds define both.
std::string VersionText() {
#if defined(_WIN64)
  constexpr const char* kBuild = "win64";
#elif defined(_WIN32)
  constexpr const char* kBuild = "win32";
#else
  constexpr const char* kBuild = "linux";
#endif
  return std::string("vn818fw-report ") + VN818FW_VERSION + " (" + kBuild + ")\n";
}

// A day as YYYY-MM-DD, one that the calendar has.
std::optional<std::int64_t> Day(const std::string& text) {
  // Only the full form passes: "2024-1-5" or "2024-01-5" fails here on length alone.
  if (text.size() != 10) return std::nullopt;
  // A negative value means TimeValue could not read the text; on success the value is the start of
  // that day, the same scale the lines' times are compared on.
  std::int64_t value = TimeValue(text + "T00:00:00");
  if (value < 0) return std::nullopt;
  std::chrono::year_month_day day{
      std::chrono::year(std::stoi(text.substr(0, 4))),
      std::chrono::month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
      std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
  // ok() is false for a day the calendar lacks, such as 2023-02-29 or month 13, so such a day
  // never becomes a bound.
  if (!day.ok()) return std::nullopt;
  return value;
}

// One value for an option given at most once.
std::optional<ReportCommand> OneValue(const char* name, const std::vector<std::string>& values,
                                      std::string& value) {
  // Absent: value keeps what it had, and the caller cannot tell this apart from success, so it
  // must start value empty.
  if (values.empty()) return std::nullopt;
  if (values.size() > 1) return Failure(std::string(name) + " may be given once");
  // An empty value comes from expected(0, 1) when the option has nothing after it, as in a
  // trailing "--csv".
  if (values.front().empty()) {
    return Failure(std::string(name) +
                   (std::string(name) == "--since" ? " needs a day" : " needs a file name"));
  }
  value = values.front();
  return std::nullopt;
}

}  // namespace

ReportCommand ParseReportCommand(int argc, const char* const* argv) {
  // The names after "--" are records whatever they look like; the parser sees only those before.
  std::vector<std::string> arguments, afterOptions;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i] != nullptr ? argv[i] : "";
    // The "--" itself is kept as afterOptions' first element, so it also marks that the marker was
    // seen; it is skipped when the records are joined below.
    if (!afterOptions.empty() || argument == "--") {
      afterOptions.push_back(std::move(argument));
      continue;
    }
    if (argument == "/?") argument = "--help";
    for (const char* option : {"--csv=", "--html=", "--since="}) {
      // "--csv=" alone would take the next argument as its value.
      if (argument == option) {
        return Failure(argument.substr(0, argument.size() - 1) + " needs a value");
      }
    }
    // A name with three dashes is reported here as unknown rather than handed to the parser.
    if (argument.rfind("---", 0) == 0) return Failure("unknown option '" + argument + "'");
    arguments.push_back(std::move(argument));
  }

  bool help = false;
  bool version = false;
  std::vector<std::string> csv, html, since, records;
  CLI::App app;
  // With no name, CLI11's own help flag is removed, so -h and --help only set `help` instead of
  // stopping the parse.
  app.set_help_flag();
  // Unrecognised arguments stay in remaining() instead of throwing, so the first one can be named
  // in the error below.
  app.allow_extras();
  // With this off, an argument such as "/data/records" is a record name, not an option.
  app.allow_windows_style_options(false);
  // disable_flag_override makes "--help=x" a parse error, which the catch below turns into a
  // plainer message.
  app.add_flag("-h,--help", help)->disable_flag_override();
  app.add_flag("--version", version)->disable_flag_override();
  // Each takes one value, never the arguments after it; a missing value reaches the checks
  // below as an empty text.
  for (auto [name, values] :
       {std::pair{"--csv", &csv}, std::pair{"--html", &html}, std::pair{"--since", &since}}) {
    app.add_option(name, *values)
        ->expected(0, 1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  app.add_option("records", records);

  // CLI11's vector form of parse consumes arguments from the back, so they are reversed to be read
  // in the order given.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    for (const std::string& argument : arguments) {
      if (argument.rfind("--help=", 0) == 0) return Failure("--help takes no value");
      if (argument.rfind("--version=", 0) == 0) return Failure("--version takes no value");
    }
    return Failure(error.what());
  }
  if (!app.remaining().empty()) return Failure("unknown option '" + app.remaining().front() + "'");
  if (!afterOptions.empty())
    records.insert(records.end(), afterOptions.begin() + 1, afterOptions.end());

  ReportCommand command;
  // Help comes before every value check, so "--help --csv" with no records still prints the usage.
  if (help) {
    command.action = ReportCommand::kHelp;
    command.text = kUsage;
    return command;
  }
  if (version) {
    command.action = ReportCommand::kVersion;
    command.text = VersionText();
    return command;
  }
  if (auto wrong = OneValue("--csv", csv, command.csv)) return *wrong;
  if (auto wrong = OneValue("--html", html, command.html)) return *wrong;
  std::string day;
  if (auto wrong = OneValue("--since", since, day)) return *wrong;
  // An empty day means --since was not given, since OneValue rejects an empty value; command.since
  // then keeps its lowest default and every line passes the bound.
  if (!day.empty()) {
    std::optional<std::int64_t> value = Day(day);
    if (!value) return Failure("--since needs a day as YYYY-MM-DD, not '" + day + "'");
    command.since = *value;
  }
  if (records.empty()) return Failure("no record given");
  for (const std::string& record : records) {
    if (record.empty()) return Failure("a record name is empty");
  }
  // Two empty names are equal but mean no files, hence the check that csv is set.
  if (!command.csv.empty() && command.csv == command.html) {
    return Failure("--csv and --html name the same file");
  }
  command.records = std::move(records);
  return command;
}

}  // namespace vn::report
