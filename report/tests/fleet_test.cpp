// The fleet model: what the report says of each printer, from lines in any order.
#include "fleet.h"

#include <gtest/gtest.h>

#include "report_fixtures.h"

namespace vn::report {
namespace {

using test::Download;
using test::Finished;
using test::Line;
using test::Outcome;
using test::Printer;

// A row in one line: serial outcome verified USB/MAIN/DSP/TABLE density unfinished error
// @computer last-seen-seconds
std::string Summary(const PrinterRow& row) {
  // An empty outcome shows as "-", and four empty versions join to "///". Example: "SN1 upgraded
  // v=true /// d= u= e= @PC2 20".
  std::string text = row.serial + " " + (row.outcome.empty() ? "-" : row.outcome) +
                     " v=" + row.verified + " " + row.versions[0] + "/" + row.versions[1] + "/" +
                     row.versions[2] + "/" + row.versions[3] + " d=" + row.density +
                     " u=" + row.unfinished + " e=" + row.error + " @" + row.computer;
  // Characters 17 and 18 of "2026-03-02T10:00:20.000Z" are the seconds. The Line helper's time
  // argument becomes these seconds, as HistoryHasOneEntryPerRun expects for "10". So this suffix
  // shows which line set lastSeen.
  if (row.lastSeen.size() >= 19) text += " " + row.lastSeen.substr(17, 2);
  return text;
}

// Starts with a comma so it can follow Printer(...)'s fields. All four components are present; the
// "installed not whole" case shows that a partial object gets the line skipped.
const std::string kInstalled100 =
    R"(,"installed":{"USB":"01.00","MAIN":"01.00","DSP":"01.00","TABLE":"01.00"})";

struct ModelCase {
  const char* name;
  std::string record;
  std::vector<std::string> rows;  // Summary of each row, in report order
};

std::vector<ModelCase> ModelCases() {
  // In "a run that passed a printer over", the outcome stays upgraded from r1 while lastSeen moves
  // to 30. In the "settled by" case, MAIN's ok at 05 comes before its announcement and so settles
  // nothing. DSP's only later outcome failed at 21. USB's ok at 41 settles both of its
  // announcements, leaving "u=MAIN DSP". In the density case SN1's latest line has before 6 and
  // after null, giving d=6.
  return {
      {"the latest line by time counts, not the last in the file",
       Line("r2", "20", "printer_outcome", Outcome("SN1", "upgraded", "true"), "PC2") +
           Line("r1", "10", "printer_outcome",
                Outcome("SN1", "failed", "null",
                        R"j("failed_step":"MAIN download","error_text":"Error: USB(2600)")j"),
                "PC1"),
       {"SN1 upgraded v=true /// d= u= e= @PC2 20"}},
      {"equal times: the line given later counts",
       Line("r1", "10", "printer_outcome", Outcome("SN1", "up_to_date"), "PC1") +
           Line("r2", "10", "printer_outcome", Outcome("SN1", "upgraded", "false"), "PC2"),
       {"SN1 upgraded v=false /// d= u= e= @PC2 10"}},
      {"a run that passed a printer over changes nothing about it",
       Line("r1", "10", "printer_outcome", Outcome("SN1", "upgraded", "true")) +
           Line("r2", "20", "printer_outcome", Outcome("SN1", "passed_over")) +
           Line("r3", "30", "printer_outcome", Outcome("SN1", "not_reached")),
       {"SN1 upgraded v=true /// d= u= e= @PC1 30"}},
      {"with no other outcome, the latest of passed_over and not_reached",
       Line("r2", "20", "printer_outcome", Outcome("SN1", "passed_over")) +
           Line("r1", "10", "printer_outcome", Outcome("SN1", "not_reached")),
       {"SN1 passed_over v= /// d= u= e= @PC1 20"}},
      {"the installed versions, then what the verification read",
       Line("r1", "10", "printer", Printer("SN1") + kInstalled100) +
           Line(
               "r1", "12", "verification",
               Printer("SN1") +
                   R"(,"verified":false,"report_read":true,"components":[)"
                   R"({"component":"MAIN","printer_version":"01.20","image_version":"01.20","match":true},)"
                   R"({"component":"DSP","printer_version":null,"image_version":"01.05","match":false}])"),
       {"SN1 - v= 01.00/01.20/01.00/01.00 d= u= e= @PC1 12"}},
      {"a verification older than the printer line it follows in the file is overruled",
       Line("r2", "30", "printer", Printer("SN1") + kInstalled100) +
           Line(
               "r1", "12", "verification",
               Printer("SN1") +
                   R"(,"verified":true,"report_read":true,"components":[)"
                   R"({"component":"MAIN","printer_version":"01.20","image_version":"01.20","match":true}])"),
       {"SN1 - v= 01.00/01.00/01.00/01.00 d= u= e= @PC1 30"}},
      {"density: after, else before, empty when both are null; the latest counts",
       Line("r1", "10", "density",
            Printer("SN1") + R"(,"target":5,"result":"raised","before":3,"after":5)") +
           Line("r1", "11", "density",
                Printer("SN2") + R"(,"target":5,"result":"kept","before":7,"after":null)") +
           Line("r1", "12", "density",
                Printer("SN3") + R"(,"target":5,"result":"failed","before":null,"after":null)") +
           Line("r2", "20", "density",
                Printer("SN1") + R"(,"target":5,"result":"kept","before":6,"after":null)"),
       {"SN1 - v= /// d=6 u= e= @PC1 20", "SN2 - v= /// d=7 u= e= @PC1 11",
        "SN3 - v= /// d= u= e= @PC1 12"}},
      {"a download announced without its outcome is unfinished; one that ended is not",
       Line("r1", "10", "download_announced", Download("SN1", "MAIN")) +
           Line("r1", "11", "download_announced", Download("SN2", "MAIN")) +
           Line("r1", "12", "download_finished", Finished("SN2", "MAIN", "failed")),
       {"SN1 - v= /// d= u=MAIN e= @PC1 10", "SN2 - v= /// d= u= e= @PC1 12"}},
      {"settled by a later download that went through, not by one that failed or came earlier",
       Line("r0", "05", "download_finished", Finished("SN1", "MAIN", "ok")) +
           Line("r1", "10", "download_announced", Download("SN1", "MAIN")) +
           Line("r1", "10", "download_announced", Download("SN1", "DSP")) +
           Line("r2", "20", "download_announced", Download("SN1", "DSP")) +
           Line("r2", "21", "download_finished", Finished("SN1", "DSP", "failed")) +
           Line("r3", "30", "download_announced", Download("SN1", "USB")) +
           Line("r4", "40", "download_announced", Download("SN1", "USB")) +
           Line("r4", "41", "download_finished", Finished("SN1", "USB", "ok")),
       {"SN1 - v= /// d= u=MAIN DSP e= @PC1 41"}},
      {"the outcome may come before its announcement in the lines given",
       Line("r1", "11", "download_finished", Finished("SN1", "TABLE", "failed")) +
           Line("r1", "10", "download_announced", Download("SN1", "TABLE")),
       {"SN1 - v= /// d= u= e= @PC1 11"}},
      {"an ok download given first still settles an earlier announcement given later",
       Line("r2", "20", "download_finished", Finished("SN1", "MAIN", "ok")) +
           Line("r2", "19", "download_announced", Download("SN1", "MAIN")) +
           Line("r1", "10", "download_announced", Download("SN1", "MAIN")),
       {"SN1 - v= /// d= u= e= @PC1 20"}},
      {"the failed step and the error text; the step alone when there is no text",
       Line(
           "r1", "10", "printer_outcome",
           Outcome(
               "SN1", "failed", "null",
               R"j("failed_step":"MAIN download","error_text":"Error: USB communication error(2600)")j")) +
           Line("r1", "11", "printer_outcome",
                Outcome("SN2", "failed", "null", R"("failed_step":"stop","error_text":null)")),
       {"SN1 failed v= /// d= u= e=MAIN download: Error: USB communication error(2600) @PC1 10",
        "SN2 failed v= /// d= u= e=stop @PC1 11"}},
      {"printers_listed names printers; a notice names none",
       Line("r1", "10", "printers_listed",
            R"("count":2,"printers":[{"printer":1,"serial":"SN2","serial_hex":")" +
                test::Hex("SN2") + R"("},{"printer":2,"serial":"SN1","serial_hex":")" +
                test::Hex("SN1") + R"("}])") +
           Line("r2", "20", "unfinished_download_notice",
                R"("unfinished_run":"r0","announced_time":"x","announced_computer":"PC9",)"
                R"("serial":"SN9","serial_hex":")" +
                    test::Hex("SN9") + R"(","component":"MAIN")"),
       {"SN1 - v= /// d= u= e= @PC1 10", "SN2 - v= /// d= u= e= @PC1 10"}},
      {"rows: unfinished, failed, not verified, the rest; each group by serial",
       Line("r1", "10", "printer_outcome", Outcome("SN5", "upgraded", "true")) +
           Line("r1", "10", "printer_outcome", Outcome("SN4", "upgraded", "false")) +
           Line("r1", "10", "printer_outcome",
                Outcome("SN3", "failed", "null", R"("failed_step":"stop","error_text":null)")) +
           Line("r1", "10", "download_announced", Download("SN9", "MAIN")) +
           Line("r1", "10", "printer_outcome", Outcome("SN1", "upgraded", "true")) +
           Line("r1", "10", "printer_outcome", Outcome("SN2", "up_to_date")),
       {"SN9 - v= /// d= u=MAIN e= @PC1 10", "SN3 failed v= /// d= u= e=stop @PC1 10",
        "SN4 upgraded v=false /// d= u= e= @PC1 10", "SN1 upgraded v=true /// d= u= e= @PC1 10",
        "SN2 up_to_date v= /// d= u= e= @PC1 10", "SN5 upgraded v=true /// d= u= e= @PC1 10"}},
      {"serial and computer of the latest line that names the printer",
       Line("r1", "10", "board",
            R"("printer":1,"serial":"NEW","serial_hex":")" + test::Hex("OLD") + "\"", "PC1") +
           Line("r2", "05", "readiness", Printer("OLD") + R"(,"ready":true,"last_status":0)",
                "PC2"),
       {"NEW - v= /// d= u= e= @PC1 10"}},
  };
}

