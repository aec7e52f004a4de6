// The fleet report's line reader and model on any bytes: the input is a record, fed once whole
// and once cut at a place the input's first byte chooses. Both must give the same report, every
// line must be counted, and each form of the report must be made without a fault.
#include <sstream>
#include <string_view>

#include "fleet.h"
#include "fuzz_support.h"
#include "inputs.h"
#include "writers.h"

namespace {

struct Fed {
  std::vector<vn::report::PrinterRow> rows;
  std::uint64_t lines = 0;
  std::uint64_t skipped = 0;
};

Fed Feed(std::string_view record, std::size_t cut) {
  vn::report::FleetOptions options;
  options.keepHistory = true;
  vn::report::Fleet fleet(options);
  std::uint64_t sequence = 0;
  vn::report::LineFeeder feeder(fleet, sequence);
  feeder.Feed(record.substr(0, cut));
  feeder.Feed(record.substr(cut));
  feeder.Finish();
  return {fleet.Rows(), feeder.Lines(), feeder.Skipped()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cut = data[0] % size;
  std::string_view record(reinterpret_cast<const char*>(data) + 1, size - 1);
  Fed whole = Feed(record, record.size());
  Fed cutOnce = Feed(record, cut);
  FUZZ_CHECK(whole.lines == cutOnce.lines && whole.skipped == cutOnce.skipped);
  FUZZ_CHECK(whole.rows.size() == cutOnce.rows.size());
  FUZZ_CHECK(whole.skipped <= whole.lines);
  for (std::size_t i = 0; i < whole.rows.size(); ++i) {
    FUZZ_CHECK(whole.rows[i].serialHex == cutOnce.rows[i].serialHex);
    FUZZ_CHECK(whole.rows[i].outcome == cutOnce.rows[i].outcome);
    FUZZ_CHECK(whole.rows[i].unfinished == cutOnce.rows[i].unfinished);
    if (i > 0) FUZZ_CHECK(whole.rows[i - 1].group <= whole.rows[i].group);
  }

  std::ostringstream text, csv, html;
  vn::report::WriteText(text, whole.rows);
  vn::report::WriteCsv(csv, whole.rows);
  vn::report::WriteHtml(html, whole.rows);
  // A CSV line per printer after the head: a line end inside a cell is always quoted.
  std::string table = csv.str();
  std::size_t lineEnds = 0;
  bool quoted = false;
  for (char c : table) {
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) ++lineEnds;
  }
  FUZZ_CHECK(lineEnds == whole.rows.size() + 1);
  for (const vn::report::PrinterRow& row : whole.rows) {
    FUZZ_CHECK(html.str().find(vn::report::HtmlEscape(row.serial)) != std::string::npos);
  }
  return 0;
}
