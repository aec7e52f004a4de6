// The HTML page, and writing an output file whole.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "writers.h"

#ifndef VN818FW_VERSION
#error "VN818FW_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace vn::report {

// Escapes the five characters that end text or a quoted attribute, so the result may sit in
// element content or a double-quoted attribute value. Each escape only lengthens the text, hence
// the reserve: "a<b" becomes "a&lt;b".
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // A control character is no text a page may hold: shown as the replacement character.
        if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

// The page's whole stylesheet, put in its <style> element so the HTML file needs nothing beside
// it. Its class names must match what Count, GroupClass and WriteHtml write: count alert/warn,
// tbody unfinished/failed/not-verified, td mark/error, hex, tr history.
constexpr const char* kStyle = R"(
body { font-family: system-ui, "Segoe UI", Arial, sans-serif; margin: 1.5em; color: #1d1d1f; }
h1 { font-size: 1.5em; margin: 0 0 .6em; }
h2 { font-size: 1.15em; margin: 1.4em 0 .5em; }
.counts { display: flex; flex-wrap: wrap; gap: .6em; }
.count { border: 1px solid #c8c8cc; border-radius: 6px; padding: .4em .9em; min-width: 6em; }
.count b { display: block; font-size: 1.5em; }
.count.alert { border-color: #c62828; background: #fdecea; }
.count.warn { border-color: #b26a00; background: #fff4d6; }
.charts { display: flex; flex-wrap: wrap; gap: 1.2em 2em; }
figure { margin: 0; }
figcaption { font-weight: bold; margin-bottom: .2em; }
svg text { font: 12px system-ui, "Segoe UI", Arial, sans-serif; fill: #1d1d1f; }
svg rect { fill: #3a6ea5; }
table { border-collapse: collapse; font-size: .9em; }
th, td { padding: .3em .55em; text-align: left; vertical-align: top; white-space: nowrap; }
th { background: #e8e8ec; position: sticky; top: 0; }
tbody tr:first-child td { border-top: 1px solid #c8c8cc; }
td.error { white-space: normal; min-width: 16em; }
td.mark { font-weight: bold; white-space: normal; max-width: 7em; }
tbody.unfinished tr:first-child td { background: #ffd9b3; }
tbody.unfinished td.mark { color: #9a3b00; }
tbody.failed tr:first-child td { background: #f8d0d0; }
tbody.failed td.mark { color: #b00020; }
tbody.not-verified tr:first-child td { background: #fff1c2; }
tr.history td { padding-top: 0; }
details summary { cursor: pointer; color: #555; }
details ol { margin: .2em 0 .4em; padding-left: 1.6em; }
.hex { font-family: ui-monospace, Consolas, monospace; }
footer { margin-top: 2em; color: #666; font-size: .85em; }
)";

// The tbody class that colours a printer's rows; kOther gives an empty class, which no rule in
// kStyle matches, so those rows stay plain.
const char* GroupClass(RowGroup group) {
  switch (group) {
    case RowGroup::kUnfinished:
      return "unfinished";
    case RowGroup::kFailed:
      return "failed";
    case RowGroup::kNotVerified:
      return "not-verified";
    case RowGroup::kOther:
      break;
  }
  return "";
}

// The words in a row's first (mark) cell; kOther leaves that cell empty.
const char* GroupMark(RowGroup group) {
  switch (group) {
    case RowGroup::kUnfinished:
      return "Unfinished download";
    case RowGroup::kFailed:
      return "Failed";
    case RowGroup::kNotVerified:
      return "Not verified";
    case RowGroup::kOther:
      break;
  }
  return "";
}

// The colour class is added only when the count is above zero and a kind is given: Count(out, 0,
// "not verified", "warn") writes class="count", with 3 it writes class="count warn", so a zero
// never shows as an alert.
void Count(std::ostream& out, std::size_t count, std::string_view what, const char* kind = "") {
  out << "<div class=\"count" << (*kind && count > 0 ? " " : "") << (count > 0 ? kind : "")
      << "\"><b>" << count << "</b>" << HtmlEscape(what) << "</div>\n";
}

// One bar per version (the most common, with the rest together when there are many), longest
// bar the most printers.
void Chart(std::ostream& out, const std::vector<PrinterRow>& rows, std::size_t component) {
  constexpr std::size_t kMaxBars = 12;
  std::map<std::string, std::size_t> counts = VersionCounts(rows, component);
  std::vector<std::pair<std::string, std::size_t>> bars(counts.begin(), counts.end());
  // Over twelve versions: order by count, most first, ties by name, keep the eleven most common
  // and fold the rest into one last bar. With 15 versions that is 11 named bars plus "4 other
  // versions"; exactly twelve are shown as they are.
  if (bars.size() > kMaxBars) {
    std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::size_t rest = 0;
    for (std::size_t i = kMaxBars - 1; i < bars.size(); ++i) rest += bars[i].second;
    std::size_t others = bars.size() - (kMaxBars - 1);
    bars.resize(kMaxBars - 1);
    // The kept bars go back into version-name order, the order the map gives when nothing is
    // folded.
    std::sort(bars.begin(), bars.end());
    bars.emplace_back(std::to_string(others) + " other versions", rest);
  }
  // Starting at 1 keeps the division below from dividing by zero when there are no bars.
  std::size_t most = 1;
  for (const auto& bar : bars) most = std::max(most, bar.second);

  constexpr int kLabel = 120, kBar = 200, kRow = 20;
  int height = static_cast<int>(bars.size()) * kRow + 4;
  std::string name(kComponents[component]);
  out << "<figure><figcaption>" << name
      << "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\""
      << " width=\"" << kLabel + kBar + 60 << "\" height=\"" << height << "\" role=\"img\""
      << " aria-label=\"" << name << " versions\">\n";
  int y = 2;
  for (const auto& [version, count] : bars) {
    // Bar length is count * 200 / most in whole pixels, at least 1 so a small count stays visible:
    // with most 40, a count of 3 draws 15 px and the longest bar 200 px.
    int width = std::max(1, static_cast<int>(count * kBar / most));
    std::string label = version.empty() ? std::string("not known") : version;
    // The label ends 6 px left of the bar and the count starts 5 px past its end, which is why the
    // SVG is 60 px wider than label plus bar; y + 14 is the text baseline inside the 20 px row.
    out << "<text x=\"" << kLabel - 6 << "\" y=\"" << y + 14 << "\" text-anchor=\"end\">"
        << HtmlEscape(label) << "</text><rect x=\"" << kLabel << "\" y=\"" << y + 2 << "\" width=\""
        << width << "\" height=\"" << kRow - 5 << "\"><title>" << HtmlEscape(label) << ": " << count
        << "</title></rect><text x=\"" << kLabel + width + 5 << "\" y=\"" << y + 14 << "\">"
        << count << "</text>\n";
    y += kRow;
  }
  out << "</svg></figure>\n";
}

// A collapsed list, one item per run in the order given. The sent text is called "announced" when
// the run has no outcome and "sent" when it has one.
void HistoryList(std::ostream& out, const std::vector<HistoryEntry>& history) {
  out << "<details><summary>History: " << history.size() << (history.size() == 1 ? " run" : " runs")
      << "</summary><ol>\n";
  for (const HistoryEntry& entry : history) {
    out << "<li>" << HtmlEscape(entry.time) << " on " << HtmlEscape(entry.computer) << ": ";
    if (entry.outcome.empty()) {
      out << "no outcome recorded";
      if (!entry.sent.empty()) out << "; announced " << HtmlEscape(entry.sent);
    } else {
      out << HtmlEscape(entry.outcome);
      if (!entry.sent.empty()) out << "; sent " << HtmlEscape(entry.sent);
    }
    out << "</li>\n";
  }
  out << "</ol></details>";
}

}  // namespace

// One page in one pass: count boxes, one bar chart per component, then a table with one tbody per
// printer, so a printer's row and its optional history row share the group's colouring.
void WriteHtml(std::ostream& out, const std::vector<PrinterRow>& rows) {
  FleetCounts counts = CountRows(rows);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>Printer fleet report</title>\n<style>"
      << kStyle << "</style>\n</head>\n<body>\n<h1>Printer fleet report</h1>\n";

  out << "<section class=\"counts\">\n";
  Count(out, counts.printers, counts.printers == 1 ? "printer" : "printers");
  for (const auto& [outcome, count] : counts.outcomes) {
    Count(out, count, outcome, outcome == "failed" ? "alert" : "");
  }
  Count(out, counts.unfinished, "with an unfinished download", "alert");
  Count(out, counts.notVerified, "not verified", "warn");
  out << "</section>\n";

  out << "<h2>Versions the printers run</h2>\n<section class=\"charts\">\n";
  for (std::size_t i = 0; i < kComponents.size(); ++i) Chart(out, rows, i);
  out << "</section>\n";

  // Fourteen columns. The four version headings line up with the cells only while row.versions
  // holds one entry per heading, in this order.
  out << "<h2>Printers</h2>\n<table>\n<thead><tr><th></th><th>Serial</th><th>Serial (hex)</th>"
         "<th>Computer</th><th>Last seen</th><th>Outcome</th><th>Verified</th><th>USB</th>"
         "<th>MAIN</th><th>DSP</th><th>TABLE</th><th>Density</th><th>Unfinished</th>"
         "<th>Error</th></tr></thead>\n";
  for (const PrinterRow& row : rows) {
    out << "<tbody class=\"" << GroupClass(row.group) << "\"><tr><td class=\"mark\">"
        << GroupMark(row.group) << "</td><td class=\"serial\">" << HtmlEscape(row.serial)
        << "</td><td class=\"hex\">" << HtmlEscape(row.serialHex) << "</td><td>"
        << HtmlEscape(row.computer) << "</td><td>" << HtmlEscape(row.lastSeen) << "</td><td>"
        << HtmlEscape(row.outcome) << "</td><td>" << HtmlEscape(row.verified) << "</td>";
    for (const std::string& version : row.versions) out << "<td>" << HtmlEscape(version) << "</td>";
    out << "<td>" << HtmlEscape(row.density) << "</td><td>" << HtmlEscape(row.unfinished)
        << "</td><td class=\"error\">" << HtmlEscape(row.error) << "</td></tr>\n";
    if (!row.history.empty()) {
      // The history spans the thirteen columns after the empty mark cell.
      out << "<tr class=\"history\"><td></td><td colspan=\"13\">";
      HistoryList(out, row.history);
      out << "</td></tr>\n";
    }
    out << "</tbody>\n";
  }
  // VN818FW_VERSION must be a string literal: it is joined to the text around it at compile time.
  out << "</table>\n<footer>Made by vn818fw-report " VN818FW_VERSION
         " from the run records.</footer>\n</body>\n</html>\n";
}

// Writes into a sibling file named path plus ".part" and up to six digits, then renames it over
// the target, so the target holds either its old content or the whole new one. On failure the
// temporary is removed, `reason` says why, and false comes back.
bool WriteFileWhole(const std::string& path, const std::function<void(std::ostream&)>& write,
                    std::string& reason) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::uint64_t tag = 0;
  try {
    // std::random_device may throw when no source is available; the clock's tick count serves
    // instead. Only tag % 1000000 is used: a tag of 123456789 gives ".part456789".
    tag = std::random_device()();
  } catch (const std::exception&) {
    tag = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  fs::path temporary = target;
  temporary += ".part" + std::to_string(tag % 1000000);
  {
    // Reset so a stale errno is not reported; the stream need not set it, hence the fallback
    // texts.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      reason = errno != 0 ? std::strerror(errno) : "it cannot be made";
      return false;
    }
    errno = 0;
    write(out);
    // Closing flushes the last buffered bytes; testing the stream after close catches a failure
    // there as well as one in `write`, which can report only through the stream's state.
    out.close();
    if (!out) {
      reason = errno != 0 ? std::strerror(errno) : "writing failed";
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    reason = error.message();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace vn::report
