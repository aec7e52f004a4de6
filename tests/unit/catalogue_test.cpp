/*
 * Checks the error catalogue. LoadErrorText fills a caller buffer with the text for a code, and
 * different codes may share one text (3203 and 5000). Any code without a row yields "Unknown
 * error", including 0, a gap between rows and values past 16 bits. The second test shows that each
 * line form ends with the text and then the code in parentheses, and that BoardErrorLine prints
 * the Old PCB label when its flag is true.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "test_host.h"

namespace vn {
namespace {

TEST(LoadErrorText, KnownUnknownAndSharedTexts) {
  struct Case {
    std::uint32_t code;
    const char* text;
  } cases[] = {
      {1000, "Memory Full"},
      {2600, "USB communication error"},
      {2301, "The specified paper information is not available to the currently selected printer"},
      {3203, "MOT data error(address is incorrect)"},
      {5000, "MOT data error(address is incorrect)"},
      {8000, "Executing self-diagnostic test"},
      {1001, "Unknown error"},  // between two rows
      {0, "Unknown error"},
      {55535, "Unknown error"},  // identifier 65535: the last 16-bit one, no row
      {55536, "Unknown error"},  // identifier past 16 bits
      {0xFFFFFFFFu, "Unknown error"},
  };
  for (const Case& c : cases) {
    char text[260];
    LoadErrorText(c.code, text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
}

TEST(ErrorLines, FormsCarryTextAndCode) {
  test::TestHost t;
  // Show writes each line to the host output followed by a newline, so the expected string is the
  // four lines in call order.
  Show(t.host, PlainErrorLine(2600));
  Show(t.host, LinkErrorLine(1004));
  Show(t.host, BoardErrorLine(false, 3201));
  Show(t.host, BoardErrorLine(true, 1001));
  EXPECT_EQ(t.out,
            "Error: USB communication error(2600)\n"
            "Error\x81\x46 Cannot open the USB port(1004)\n"
            "Error (New PCB)\x81\x46 Flash download mode error(3201)\n"
            "Error (Old PCB)\x81\x46 Unknown error(1001)\n");
}

}  // namespace
}  // namespace vn
