// The line reader: one whole JSON object per line, nothing else; the record's times.
#include "record_line.h"

#include <gtest/gtest.h>

#include <string>

namespace vn::report {
namespace {

TEST(RecordLine, OnlyOneWholeObjectIsALine) {
  struct Case {
    std::string text;
    bool whole;
  } cases[] = {
      {R"({"format":1})", true},
      {R"(  {"format":1}  )", true},
      {R"({})", true},
      {R"([{"format":1}])", false},
      {R"(5)", false},
      {R"("text")", false},
      {R"(null)", false},
      {R"({"format":1} x)", false},
      {R"({"format":1}{"format":1})", false},
      {R"({"format":1,"run":"r)", false},  // torn
      {R"({"format":1,})", false},
      {"{\"serial\":\"\xff\xfe\"}", false},  // not UTF-8
      {"", false},
      {std::string(100000, '[') + std::string(100000, ']'), false},
      {"{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", false},
  };
  // One RecordLine is reused for every case, as the reader reuses its buffers from line to line.
  RecordLine line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(ParseRecordLine(c.text, line), c.whole);
  }
}

TEST(RecordLine, FieldsByKindAndPlace) {
  RecordLine line;
  // The "stray" text still counts as an entry (size 3, object false). Components given as an
  // object are kOther. The "serial" inside "nested" and the "to" inside "extra" do not reach the
  // top-level or entry fields.
  ASSERT_TRUE(ParseRecordLine(
      R"({"format":1,"run":"r1","time":"t","serial":null,"outcome":7,"verified":false,)"
      R"("before":3,"after":null,"installed":{"USB":"01.00","MAIN":{"x":"y"},"DSP":null},)"
      R"("printers":[{"serial":"A","serial_hex":"41"},"stray",{"serial":"B"}],)"
      R"("components":{"component":"MAIN"},"nested":{"serial":"not this one"},)"
      R"("sent":[{"component":"MAIN","from":"01.00","to":"01.20","extra":[1,{"to":"x"}]}]})",
      line));
  EXPECT_EQ(line.format.text, "1");
  EXPECT_EQ(line.run.text, "r1");
  EXPECT_EQ(line.serial.kind, TextField::kNull);
  EXPECT_EQ(line.outcome.kind, TextField::kOther);
  EXPECT_EQ(line.verified.kind, BoolField::kFalse);
  EXPECT_EQ(line.before.text, "3");
  EXPECT_EQ(line.after.kind, NumberField::kNull);
  EXPECT_EQ(line.installedKind, RecordLine::kInstalledObject);
  EXPECT_EQ(line.installed[0].text, "01.00");
  EXPECT_EQ(line.installed[1].kind, TextField::kOther);
  EXPECT_EQ(line.installed[2].kind, TextField::kNull);
  // TABLE is absent from installed, so it stays kMissing.
  EXPECT_EQ(line.installed[3].kind, TextField::kMissing);
  ASSERT_EQ(line.printers.size, 3u);
  EXPECT_EQ(line.printers.entries[0].serialHex.text, "41");
  EXPECT_FALSE(line.printers.entries[1].object);
  EXPECT_EQ(line.printers.entries[2].serialHex.kind, TextField::kMissing);
  EXPECT_EQ(line.components.kind, EntryList::kOther);
  ASSERT_EQ(line.sent.size, 1u);
  EXPECT_EQ(line.sent.entries[0].to.text, "01.20");

  // Nothing of one line is left in the next.
  ASSERT_TRUE(ParseRecordLine(R"({"format":2})", line));
  EXPECT_EQ(line.run.kind, TextField::kMissing);
  EXPECT_EQ(line.printers.size, 0u);
  EXPECT_EQ(line.installedKind, RecordLine::kInstalledMissing);
}

TEST(RecordLine, TimesSortAsTheyRead) {
  EXPECT_LT(TimeValue("2024-05-13T10:15:02.123Z"), TimeValue("2024-05-13T10:15:02.124Z"));
  EXPECT_LT(TimeValue("2024-05-13T10:15:02.999Z"), TimeValue("2024-05-13T10:15:03.000Z"));
  EXPECT_LT(TimeValue("2024-05-31T23:59:59.999Z"), TimeValue("2024-06-01T00:00:00.000Z"));
  // A leap second :60 is accepted and sorts before the next year begins.
  EXPECT_LT(TimeValue("2024-12-31T23:59:60.999Z"), TimeValue("2025-01-01T00:00:00.000Z"));
  // ".5" means 500 milliseconds, and a time without a fraction or Z equals .000Z.
  EXPECT_EQ(TimeValue("2024-05-13T10:15:02.5Z"), TimeValue("2024-05-13T10:15:02.500Z"));
  EXPECT_EQ(TimeValue("2024-05-13T10:15:02"), TimeValue("2024-05-13T10:15:02.000Z"));
  for (const char* wrong :
       {"", "2024-05-13", "2024-05-13 10:15:02", "2024-13-13T10:15:02Z", "2024-05-13T24:00:00Z",
        "2024-05-13T10:15:02.Z", "2024-05-13T10:15:02+02:00", "20x4-05-13T10:15:02Z"}) {
    // Rejected: a day alone, a space for the T, month 13, hour 24, an empty fraction, an offset
    // and a letter in the year.
    EXPECT_EQ(TimeValue(wrong), -1) << wrong;
  }
}

}  // namespace
}  // namespace vn::report