// Every case must use all its lines (skipped 0); SCOPED_TRACE names the case when a comparison
// fails.
TEST(FleetModel, EachCase) {
  for (const ModelCase& c : ModelCases()) {
    SCOPED_TRACE(c.name);
    test::Fed fed = test::Report(c.record);
    EXPECT_EQ(fed.skipped, 0u);
    std::vector<std::string> rows;
    for (const PrinterRow& row : fed.rows) rows.push_back(Summary(row));
    EXPECT_EQ(rows, c.rows);
  }
}

// Two printers with one serial text are two rows: serial_hex tells them apart, and orders them.
TEST(FleetModel, SerialHexTellsPrintersApart) {
  std::string other = Printer("SN1");
  // Swaps the first six characters of the serial_hex text for a longer hex text. The serial stays
  // "SN1" while serial_hex differs, so the two lines are two printers.
  other.replace(other.find(test::Hex("SN1")), 6, "534e31000000ff");
  test::Fed fed = test::Report(Line("r1", "10", "board", other + R"(,"board":"new PCB")") +
                               Line("r1", "10", "board", Printer("SN1") + R"(,"board":"old PCB")"));
  // The unchanged serial_hex comes first, although its line was fed second.
  ASSERT_EQ(fed.rows.size(), 2u);
  EXPECT_EQ(fed.rows[0].serialHex, test::Hex("SN1"));
  EXPECT_EQ(fed.rows[1].serialHex, "534e31000000ff" + test::Hex("SN1").substr(6));
}

