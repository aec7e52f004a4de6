// The printer's engine information record: the installed program versions that the upgrade
// compares against, the board the printer carries, and the verification report printed after
// an upgrade.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "catalogue/result.h"
#include "printer/printer_link.h"
#include "seams/host.h"

namespace vn {

constexpr int kEngineRecordSize = 267;  // one head byte and seven 38-byte program entries
constexpr int kProgramEntrySize = 38;

using EngineInfoRecord = std::array<unsigned char, kEngineRecordSize>;

// A program version, printer side (single bytes) or image side (stamps reach 4335).
struct FirmwareVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  bool operator==(const FirmwareVersion&) const = default;
};

// The versions of the four programs installed in a printer.
struct InstalledVersions {
  FirmwareVersion main;
  FirmwareVersion dsp;
  FirmwareVersion usb;
  FirmwareVersion table;
  bool operator==(const InstalledVersions&) const = default;
};

// What a LinkGetInfo result must be to count as a record read. The versions and the report
// take any non-zero result; the board identification, like the density's information calls,
// takes exactly 1. The two readings of the same record differ, and are kept so on purpose.
enum class InfoReadSuccess { kNonZero, kExactlyOne };

bool InfoReadSucceeded(int result, InfoReadSuccess rule);

// One read of the engine record: the library's result and the record it wrote. Readers judge
// the result by the rule they follow; the plan and the check judge it by both.
struct EngineRead {
  int result = 0;
  EngineInfoRecord record{};
  bool Passes(InfoReadSuccess rule) const { return InfoReadSucceeded(result, rule); }
};

// Reads the engine record on the open `session` (its printer selected).
EngineRead ReadEngineRecord(PrinterSession& session);

// The installed versions as the record holds them.
InstalledVersions VersionsOf(const EngineInfoRecord& record);

// Why the installed versions could not be read: the call that failed (1 LinkOpen, 2
// LinkSelectPrinter, 3 LinkGetInfo), and the line it showed.
struct VersionsFailure {
  int call = 0;
  ShownError shown;
};

// Reads the MAIN, DSP, USB and TABLE versions of the printer `serial` (8 bytes) in a session
// of its own.
Result<InstalledVersions, VersionsFailure> ReadPrinterVersions(const Host& host,
                                                               const unsigned char* serial);

// Prints the verification report of the printer's MAIN, DSP, USB and TABLE entries. Gives the
// record it reported, or why it could not be read (its line has been printed).
Result<EngineInfoRecord, VersionsFailure> PrintFirmwareReport(const Host& host,
                                                              const unsigned char* serial);

// The head of one report section: 1 MAIN, 2 DSP, 3 USB, 4 TABLE; other values print nothing.
void PrintSectionHeader(const Host& host, int section);

}  // namespace vn
