// Record lines for the report's tests, written the way the tool writes them, and the report of
// a record text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fleet.h"
#include "inputs.h"

namespace vn::report::test {

// The serial's bytes in hexadecimal, as serial_hex holds them.
inline std::string Hex(const std::string& serial) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : serial) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// One line: the common fields, then `fields` (already JSON, without braces).
inline std::string Line(const std::string& run, const std::string& time, const std::string& event,
                        const std::string& fields = "", const std::string& computer = "PC1") {
  std::string line = R"({"format":1,"run":")" + run + R"(","time":"2026-03-02T10:00:)" + time +
                     R"(.000Z","computer":")" + computer + R"(","tool":"1.0.0","event":")" + event +
                     "\"";
  if (!fields.empty()) line += "," + fields;
  return line + "}\n";
}

// The fields every event of one printer begins with.
inline std::string Printer(const std::string& serial) {
  return R"("printer":1,"serial":")" + serial + R"(","serial_hex":")" + Hex(serial) + "\"";
}

inline std::string Outcome(const std::string& serial, const std::string& outcome,
                           const std::string& verified = "null",
                           const std::string& failure = R"("failed_step":null,"error_text":null)") {
  return Printer(serial) + R"(,"outcome":")" + outcome + R"(","board":"new PCB","sent":[],)" +
         failure + R"(,"error_code":null,"ready":null,"density":"not_run","verified":)" + verified;
}

inline std::string Download(const std::string& serial, const std::string& component) {
  return Printer(serial) + R"(,"component":")" + component + R"(","image":")" + component +
         R"(","path":"x.bin","from":"01.00","to":"01.20","sha256":null,"size":10)";
}

inline std::string Finished(const std::string& serial, const std::string& component,
                            const std::string& result) {
  return Printer(serial) + R"(,"component":")" + component + R"(","image":")" + component +
         R"(","result":")" + result +
         R"(","bytes":10,"duration_ms":5,"error_code":0,"error_text":null)";
}

struct Fed {
  std::vector<PrinterRow> rows;
  std::uint64_t skipped = 0;
  std::uint64_t firstSkipped = 0;
};

// The report of one record text, read in one piece.
inline Fed Report(const std::string& record, FleetOptions options = {}) {
  Fleet fleet(options);
  std::uint64_t sequence = 0;
  LineFeeder feeder(fleet, sequence);
  feeder.Feed(record);
  feeder.Finish();
  return {fleet.Rows(), feeder.Skipped(), feeder.FirstSkipped()};
}

}  // namespace vn::report::test
