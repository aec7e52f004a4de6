// The three forms of the report: CSV cells and file, the HTML page's escaping, the text.
#include "writers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vn::report {
namespace {

TEST(Csv, Cells) {
  struct Case {
    std::string text, cell;
  } cases[] = {
      {"VN004217", "VN004217"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nend", "\"line\nend\""},
      // A spreadsheet must never take a record's text for a formula.
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=1,2", "\"'=1,2\""},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

PrinterRow Row(const std::string& serial) {
  PrinterRow row;
  row.serial = serial;
  row.serialHex = "3c623e583c2f623e";
  row.computer = "SERVICE-PC7";
  row.lastSeen = "2026-03-02T10:00:00.000Z";
  row.outcome = "failed";
  row.versions = {"01.00", "01.20", "", "00.11"};
  row.error = "MAIN download: Error: USB communication error(2600)";
  row.group = RowGroup::kFailed;
  return row;
}

TEST(Csv, File) {
  std::ostringstream out;
  WriteCsv(out, {Row("VN, \"1\""), Row("=cmd")});
  EXPECT_EQ(out.str(),
            "\xEF\xBB\xBF"
            "serial,serial_hex,computer,last_seen,outcome,verified,USB,MAIN,DSP,TABLE,density,"
            "unfinished,error\r\n"
            "\"VN, \"\"1\"\"\",3c623e583c2f623e,SERVICE-PC7,2026-03-02T10:00:00.000Z,failed,,"
            "01.00,01.20,,00.11,,,MAIN download: Error: USB communication error(2600)\r\n"
            "'=cmd,3c623e583c2f623e,SERVICE-PC7,2026-03-02T10:00:00.000Z,failed,,"
            "01.00,01.20,,00.11,,,MAIN download: Error: USB communication error(2600)\r\n");
}

TEST(Html, Escape) {
  EXPECT_EQ(HtmlEscape("<b>X</b> & 'q' \"d\""),
            "&lt;b&gt;X&lt;/b&gt; &amp; &#39;q&#39; &quot;d&quot;");
  EXPECT_EQ(HtmlEscape(std::string("a\0b\x1b", 4)),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(HtmlEscape("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
}

// Every text from a record is escaped wherever the page shows it: the table, the history, the
// chart's labels.
TEST(Html, RecordTextsNeverBecomeMarkup) {
  PrinterRow row = Row("<b>X</b>");
  row.computer = "<i>PC</i>";
  row.versions[0] = "<svg onload=x>";
  row.history.push_back({{}, "<t>", "<c>", "<o>", "<s>"});
  std::ostringstream out;
  WriteHtml(out, {row});
  std::string page = out.str();
  for (const char* raw : {"<b>X", "<i>PC", "<svg onload", "<t>", "<c>", "<o>", "<s>"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("&lt;b&gt;X&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;svg onload=x&gt;"), std::string::npos);
  // Nothing is fetched: no script, no link to elsewhere.
  for (const char* outside : {"<script", "<link", "src=", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST(Text, CountsAndOneLinePerPrinter) {
  PrinterRow row = Row("VN\x1b[2J");
  std::ostringstream out;
  WriteText(out, {row, Row("VN2")});
  std::string text = out.str();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "2 printers: 2 failed; 0 with an unfinished download, 0 not verified");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);  // no escape sequence reaches a terminal
  EXPECT_NE(text.find("VN?[2J"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);  // counts, blank, head, 2 rows
}

}  // namespace
}  // namespace vn::report
