// vn818fw-report: every printer of a fleet from the run records of its PCs.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "fleet.h"
#include "inputs.h"
#include "writers.h"

namespace {

void Error(const std::string& line) {
  std::fprintf(stderr, "vn818fw-report: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vn::report;
  // Exit 2 for a command line that cannot be used; help and version exit 1 only when standard
  // output cannot be flushed.
  ReportCommand command = ParseReportCommand(argc, argv);
  switch (command.action) {
    case ReportCommand::kError:
      std::fputs(command.text.c_str(), stderr);
      return 2;
    case ReportCommand::kHelp:
    case ReportCommand::kVersion:
      std::fputs(command.text.c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case ReportCommand::kReport:
      break;
  }

  FleetOptions options;
  // History is kept only when an HTML file is asked for.
  options.keepHistory = !command.html.empty();
  options.since = command.since;
  Fleet fleet(options);
  std::vector<std::string> messages;
  bool complete = ReadInputs(command.records, stdin, fleet, messages);
  for (const std::string& message : messages) Error(message);
  std::vector<PrinterRow> rows = fleet.TakeRows();

  // The text report is built whole and written with one fwrite, so one check finds a failed write.
  std::ostringstream text;
  WriteText(text, rows);
  std::string report = text.str();
  if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
      std::fflush(stdout) != 0) {
    Error("cannot write the report to standard output");
    complete = false;
  }

  struct Output {
    const std::string& path;
    void (*write)(std::ostream&, const std::vector<PrinterRow>&);
  };
  // The CSV and HTML files are written independently: one failing does not stop the other, it only
  // sets the exit code to 1.
  for (const Output& output : {Output{command.csv, &WriteCsv}, Output{command.html, &WriteHtml}}) {
    if (output.path.empty()) continue;
    std::string reason;
    if (!WriteFileWhole(
            output.path, [&](std::ostream& out) { output.write(out, rows); }, reason)) {
      Error("cannot write " + output.path + ": " + reason);
      complete = false;
    }
  }
  // 1 when an input could not be read or an output not written; skipped lines alone leave it 0.
  return complete ? 0 : 1;
}
