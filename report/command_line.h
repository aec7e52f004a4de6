// The report's command line: vn818fw-report [--csv FILE] [--html FILE] [--since YYYY-MM-DD]
// RECORD...
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vn::report {

struct ReportCommand {
  enum Action { kReport, kHelp, kVersion, kError } action = kReport;
  std::string csv;                                                // empty: no CSV file
  std::string html;                                               // empty: no HTML page
  std::int64_t since = std::numeric_limits<std::int64_t>::min();  // a TimeValue
  std::vector<std::string> records;
  std::string text;  // the help, the version, or the one line that says what is wrong
};

ReportCommand ParseReportCommand(int argc, const char* const* argv);

}  // namespace vn::report
