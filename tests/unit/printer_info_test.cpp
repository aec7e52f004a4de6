/*
 * Checks how ReadPrinterVersions and PrintFirmwareReport use the 267-byte engine record of a fake
 * printer. Each function opens the link, selects the serial, asks for info 3 and closes. The tests
 * compare that call log, the console output and the returned values. The record is filled with
 * 'Z', so any byte read outside the MAIN, DSP, USB and TABLE entries, or past a field's zero,
 * shows up in the result. Failures at each stage are scripted into fresh hosts that share the
 * fixture's printer, and each must print one line and close once.
 */
#include "printer/printer_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_host.h"

namespace vn {
namespace {

using test::kSerial;

// Writes one program entry; each text is given at its full field width (zero bytes included).
void SetEntry(std::array<unsigned char, 267>& record, int entry, const std::string& name,
              const std::string& type, const std::string& date, int major, int minor) {
  // Entries are 38 bytes long and follow one head byte: the name takes 8 bytes at +0, the type 16
  // at +8, the date 10 at +24, the major at +34 and the minor at +35, while +36 and +37 stay as
  // they are. Seven entries fill the record exactly, since 1 + 38 × 7 = 267.
  unsigned char* p = &record[1 + 38 * entry];
  // copy_n takes exactly the field width, so each string passed in must be at least 8, 16 and 10
  // bytes long.
  std::copy_n(name.begin(), 8, p);
  std::copy_n(type.begin(), 16, p + 8);
  std::copy_n(date.begin(), 10, p + 24);
  p[34] = static_cast<unsigned char>(major);
  p[35] = static_cast<unsigned char>(minor);
}

// Junk everywhere the tool must not look: the head byte, entries 0, 2 and 4, the last two bytes
// of each entry, and the bytes behind a text's terminator.
std::array<unsigned char, 267> JunkRecord() {
  std::array<unsigned char, 267> record;
  record.fill('Z');
  SetEntry(record, 1, "MAINPROG", "ABCDEFGHIJKLMNOP", "2026/12/11", 0x0a, 0x0b);
  // The length argument keeps the embedded zero bytes that a plain literal would cut off. DSP's
  // date starts with a zero, so it prints as empty.
  SetEntry(record, 3, std::string("DSP\0ZZZZ", 8), std::string("dsp\0ZZZZZZZZZZZZ", 16),
           std::string("\0ZZZZZZZZZ", 10), 0x00, 0xff);
  // USB's name starts with a zero and prints as empty, while its type fills all 16 bytes with no
  // terminator.
  SetEntry(record, 5, std::string("\0ZZZZZZZ", 8), "USB-CONTROLLER-1", "2025/01/02", 1, 2);
  SetEntry(record, 6, std::string("TBL\0ZZZZ", 8), std::string("TABLE\0ZZZZZZZZZZ", 16),
           std::string("2024/07/31", 10), 0x10, 0x0f);
  return record;
}

class PrinterInfo : public ::testing::Test {
 protected:
  PrinterInfo() {
    test::FakePrinter printer = test::Printer();
    // Replaces the default engine record with the junk one; the failure cases copy this printer
    // into their own hosts.
    printer.engine = JunkRecord();
    t.link.printers.push_back(printer);
  }
  test::TestHost t;
};

TEST_F(PrinterInfo, ReadsVersionsOfMainDspUsbTable) {
  const auto read = ReadPrinterVersions(t.host, kSerial);
  ASSERT_TRUE(read);
  // Versions come as major/minor pairs in the order MAIN, DSP, USB, TABLE, taken from entries 1,
  // 3, 5 and 6.
  EXPECT_EQ(*read, (InstalledVersions{{0x0a, 0x0b}, {0x00, 0xff}, {1, 2}, {0x10, 0x0f}}));
  // Reading the versions prints nothing; only the report and the failures write to the console.
  EXPECT_EQ(t.out, "");
  EXPECT_EQ(t.link.calls, (std::vector<std::string>{"LinkOpen", "LinkSelectPrinter(SN000001)",
                                                    "LinkGetInfo(3)", "LinkClose"}));
  EXPECT_TRUE(t.link.violations.empty());
}

TEST_F(PrinterInfo, ReportPrintsEachFieldUpToItsZeroOrItsWidth) {
  const auto report = PrintFirmwareReport(t.host, kSerial);
  ASSERT_TRUE(report);
  // The report returns the record byte for byte, junk included.
  EXPECT_EQ(*report, JunkRecord());
  // Each text field prints up to its first zero or its full width. The version prints as two
  // two-digit lowercase hex numbers joined by '.', with a trailing space: major 0x0a and minor
  // 0x0b give '0a.0b '.
  EXPECT_EQ(t.out,
            "verifying the information on the upgraded firmware.\n\n"
            "----- MAIN -----\n"
            "Program Name  = MAINPROG\n"
            "Program Type  = ABCDEFGHIJKLMNOP\n"
            "Create Date   = 2026/12/11\n"
            "Version       = 0a.0b \n"
            "\n----- DSP -----\n"
            "Program Name  = DSP\n"
            "Program Type  = dsp\n"
            "Create Date   = \n"
            "Version       = 00.ff \n"
            "\n----- USB -----\n"
            "Program Name  = \n"
            "Program Type  = USB-CONTROLLER-1\n"
            "Create Date   = 2025/01/02\n"
            "Version       = 01.02 \n"
            "\n----- TABLE -----\n"
            "Program Name  = TBL\n"
            "Program Type  = TABLE\n"
            "Create Date   = 2024/07/31\n"
            "Version       = 10.0f \n");
  EXPECT_EQ(t.link.calls, (std::vector<std::string>{"LinkOpen", "LinkSelectPrinter(SN000001)",
                                                    "LinkGetInfo(3)", "LinkClose"}));
  EXPECT_TRUE(t.link.violations.empty());
}

TEST(PrintSectionHeader, UnknownSectionsPrintNothing) {
  // Section numbers 0, 5 and -1 print no header at all.
  for (int section : {0, 5, -1}) {
    test::TestHost t;
    PrintSectionHeader(t.host, section);
    EXPECT_EQ(t.out, "") << section;
  }
}

// Each failure prints its one line, gives no versions and closes the link once; the report then
// prints nothing more.
TEST_F(PrinterInfo, FailuresPrintOneLineAndCloseOnce) {
  // Expected call logs for a failure at open, at select and at the record read. LinkClose ends
  // each one, even when the open failed.
  const std::vector<std::string> kOpenOnly = {"LinkOpen", "LinkClose"};
  const std::vector<std::string> kUpToSelect = {"LinkOpen", "LinkSelectPrinter(SN000001)",
                                                "LinkClose"};
  const std::vector<std::string> kUpToRead = {"LinkOpen", "LinkSelectPrinter(SN000001)",
                                              "LinkGetInfo(3)", "LinkClose"};
  struct Case {
    const char* what;
    std::string op;
    // `reply` is the pair of return value and error code that the scripted call gives. The {1,
    // 2600} case shows that an error code fails the select even when the return value reports
    // success.
    test::Reply reply;
    // `code` is the stage that ReadPrinterVersions reports: 1 for open, 2 for select, 3 for the
    // record read.
    int code;
    std::string line;
    std::vector<std::string> calls;
  } cases[] = {
      {"open fails",
       "LinkOpen",
       {0, 1004},
       1,
       "Error\x81\x46 Cannot open the USB port(1004)\n",
       kOpenOnly},
      {"select fails",
       "LinkSelectPrinter",
       {0, 1008},
       2,
       "Error\x81\x46 Printer with selected number is not found(1008)\n",
       kUpToSelect},
      {"select reports success but an error code",
       "LinkSelectPrinter",
       {1, 2600},
       2,
       "Error\x81\x46 USB communication error(2600)\n",
       kUpToSelect},
      {"record read fails",
       "LinkGetInfo",
       {0, 0},
       3,
       "PINFTAG_ENGID information acquisition failure.\n",
       kUpToRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs both entry points on a fresh host, so the printed line and the call log
    // belong to one call only.
    for (bool report : {false, true}) {
      test::TestHost h;
      h.link.printers = t.link.printers;
      h.link.script[c.op] = {c.reply};
      if (report) {
        EXPECT_FALSE(PrintFirmwareReport(h.host, kSerial));
      } else {
        const auto read = ReadPrinterVersions(h.host, kSerial);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().call, c.code);
        // The error's text has no newline; printing it adds one.
        EXPECT_EQ(read.error().shown.text + "\n", c.line);
      }
      EXPECT_EQ(h.out, c.line);
      EXPECT_EQ(h.link.calls, c.calls);
      EXPECT_TRUE(h.link.violations.empty());
    }
  }
}

// The select's result and the exact value of a successful read are not looked at.
TEST_F(PrinterInfo, SuccessIsWhatTheLinkReportsAsSuch) {
  for (bool selectReturnsZero : {true, false}) {
    SCOPED_TRACE(selectReturnsZero ? "select returns 0 with no error code"
                                   : "record read returns 2");
    test::TestHost h;
    h.link.printers = t.link.printers;
    if (selectReturnsZero) {
      // The wrapper still calls the fake's own select, so the printer is selected and err is
      // written as before; only the return value becomes 0.
      auto select = h.host.link.LinkSelectPrinter;
      h.host.link.LinkSelectPrinter = [select](const unsigned char* serial, LinkError* err) {
        select(serial, err);
        return 0;
      };
    } else {
      // Two replies, one for the record read in each of the two calls below.
      h.link.script["LinkGetInfo"] = {{2, 0}, {2, 0}};
    }
    EXPECT_TRUE(ReadPrinterVersions(h.host, kSerial));
    EXPECT_TRUE(PrintFirmwareReport(h.host, kSerial));
    EXPECT_EQ(h.out.rfind("verifying the information on the upgraded firmware.\n\n", 0), 0u);
    // Each of the two calls closes the link exactly once.
    EXPECT_EQ(h.link.CountCalls("LinkClose"), 2);
    EXPECT_TRUE(h.link.violations.empty());
  }
}

}  // namespace
}  // namespace vn
