// The command line: the settings file and the options that change a run. Parsing only; what an
// option does is up to the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/printer_choice.h"

namespace vn {

constexpr std::size_t kMaxSerialBytes = 8;  // a printer's serial, as `--only` takes it

struct Options {
  std::optional<std::string> settingsFile;  // the first argument that is not an option
  bool plan = false;                        // --plan: decide and show, write nothing
  bool check = false;                       // --check: one line per printer, write nothing
  bool keepGoing = false;                   // --keep-going: a failed printer ends only itself
  std::vector<std::string> only;            // --only SERIAL, in the order given; empty: all
  bool summary = false;                     // --summary: a block per printer after the run
  std::optional<std::string> recordFile;    // --record FILE
  bool force = false;                       // --force: as ForceDownlload=1, for this run
  bool onBattery = false;                   // --on-battery: write on a low battery too
};

enum class CommandAction {
  kRun,      // run with `options`
  kHelp,     // print `text` on standard output, end as a success
  kVersion,  // the same
  kError,    // print `text` on standard error, end as a wrong command line; touch nothing
};

struct ParsedCommand {
  CommandAction action = CommandAction::kRun;
  Options options;
  std::string text;  // the usage, the version line or the error line, each ending in "\n"
};

// Reads the command line. Options may stand before and after the settings file; arguments
// after the settings file that are not options are ignored; "--" ends the options. An argument
// that looks like an option ("--" and a name, or "-" and a letter or sign) and is not one is an
// error, so that a mistyped option never becomes a run.
ParsedCommand ParseCommandLine(int argc, const char* const* argv);

// The option a mistyped one (as given: "--plna", "-summary", "--recrod=a.jsonl") most likely
// meant, "--plan"; empty when no option is close enough to name.
std::string NearestOption(std::string_view unknown);

// The short help text (--help, -h, /?).
std::string UsageText();

// "vn818fw <version> (<build>)\n"; the build is win32, win64 or linux.
std::string VersionText();

}  // namespace vn
