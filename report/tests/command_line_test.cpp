// The report's command line.
#include "command_line.h"

#include <gtest/gtest.h>

#include "record_line.h"

namespace vn::report {
namespace {

// Puts the program name in front as argv[0], so each case lists only the real arguments. The
// vector owns the pointer array for the duration of the call.
ReportCommand Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vn818fw-report");
  return ParseReportCommand(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ReportCommandLine, Accepted) {
  // Expects both option forms ("--csv out.csv" and "--html=out.html") to work. "-" is kept as a
  // record name. Everything after "--" is a record even if it starts with dashes. Records keep the
  // order they were given in.
  ReportCommand command = Parse({"--csv", "out.csv", "a.jsonl", "--html=out.html", "-", "--since",
                                 "2024-02-29", "--", "--odd.jsonl"});
  ASSERT_EQ(command.action, ReportCommand::kReport) << command.text;
  EXPECT_EQ(command.csv, "out.csv");
  EXPECT_EQ(command.html, "out.html");
  // A --since day becomes the time value of its midnight; 2024-02-29 is accepted because 2024 is a
  // leap year.
  EXPECT_EQ(command.since, TimeValue("2024-02-29T00:00:00"));
  EXPECT_EQ(command.records, (std::vector<std::string>{"a.jsonl", "-", "--odd.jsonl"}));

  EXPECT_EQ(Parse({"--help"}).action, ReportCommand::kHelp);
  // "/?" asks for help just as "--help" does.
  EXPECT_EQ(Parse({"/?"}).action, ReportCommand::kHelp);
  ReportCommand version = Parse({"--version"});
  EXPECT_EQ(version.action, ReportCommand::kVersion);
  // rfind(prefix, 0) == 0 means the text starts with the prefix: the program name, the version and
  // " (".
  EXPECT_EQ(version.text.rfind(std::string("vn818fw-report ") + VN818FW_TEST_VERSION + " (", 0),
            0u);
}

TEST(ReportCommandLine, WrongOnesSayWhatInOneLine) {
  struct Case {
    std::vector<const char*> arguments;
    const char* says;
  } cases[] = {
      {{}, "no record given"},
      {{"--csv", "x.csv"}, "no record given"},
      {{"--bogus", "a.jsonl"}, "unknown option '--bogus'"},
      {{"a.jsonl", "--csv"}, "--csv needs a file name"},
      {{"--csv=", "a.jsonl"}, "--csv needs a value"},
      {{"--csv", "x", "--csv", "y", "a.jsonl"}, "--csv may be given once"},
      {{"--since", "2024-02-30", "a.jsonl"}, "--since needs a day as YYYY-MM-DD, not '2024-02-30'"},
      {{"--since", "13.05.2024", "a.jsonl"}, "--since needs a day as YYYY-MM-DD, not '13.05.2024'"},
      {{"--since", "2024-05-13T10:00", "a.jsonl"}, "--since needs a day as YYYY-MM-DD"},
      {{"--csv", "same", "--html", "same", "a.jsonl"}, "--csv and --html name the same file"},
      {{"--version=1"}, "--version takes no value"},
      {{"", "a.jsonl"}, "a record name is empty"},
  };
  // Among the cases, "--csv=" with an empty value gets a different message from "--csv" at the end
  // with no value after it. 2024-02-30 fails as a day that does not exist.
  for (const Case& c : cases) {
    ReportCommand command = Parse(c.arguments);
    EXPECT_EQ(command.action, ReportCommand::kError) << c.says;
    EXPECT_EQ(command.text.rfind(std::string("vn818fw-report: ") + c.says, 0), 0u) << command.text;
    // The first '\n' must be the last character, so every error message is exactly one line.
    EXPECT_EQ(command.text.find('\n'), command.text.size() - 1) << command.text;
  }
}

}  // namespace
}  // namespace vn::report