// Lines the report cannot use are skipped, counted, and leave no printer behind.
TEST(FleetModel, LinesWithoutWhatTheirEventNeedsAreSkipped) {
  struct Bad {
    const char* why;
    std::string line;
  } cases[] = {
      {"another format",
       std::string(Line("r1", "10", "printer_outcome", Outcome("SN1", "upgraded")))
           .replace(10, 1, "2")},
      {"no serial_hex", Line("r1", "10", "printer_outcome",
                             R"("printer":1,"serial":"SN1","outcome":"upgraded","verified":true)")},
      {"serial_hex not a text",
       Line("r1", "10", "board", R"("printer":1,"serial":"SN1","serial_hex":7)")},
      {"no outcome", Line("r1", "10", "printer_outcome", Printer("SN1") + R"(,"verified":true)")},
      {"verified a text", Line("r1", "10", "printer_outcome",
                               Printer("SN1") + R"(,"outcome":"upgraded","verified":"yes")")},
      {"installed not whole",
       Line("r1", "10", "printer",
            Printer("SN1") + R"(,"installed":{"USB":"01.00","MAIN":"01.00"})")},
      {"components not a list",
       Line("r1", "10", "verification", Printer("SN1") + R"(,"components":{})")},
      {"density without after", Line("r1", "10", "density", Printer("SN1") + R"(,"before":3)")},
      {"a download without its component", Line("r1", "10", "download_announced", Printer("SN1"))},
      {"an outcome of a download without its result",
       Line("r1", "10", "download_finished", Printer("SN1") + R"(,"component":"MAIN")")},
      {"a time that is none",
       [] {
         std::string line = Line("r1", "10", "board", Printer("SN1"));
         // "20x6" in place of the year makes the time unreadable; TimeValue gives -1 for such
         // text.
         return line.replace(line.find("2026"), 4, "20x6");
       }()},
      {"no run",
       R"({"format":1,"time":"2026-03-02T10:00:00.000Z","computer":"PC1","event":"board",)" +
           Printer("SN1") + "}\n"},
      {"a listed printer without its serial_hex",
       Line("r1", "10", "printers_listed",
            R"("count":1,"printers":[{"printer":1,"serial":"SN1"}])")},
      {"not JSON", "{\"format\":1,\n"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.why);
    // A good run_start line comes first, so firstSkipped 2 points at the bad line. run_start names
    // no printer, which is why rows must stay empty.
    test::Fed fed = test::Report(Line("r0", "01", "run_start") + bad.line);
    EXPECT_EQ(fed.skipped, 1u);
    EXPECT_EQ(fed.firstSkipped, 2u);
    EXPECT_TRUE(fed.rows.empty());
  }
}

