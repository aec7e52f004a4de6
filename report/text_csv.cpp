// The text report and the CSV file.
#include <algorithm>

#include "writers.h"

namespace vn::report {

namespace {

// The cells of a row in the order of the CSV's columns.
std::vector<std::string_view> Cells(const PrinterRow& row) {
  // Thirteen cells in the order of the CSV header and of the text table's heading; both writers
  // pair them with their column names by position, so a new field must be added here and in both
  // headings.
  return {row.serial,   row.serialHex,   row.computer,    row.lastSeen,    row.outcome,
          row.verified, row.versions[0], row.versions[1], row.versions[2], row.versions[3],
          row.density,  row.unfinished,  row.error};
}

// A record's text for a terminal: control characters (an escape sequence in a serial) shown
// as '?'.
std::string ForConsole(std::string_view text) {
  std::string out(text);
  // Bytes below 0x20 and 0x7F become '?'; bytes from 0x80 up never match, whether char is signed
  // or not, so UTF-8 text passes through.
  std::replace_if(
      out.begin(), out.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }, '?');
  return out.empty() ? std::string("-") : out;
}

// Characters, not bytes, for the columns: a UTF-8 sequence counts once.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes (10xxxxxx) are not counted: "é" is two bytes but width 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

void WriteText(std::ostream& out, const std::vector<PrinterRow>& rows) {
  FleetCounts counts = CountRows(rows);
  out << counts.printers << (counts.printers == 1 ? " printer" : " printers");
  // The first outcome follows ": " and each later one ", ", giving "2 printers: 2 failed".
  const char* separator = ": ";
  for (const auto& [outcome, count] : counts.outcomes) {
    out << separator << count << ' ' << outcome;
    separator = ", ";
  }
  out << "; " << counts.unfinished << " with an unfinished download, " << counts.notVerified
      << " not verified\n";
  // With no rows, only the counts line is written: no blank line and no heading.
  if (rows.empty()) return;

  std::vector<std::vector<std::string>> table;
  table.push_back({"SERIAL", "SERIAL_HEX", "COMPUTER", "LAST SEEN", "OUTCOME", "VERIFIED", "USB",
                   "MAIN", "DSP", "TABLE", "DENSITY", "UNFINISHED", "ERROR"});
  for (const PrinterRow& row : rows) {
    std::vector<std::string> line;
    for (std::string_view cell : Cells(row)) line.push_back(ForConsole(cell));
    table.push_back(std::move(line));
  }
  // Each column is as wide as its widest cell, the heading included.
  std::vector<std::size_t> widths(table.front().size(), 0);
  for (const auto& line : table) {
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], Width(line[i]));
  }
  out << '\n';
  for (const auto& line : table) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Every column but the last is padded to its width plus two spaces: a 3-wide cell in an
      // 8-wide column gets 7 spaces. The last gets none, so no line ends in spaces.
      if (i + 1 < line.size()) text.append(widths[i] - Width(line[i]) + 2, ' ');
    }
    out << text << '\n';
  }
}

std::string CsvCell(std::string_view text) {
  std::string cell;
  // The formula guard runs before quoting so the apostrophe lands inside the quotes: "=1,2"
  // becomes '=1,2 and then "'=1,2".
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    cell += '\'';
  }
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void WriteCsv(std::ostream& out, const std::vector<PrinterRow>& rows) {
  out << "\xEF\xBB\xBF"
         "serial,serial_hex,computer,last_seen,outcome,verified,USB,MAIN,DSP,TABLE,density,"
         "unfinished,error\r\n";
  for (const PrinterRow& row : rows) {
    std::string line;
    for (std::string_view cell : Cells(row)) {
      line += CsvCell(cell);
      line += ',';
    }
    // The comma after the last cell is overwritten with CR, and the LF follows, giving CRLF
    // without a trailing separator; Cells always yields thirteen cells, so the line is never
    // empty.
    line.back() = '\r';
    out << line << '\n';
  }
}

}  // namespace vn::report
