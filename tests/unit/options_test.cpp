// The command line: every way an argument is taken, and every bad input ending in one clear
// line with status 2 before anything runs.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vn {
namespace {

// Calls ParseCommandLine the way main would be called: the program name goes in front as argument
// 0, and argv gets a null pointer after the last argument, which argc does not count. The pointers
// point into `args`, which this function holds by value, so they stay valid for the whole call.
ParsedCommand Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vn818fw");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// Brackets each argument so that empty ones and spaces show up in a failure trace: {"my
// settings.ini", "x"} gives "[my settings.ini][x]" and {""} gives "[]".
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// Each case lists the arguments, the expected settings file (nullopt when there is none) and the
// other options. Every field of Options is compared, so a case that leaves a field out still
// expects its default.
TEST(CommandLine, RunsWithTheFirstArgumentThatIsNoOption) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> settings;
    Options expect;  // settingsFile is taken from `settings`
  };
  // Builds an Options from the default by applying `change`, so each case names only the fields it
  // sets.
  auto with = [](auto change) {
    Options options;
    change(options);
    return options;
  };
  const Options none;
  const Case cases[] = {
      // Without options, as ever: argument 1 whatever it holds, later ones ignored.
      {{}, std::nullopt, none},
      {{"upgrade.ini"}, "upgrade.ini", none},
      {{"upgrade.ini", "extra", "args"}, "upgrade.ini", none},
      {{"my settings.ini", "x"}, "my settings.ini", none},
      {{"C:\\fw\\upgrade.ini"}, "C:\\fw\\upgrade.ini", none},
      {{""}, "", none},
      {{"-"}, "-", none},
      {{"-1.ini"}, "-1.ini", none},
      {{"upgrade.ini", "/?x"}, "upgrade.ini", none},
      {{"/fw/upgrade.ini", "/plan"}, "/fw/upgrade.ini", none},  // also on Windows
      // Options before and after the settings file, in any order.
      {{"--plan", "a.ini"}, "a.ini", with([](Options& o) { o.plan = true; })},
      {{"a.ini", "--keep-going", "--summary"}, "a.ini", with([](Options& o) {
         o.keepGoing = o.summary = true;
       })},
      {{"--only", "SN000001", "a.ini", "--only=SN2"}, "a.ini", with([](Options& o) {
         // Repeated --only collects every serial in the order given, whether it is spelled as two
         // arguments or with '='.
         o.only = {"SN000001", "SN2"};
       })},
      {{"--only", "12345678", "a.ini"}, "a.ini", with([](Options& o) { o.only = {"12345678"}; })},
      // --only takes one serial: the argument after it is the settings file again.
      {{"--only", "SN1", "b.ini", "c.ini"}, "b.ini", with([](Options& o) { o.only = {"SN1"}; })},
      {{"--record", "run.jsonl", "a.ini"}, "a.ini", with([](Options& o) {
         o.recordFile = "run.jsonl";
       })},
      {{"a.ini", "--record=C:\\log\\run one.jsonl"}, "a.ini", with([](Options& o) {
         // The text after '=' is kept whole, backslashes and the space included.
         o.recordFile = "C:\\log\\run one.jsonl";
       })},
      {{"--plan", "--plan", "a.ini"}, "a.ini", with([](Options& o) { o.plan = true; })},
      {{"--force", "a.ini", "--on-battery", "--only", "SN1"}, "a.ini", with([](Options& o) {
         // Options after the settings file still apply, and a trailing --only still takes the
         // serial that follows it.
         o.force = o.onBattery = true;
         o.only = {"SN1"};
       })},
      // "--" ends the options: what follows is a file name, whatever it looks like.
      {{"--", "--plan"}, "--plan", none},
      {{"--keep-going", "--", "-settings.ini", "--bogus"}, "-settings.ini", with([](Options& o) {
         o.keepGoing = true;
       })},
      {{"a.ini", "--", "/?", "-h"}, "a.ini", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ParsedCommand command = Parse(c.args);
    // On failure the parser's text is printed, which holds the error line whenever the action is
    // not kRun.
    EXPECT_EQ(command.action, CommandAction::kRun) << command.text;
    EXPECT_EQ(command.text, "");
    const Options& got = command.options;
    // settingsFile stays nullopt only when no argument is left over for it; the empty argument in
    // {""} still yields an empty string.
    EXPECT_EQ(got.settingsFile, c.settings);
    EXPECT_EQ(got.plan, c.expect.plan);
    EXPECT_EQ(got.keepGoing, c.expect.keepGoing);
    EXPECT_EQ(got.only, c.expect.only);
    EXPECT_EQ(got.summary, c.expect.summary);
    EXPECT_EQ(got.recordFile, c.expect.recordFile);
    EXPECT_EQ(got.force, c.expect.force);
    EXPECT_EQ(got.onBattery, c.expect.onBattery);
  }
}

