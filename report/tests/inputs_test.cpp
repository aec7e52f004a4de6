// Cutting the inputs into lines and counting what is skipped.
#include "inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "report_fixtures.h"

namespace vn::report {
namespace {

using test::Line;
using test::Printer;

// A board line for the given serial, with its time at the given second.
std::string Board(const std::string& serial, const std::string& time = "10") {
  return Line("r1", time, "board", Printer(serial) + R"(,"board":"new PCB")");
}

TEST(LineFeeder, SkipsAndCountsWhatIsNoRecordLine) {
  struct Case {
    const char* name;
    std::string record;
    std::uint64_t skipped;
    std::uint64_t first;
    std::size_t printers;
  } cases[] = {
      {"whole lines", Board("SN1") + Board("SN2"), 0, 0, 2},
      {"blank lines and CRLF ends are no fault",
       "\n  \n" + Board("SN1").insert(Board("SN1").size() - 1, "\r") + "\r\n", 0, 0, 1},
      {"a last line without its line end was torn", Board("SN1") + Board("SN2").substr(0, 60), 1, 2,
       1},
      {"even when it is a whole object",
       Board("SN1") + Board("SN2").substr(0, Board("SN2").size() - 1), 1, 2, 1},
      {"a torn line followed by the next one", Board("SN1").substr(0, 50) + "\n" + Board("SN2"), 1,
       1, 1},
      {"the first skipped line is named", Board("SN1") + "\n" + "x\n" + Board("SN2") + "{}\n", 2, 3,
       2},
      {"a line too long to be a record line",
       Board("SN1") + "{\"x\":\"" + std::string(kMaxLineBytes, 'a') + "\"}\n" + Board("SN2"), 1, 2,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Fed fed = test::Report(c.record);
    EXPECT_EQ(fed.skipped, c.skipped);
    EXPECT_EQ(fed.firstSkipped, c.first);
    EXPECT_EQ(fed.rows.size(), c.printers);
  }
}

// The same record in blocks of any size gives the same report.
TEST(LineFeeder, BlocksCutAnywhere) {
  std::string record = Board("SN1") + "junk\n" + Board("SN2") + Board("SN3").substr(0, 40);
  for (std::size_t block : {1u, 2u, 7u, 64u}) {
    Fleet fleet;
    std::uint64_t sequence = 0;
    LineFeeder feeder(fleet, sequence);
    for (std::size_t at = 0; at < record.size(); at += block) {
      feeder.Feed(std::string_view(record).substr(at, block));
    }
    // Finish comes after the last Feed; the expected count of 2 includes the unterminated SN3
    // tail.
    feeder.Finish();
    EXPECT_EQ(feeder.Skipped(), 2u) << block;
    EXPECT_EQ(feeder.FirstSkipped(), 2u) << block;
    EXPECT_EQ(fleet.Rows().size(), 2u) << block;
  }
}

class Inputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the random seed and the test name, so tests do not share folders.
    // remove_all then clears anything left from an earlier run.
    dir_ =
        std::filesystem::temp_directory_path() /
        ("vn818report-inputs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "pc1" / "old");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode writes line ends exactly as given, with no CRLF translation.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const {
    // make_preferred turns '/' into the platform separator, so these paths match the ones in the
    // messages.
    return (dir_ / std::filesystem::path(name).make_preferred()).string();
  }
  std::filesystem::path dir_;
};

// A folder: every *.jsonl in it and below, others left alone; a name that is not there is an
// input that cannot be read, and the report is made from the rest.
TEST_F(Inputs, FilesFoldersAndWhatCannotBeRead) {
  Write("pc1/runs.jsonl", Board("SN1") + "junk\n");
  Write("pc1/old/RUNS.JSONL", Board("SN2"));
  Write("pc1/notes.txt", Board("SN3"));
  Write("single.jsonl", Board("SN4"));
  Fleet fleet;
  std::vector<std::string> messages;
  // notes.txt is left alone, and RUNS.JSONL in a subfolder is found despite its upper-case
  // extension. The missing file makes the result false, yet the other inputs still give rows.
  bool complete = ReadInputs({Path("pc1"), Path("missing.jsonl"), Path("single.jsonl")}, stdin,
                             fleet, messages);
  EXPECT_FALSE(complete);
  std::vector<std::string> serials;
  for (const PrinterRow& row : fleet.Rows()) serials.push_back(row.serial);
  EXPECT_EQ(serials, (std::vector<std::string>{"SN1", "SN2", "SN4"}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Path("pc1/runs.jsonl") +
                             ": 1 line skipped (not a whole record line of format 1 with the "
                             "fields its event needs), the first at line 2");
  EXPECT_EQ(messages[1].rfind("cannot read " + Path("missing.jsonl") + ": ", 0), 0u) << messages[1];
}

// Lines with equal times count in the order the inputs were given, across inputs.
TEST_F(Inputs, EqualTimesInTheOrderGiven) {
  Write("a.jsonl", Line("r1", "10", "board", Printer("SN1") + R"(,"board":"new PCB")", "PC-A"));
  Write("b.jsonl", Line("r2", "10", "board", Printer("SN1") + R"(,"board":"new PCB")", "PC-B"));
  // Both lines have the same time. Whichever file is given second sets the computer: PC-B when
  // a.jsonl is first, PC-A when b.jsonl is first.
  for (auto [first, second, computer] :
       {std::tuple{"a.jsonl", "b.jsonl", "PC-B"}, std::tuple{"b.jsonl", "a.jsonl", "PC-A"}}) {
    Fleet fleet;
    std::vector<std::string> messages;
    EXPECT_TRUE(ReadInputs({Path(first), Path(second)}, stdin, fleet, messages));
    ASSERT_EQ(fleet.Rows().size(), 1u);
    EXPECT_EQ(fleet.Rows()[0].computer, computer);
  }
}

}  // namespace
}  // namespace vn::report
