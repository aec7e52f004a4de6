// The report's three forms: text for the console, CSV for a spreadsheet, one HTML page. Each
// takes the rows in report order; every text from a record is escaped for its form.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fleet.h"

namespace vn::report {

void WriteText(std::ostream& out, const std::vector<PrinterRow>& rows);

// UTF-8 with a byte order mark, CRLF line ends, quoted as RFC 4180 asks.
void WriteCsv(std::ostream& out, const std::vector<PrinterRow>& rows);
// One cell: quoted when it holds a comma, a quote or a line end; a leading ' when it begins
// with a character a spreadsheet would take for the start of a formula.
std::string CsvCell(std::string_view text);

// One self-contained page: inline style and SVG, no script, nothing fetched.
void WriteHtml(std::ostream& out, const std::vector<PrinterRow>& rows);
std::string HtmlEscape(std::string_view text);

// Writes a file whole or not at all: into a temporary file beside it, renamed over it once
// complete. False with the reason otherwise; the temporary file is removed.
bool WriteFileWhole(const std::string& path, const std::function<void(std::ostream&)>& write,
                    std::string& reason);

}  // namespace vn::report