// Help or version wins over a settings file and other options in any position, and help wins over
// version when both are given.
TEST(CommandLine, HelpAndVersionWhereverTheyStand) {
  struct Case {
    std::vector<std::string> args;
    CommandAction action;
  };
  const Case cases[] = {
      {{"--help"}, CommandAction::kHelp},
      {{"-h"}, CommandAction::kHelp},
      {{"/?"}, CommandAction::kHelp},
      {{"upgrade.ini", "/?"}, CommandAction::kHelp},
      {{"--plan", "upgrade.ini", "--help"}, CommandAction::kHelp},
      {{"--version"}, CommandAction::kVersion},
      {{"upgrade.ini", "--version"}, CommandAction::kVersion},
      {{"--version", "--help"}, CommandAction::kHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ParsedCommand command = Parse(c.args);
    EXPECT_EQ(command.action, c.action);
    // The text to print comes with the action, so the caller prints exactly UsageText or
    // VersionText.
    EXPECT_EQ(command.text, c.action == CommandAction::kHelp ? UsageText() : VersionText());
  }
}

TEST(CommandLine, UsageAndVersionTexts) {
  std::string usage = UsageText();
  // rfind from position 0 can only match at the start, so this checks that the usage text begins
  // with this line.
  EXPECT_EQ(usage.rfind("Usage: vn818fw SETTINGS [OPTIONS]\n", 0), 0u) << usage;
  for (const char* option :
       {"--plan", "--keep-going", "--only SERIAL", "--summary", "--record FILE", "--force",
        "--on-battery", "-h, --help, /?", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Short enough for a console of 80 columns.
  std::size_t start = 0;
  while (start < usage.size()) {
    std::size_t end = usage.find('\n', start);
    // Every line, the last included, must end in a newline; stopping here also keeps end - start
    // from being computed with npos.
    ASSERT_NE(end, std::string::npos);
    // At most 79 characters come before each newline, so the text fits an 80-column console
    // without wrapping.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
  // The expected text is assembled from the build's macros. VN818FW_TEST_BUILD is joined by
  // literal concatenation, so it must expand to a string literal.
  EXPECT_EQ(VersionText(),
            std::string("vn818fw ") + VN818FW_TEST_VERSION + " (" VN818FW_TEST_BUILD ")\n");
}

TEST(CommandLine, BadInputIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The ending for errors with no nearby option. When NearestOption finds one, '; did you mean
  // ...?' takes its place, as for --plna and -plan.
  const std::string see = "; see vn818fw --help\n";
  const Case cases[] = {
      {{"--plna", "a.ini"}, "vn818fw: unknown option '--plna'; did you mean --plan?\n"},
      {{"a.ini", "--dry-run"}, "vn818fw: unknown option '--dry-run'" + see},
      {{"a.ini", "-p"}, "vn818fw: unknown option '-p'" + see},
      {{"a.ini", "-plan"}, "vn818fw: unknown option '-plan'; did you mean --plan?\n"},
      {{"a.ini", "--bogus=1"}, "vn818fw: unknown option '--bogus=1'" + see},
      {{"a.ini", "---plan"}, "vn818fw: unknown option '---plan'; did you mean --plan?\n"},
      {{"-x", "--", "a.ini"}, "vn818fw: unknown option '-x'" + see},
      // An unknown option also stops help: the command line is wrong either way.
      {{"--help", "--bogus"}, "vn818fw: unknown option '--bogus'" + see},
      {{"a.ini", "--only"}, "vn818fw: --only needs a serial" + see},
      {{"--only", "--plan", "a.ini"}, "vn818fw: --only needs a serial" + see},
      {{"--only=", "a.ini"}, "vn818fw: --only needs a serial" + see},
      {{"--only", "", "a.ini"}, "vn818fw: --only needs a serial" + see},
      {{"--only", "123456789", "a.ini"},
       "vn818fw: the serial '123456789' is longer than 8 bytes" + see},
      {{"--only", "SN1", "--only=SN0000001X"},
       "vn818fw: the serial 'SN0000001X' is longer than 8 bytes" + see},
      // Eight characters, nine bytes in UTF-8.
      {{"--only",
        "SN\xc3\xa9"
        "00001",
        "a.ini"},
       "vn818fw: the serial 'SN\xc3\xa9"
       "00001' is longer than 8 bytes" +
           see},
      {{"a.ini", "--record"}, "vn818fw: --record needs a file name" + see},
      {{"--record=", "a.ini"}, "vn818fw: --record needs a file name" + see},
      {{"--record", "a", "--record", "b"}, "vn818fw: --record may be given once" + see},
      {{"--plan=yes", "a.ini"}, "vn818fw: --plan takes no value" + see},
      {{"--check=1", "a.ini"}, "vn818fw: --check takes no value" + see},
      {{"--check", "a.ini", "--plan"}, "vn818fw: --plan and --check exclude each other" + see},
      {{"a.ini", "--keep-going=0"}, "vn818fw: --keep-going takes no value" + see},
      {{"--help=1"}, "vn818fw: --help takes no value" + see},
      {{"a.ini", "--force=1"}, "vn818fw: --force takes no value" + see},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ParsedCommand command = Parse(c.args);
    EXPECT_EQ(command.action, CommandAction::kError);
    // The whole text is compared, the trailing newline included.
    EXPECT_EQ(command.text, c.line);
  }
}

// NearestOption suggests the option within one or a few slips of what was typed, ignoring case.
// Extra leading dashes and a '=value' do not count, and a name that is too short or too far off
// gets no guess.
TEST(CommandLine, AMistypedOptionNamesTheNearestOne) {
  struct Case {
    const char* typed;
    const char* nearest;  // "" when none is close enough
  };
  const Case cases[] = {
      // One slip: a letter swapped, dropped, doubled, changed, or in the wrong case.
      {"--plna", "--plan"},
      {"--pla", "--plan"},
      {"--summmary", "--summary"},
      {"--sumary", "--summary"},
      {"--recrod", "--record"},
      {"--verison", "--version"},
      {"--halp", "--help"},
      {"--onyl", "--only"},
      {"--chekc", "--check"},
      {"--PLAN", "--plan"},
      // Longer names allow more slips; the dashes and a value do not count.
      {"--keepgoing", "--keep-going"},
      {"--keep_goin", "--keep-going"},
      {"-summary", "--summary"},
      {"---plan", "--plan"},
      {"--recod=run.jsonl", "--record"},
      // Nothing close: no guess.
      {"-p", ""},
      {"--pl", ""},
      {"--dry-run", ""},
      {"--bogus", ""},
      {"--verbose", ""},
      {"--x", ""},
      {"--", ""},
      {"---", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // An empty result means no suggestion; the parser then ends the error line with '; see vn818fw
    // --help' instead.
    EXPECT_EQ(NearestOption(c.typed), c.nearest);
  }
}

// SerialSelected compares each --only entry with an 8-byte serial field, exactly and
// case-sensitively. The field ends at its first zero byte or after all eight bytes.
TEST(CommandLine, SerialSelection) {
  // All eight bytes are used, so this serial has no terminator.
  const unsigned char full[8] = {'S', 'N', '0', '0', '0', '0', '0', '1'};
  const unsigned char shortSerial[8] = {'S', 'N', '1', 0, 0, 0, 0, 0};
  const unsigned char innerZero[8] = {'S', 'N', 0, 'X', 0, 0, 0, 0};
  struct Case {
    std::vector<std::string> only;
    const unsigned char* serial;
    bool selected;
  };
  const Case cases[] = {
      {{}, full, true},
      {{"SN000001"}, full, true},
      {{"SN1", "SN000001"}, full, true},
      {{"SN00000"}, full, false},  // a prefix is not the serial
      {{"sn000001"}, full, false},
      {{"SN1"}, shortSerial, true},
      {{"SN"}, innerZero, true},  // the serial line stops at the first zero byte
      {{"SN1"}, innerZero, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.only));
    EXPECT_EQ(SerialSelected(c.only, c.serial), c.selected);
  }
}

}  // namespace
}  // namespace vn