// An event this report does not know, from a later tool, still names its printer.
TEST(FleetModel, UnknownEventsNamePrinters) {
  // An event the report does not know still adds a row when it carries printer fields. One without
  // them adds nothing. Neither line is counted as skipped.
  test::Fed fed = test::Report(Line("r1", "10", "fan_speed", Printer("SN1") + R"(,"rpm":900)") +
                               Line("r1", "11", "weather", R"("sky":"blue")"));
  EXPECT_EQ(fed.skipped, 0u);
  ASSERT_EQ(fed.rows.size(), 1u);
  EXPECT_EQ(fed.rows[0].serial, "SN1");
}

TEST(FleetModel, SinceLeavesOutEarlierLines) {
  FleetOptions options;
  // Both lines at second 10 fall before 10:00:15 and are left out. SN2 had only such a line, so it
  // gets no row, and SN1's row comes from its line at 20.
  options.since = TimeValue("2026-03-02T10:00:15");
  test::Fed fed = test::Report(
      Line("r1", "10", "printer_outcome",
           Outcome("SN1", "failed", "null", R"("failed_step":"stop","error_text":null)")) +
          Line("r1", "10", "printer_outcome", Outcome("SN2", "upgraded", "true")) +
          Line("r2", "20", "printer_outcome", Outcome("SN1", "up_to_date")),
      options);
  ASSERT_EQ(fed.rows.size(), 1u);
  EXPECT_EQ(fed.rows[0].serial, "SN1");
  EXPECT_EQ(fed.rows[0].outcome, "up_to_date");
}

// Each run once, by time: its computer, its outcome and what it sent; a killed run shows what
// it had announced.
TEST(FleetModel, HistoryHasOneEntryPerRun) {
  FleetOptions options;
  options.keepHistory = true;
  std::string upgraded = Outcome("SN1", "upgraded", "true");
  // Nine characters is the length of "sent":[], replaced here by a list with one sent component.
  upgraded.replace(upgraded.find(R"("sent":[])"), 9,
                   R"("sent":[{"component":"MAIN","from":"01.00","to":"01.20"}])");
  // r2's line is fed first, yet history is ordered by time. r1's entry carries the time of its
  // printer line at 10, not its outcome at 12.
  test::Fed fed =
      test::Report(Line("r2", "30", "download_announced", Download("SN1", "DSP"), "PC2") +
                       Line("r1", "10", "printer", Printer("SN1") + kInstalled100, "PC1") +
                       Line("r1", "12", "printer_outcome", upgraded, "PC1"),
                   options);
  ASSERT_EQ(fed.rows.size(), 1u);
  const auto& history = fed.rows[0].history;
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].time, "2026-03-02T10:00:10.000Z");
  EXPECT_EQ(history[0].computer, "PC1");
  EXPECT_EQ(history[0].outcome, "upgraded");
  EXPECT_EQ(history[0].sent, "MAIN 01.00 -> 01.20");
  EXPECT_EQ(history[1].computer, "PC2");
  // r2 has only an announcement, so its outcome is empty and sent shows the download it announced.
  EXPECT_EQ(history[1].outcome, "");
  EXPECT_EQ(history[1].sent, "DSP 01.00 -> 01.20");
}

TEST(FleetModel, CountsByOutcome) {
  test::Fed fed =
      test::Report(Line("r1", "10", "printer_outcome", Outcome("SN1", "upgraded", "false")) +
                   Line("r1", "10", "printer_outcome", Outcome("SN2", "upgraded", "true")) +
                   Line("r1", "10", "printer_outcome", Outcome("SN3", "exploded")) +
                   Line("r1", "10", "download_announced", Download("SN4", "USB")) +
                   Line("r1", "10", "printer_outcome", Outcome("SN5", "not_reached")));
  FleetCounts counts = CountRows(fed.rows);
  EXPECT_EQ(counts.printers, 5u);
  using Pair = std::pair<std::string, std::size_t>;
  // Both upgraded printers count together, whether verified or not. In the expected order the
  // count of 2 comes first, then not_reached, then the unknown exploded, then "no outcome" for
  // SN4.
  EXPECT_EQ(
      counts.outcomes,
      (std::vector<Pair>{{"upgraded", 2}, {"not_reached", 1}, {"exploded", 1}, {"no outcome", 1}}));
  // SN4's announced USB download is the one unfinished printer. SN1, upgraded with verified false,
  // is the one not verified.
  EXPECT_EQ(counts.unfinished, 1u);
  EXPECT_EQ(counts.notVerified, 1u);
}

}  // namespace
}  // namespace vn::report
