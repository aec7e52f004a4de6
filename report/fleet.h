// What the records tell of each printer of a fleet. Lines are taken as they are read, in any
// order: every fact keeps the place of the line it came from (its time, then the order the
// lines were given in), and a fact from an earlier place never overwrites one from a later.
// So the inputs need no sorting and the memory grows with the printers, not with the lines.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "record_line.h"

namespace vn::report {

// Where a line stands among all lines: its time, then its place in the order given.
struct LinePlace {
  std::int64_t time = std::numeric_limits<std::int64_t>::min();
  std::uint64_t sequence = 0;
  friend auto operator<=>(const LinePlace&, const LinePlace&) = default;
};

// One run as it touched one printer.
struct HistoryEntry {
  LinePlace first;   // the run's first line that names the printer
  std::string time;  // that line's time
  std::string computer;
  std::string outcome;  // empty when the run recorded none (it was killed, or is still going)
  std::string sent;     // "MAIN 01.00 -> 01.20, DSP 01.00 -> 01.05", from the outcome or, when
                        // there is none, from the downloads announced
};

// The rows come in groups, in this order.
enum class RowGroup { kUnfinished, kFailed, kNotVerified, kOther };

struct PrinterRow {
  std::string serial;
  std::string serialHex;
  std::string computer;
  std::string lastSeen;
  std::string outcome;
  std::string verified;                 // "true", "false" or empty
  std::array<std::string, 4> versions;  // kComponents order
  std::string density;
  std::string unfinished;  // "MAIN DSP"
  std::string error;       // "MAIN download: Error: ..."
  RowGroup group = RowGroup::kOther;
  std::vector<HistoryEntry> history;  // by time; only when the fleet keeps it
};

struct FleetOptions {
  bool keepHistory = false;  // the HTML page shows it; the text and CSV do not need it
  std::int64_t since = std::numeric_limits<std::int64_t>::min();  // lines before are left out
};

class Fleet {
 public:
  explicit Fleet(FleetOptions options = {}) : options_(options) {}

  // Takes one line read whole. False when it is not a record line this report can use: of
  // another format, or without a field its event needs; nothing is taken from it then.
  // `sequence` grows with every line, across all inputs, in the order they were given.
  bool Take(const RecordLine& line, std::uint64_t sequence);

  // Every printer a line named, in report order.
  std::vector<PrinterRow> Rows() const;
  // The same, leaving the fleet empty: what it held moves into the rows.
  std::vector<PrinterRow> TakeRows();

  // One run of one printer while the lines come in.
  struct HistoryRun {
    std::string run;
    HistoryEntry entry;
    LinePlace outcomeAt;
    std::string announced;  // the downloads announced, for a run that recorded no outcome
  };

 private:
  struct Fact {
    LinePlace at;
    std::string text;
  };
  struct Outcome {
    LinePlace at;
    std::string outcome;
    BoolField::Kind verified = BoolField::kNull;
    std::string error;
  };
  // A download of one run of one component: announced and waiting for its outcome, or (lines
  // out of order) an outcome that waits for its announcement.
  struct OpenDownload {
    std::string run;
    LinePlace at;
    bool announced = false;
  };
  struct Downloads {
    LinePlace lastOk;  // the latest download that went through whole
    std::vector<OpenDownload> open;
  };
  struct Printer {
    std::string serialHex;
    LinePlace named;
    std::string serial, computer, lastSeen;
    Outcome worked;  // the latest outcome of a run that touched the printer
    Outcome idle;    // the latest "passed_over" or "not_reached"
    std::array<Fact, 4> versions;
    Fact density;
    std::array<Downloads, 4> downloads;
    std::vector<HistoryRun> runs;
  };

  Printer& Named(const std::string& serialHex, const std::string& serial, const RecordLine& line,
                 LinePlace place);
  HistoryRun* Run(Printer& printer, const RecordLine& line, LinePlace place);
  void TakeOutcome(Printer& printer, const RecordLine& line, LinePlace place);
  void TakeAnnounced(Printer& printer, const RecordLine& line, LinePlace place);
  void TakeFinished(Printer& printer, const RecordLine& line, LinePlace place);
  PrinterRow Row(const Printer& printer) const;

  FleetOptions options_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Printer> printers_;
};

// The numbers at the top of the report.
struct FleetCounts {
  std::size_t printers = 0;
  std::vector<std::pair<std::string, std::size_t>> outcomes;  // known outcomes first
  std::size_t unfinished = 0;
  std::size_t notVerified = 0;
};
FleetCounts CountRows(const std::vector<PrinterRow>& rows);

// How many printers run each version of one component, by version; "" for not known.
std::map<std::string, std::size_t> VersionCounts(const std::vector<PrinterRow>& rows,
                                                 std::size_t component);

}  // namespace vn::report
