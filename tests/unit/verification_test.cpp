// The check after an upgrade: each sent component against what the printer reports.
#include "upgrade/verification.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "printer/printer_info.h"

namespace vn {
namespace {

// An engine record whose MAIN, DSP, USB and TABLE entries (1, 3, 5, 6) hold these versions.
EngineInfoRecord Record(FirmwareVersion main, FirmwareVersion dsp, FirmwareVersion usb,
                        FirmwareVersion table) {
  EngineInfoRecord record{};
  record.fill(0xEE);  // the bytes around must not count
  auto put = [&](int entry, FirmwareVersion version) {
    // Each program entry keeps its major part at byte 34 and its minor part at byte 35, after one
    // leading byte; casting to unsigned char keeps only the low byte of each part.
    record[1 + kProgramEntrySize * entry + 34] = static_cast<unsigned char>(version.major);
    record[1 + kProgramEntrySize * entry + 35] = static_cast<unsigned char>(version.minor);
  };
  put(1, main);
  put(3, dsp);
  put(5, usb);
  put(6, table);
  return record;
}

TEST(Verification, EachSentComponentAgainstTheReportedVersion) {
  // TABLE reports 0x00FF here, so the case that sends 0x10FF below must mismatch rather than match
  // through truncation.
  const auto record = Record({0x02, 0x10}, {0x03, 0x00}, {0x01, 0x02}, {0x00, 0xFF});
  struct Case {
    const char* name;
    std::vector<SentComponent> sent;
    bool verified;
    std::vector<bool> matches;
  };
  // Each SentComponent's third field is the version sent, which the loop expects back as the
  // check's image.
  const Case cases[] = {
      {"all taken",
       {{Component::kUsb, {1, 0}, {0x01, 0x02}}, {Component::kMain, {2, 0}, {0x02, 0x10}}},
       true,
       {true, true}},
      {"DSP kept its old version", {{Component::kDsp, {3, 0}, {0x03, 0x01}}}, false, {false}},
      {"one of two not taken",
       {{Component::kMain, {2, 0}, {0x02, 0x10}}, {Component::kTable, {0, 1}, {0x00, 0xFE}}},
       false,
       {true, false}},
      {"TABLE within a byte", {{Component::kTable, {0, 1}, {0x00, 0xFF}}}, true, {true}},
      // 0x10FF would pass as 0xFF if the parts were cut to a byte.
      {"TABLE stamp beyond a byte", {{Component::kTable, {0, 1}, {0x00, 0x10FF}}}, false, {false}},
      {"nothing sent", {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing the record by address means the report was read; the second test passes nullptr for
    // an unread one.
    Verification verification = VerifySentComponents(c.sent, &record);
    EXPECT_TRUE(verification.reportRead);
    // An empty send list still verifies, since no check fails.
    EXPECT_EQ(verification.verified, c.verified);
    // ASSERT stops the case before checks and matches are indexed if the counts differ.
    ASSERT_EQ(verification.checks.size(), c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(verification.checks[i].component, c.sent[i].component);
      EXPECT_EQ(verification.checks[i].image, c.sent[i].to);
      ASSERT_TRUE(verification.checks[i].reported.has_value());
      EXPECT_EQ(verification.checks[i].matches, c.matches[i]);
    }
  }
  // When a component mismatches, the check still carries what the printer reported: DSP was sent
  // 3.1 and the record holds 3.0.
  Verification dsp = VerifySentComponents({{Component::kDsp, {3, 0}, {3, 1}}}, &record);
  EXPECT_EQ(dsp.checks[0].reported, (FirmwareVersion{3, 0}));
}

TEST(Verification, AnUnreadReportVerifiesNothing) {
  // Without a report, a check is still made for each sent component, in order.
  Verification verification = VerifySentComponents(
      {{Component::kUsb, {1, 0}, {1, 2}}, {Component::kDsp, {1, 0}, {1, 2}}}, nullptr);
  EXPECT_FALSE(verification.reportRead);
  EXPECT_FALSE(verification.verified);
  ASSERT_EQ(verification.checks.size(), 2u);
  for (const ComponentCheck& check : verification.checks) {
    EXPECT_FALSE(check.reported.has_value());
    // No check can match without a reported version, so verified stays false too.
    EXPECT_FALSE(check.matches);
  }
}

}  // namespace
}  // namespace vn
