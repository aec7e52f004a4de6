#include "printer/printer_info.h"

#include <array>
#include <cstring>

namespace vn {

namespace {

// Where the fields of one program entry lie, relative to the entry's start.
constexpr int kNameOffset = 0;
constexpr int kNameSize = 8;
constexpr int kTypeOffset = 8;
constexpr int kTypeSize = 16;
constexpr int kDateOffset = 24;
constexpr int kDateSize = 10;
constexpr int kMajorOffset = 34;
constexpr int kMinorOffset = 35;

// The entries that carry the MAIN, DSP, USB and TABLE programs.
constexpr int kMainEntry = 1;
constexpr int kDspEntry = 3;
constexpr int kUsbEntry = 5;
constexpr int kTableEntry = 6;

const unsigned char* Entry(const EngineInfoRecord& record, int entry) {
  return record.data() + 1 + kProgramEntrySize * entry;  // behind the head byte
}

FirmwareVersion VersionOf(const EngineInfoRecord& record, int entry) {
  return {Entry(record, entry)[kMajorOffset], Entry(record, entry)[kMinorOffset]};
}

// Reads the engine record for the versions and the report. The session closes the link when
// the caller is done with it.
Result<EngineInfoRecord, VersionsFailure> ReadRecordForVersions(PrinterSession& session,
                                                                const Host& host) {
  if (!session.selected()) {
    return Fail(
        VersionsFailure{session.outcome() == OpenOutcome::kOpenFailed ? 1 : 2, session.failure()});
  }
  EngineRead read = ReadEngineRecord(session);
  if (!read.Passes(InfoReadSuccess::kNonZero)) {
    return Fail(VersionsFailure{
        3, Show(host, FailureLine(3, "PINFTAG_ENGID information acquisition failure.\n"))});
  }
  return read.record;
}

}  // namespace

bool InfoReadSucceeded(int result, InfoReadSuccess rule) {
  return rule == InfoReadSuccess::kNonZero ? result != 0 : result == 1;
}

EngineRead ReadEngineRecord(PrinterSession& session) {
  // What the library writes back into the length is of no interest: the record is 267 bytes.
  std::uint32_t length = kEngineRecordSize;
  EngineRead read;
  read.result = session.link().LinkGetInfo(PINFTAG_ENGID, read.record.data(), &length);
  return read;
}

InstalledVersions VersionsOf(const EngineInfoRecord& record) {
  return {VersionOf(record, kMainEntry), VersionOf(record, kDspEntry), VersionOf(record, kUsbEntry),
          VersionOf(record, kTableEntry)};
}

Result<InstalledVersions, VersionsFailure> ReadPrinterVersions(const Host& host,
                                                               const unsigned char* serial) {
  PrinterSession session(host, serial, ErrorLineForm::kLinkLine);
  Result<EngineInfoRecord, VersionsFailure> read = ReadRecordForVersions(session, host);
  if (!read) return Fail(std::move(read.error()));
  return VersionsOf(*read);
}

void PrintSectionHeader(const Host& host, int section) {
  switch (section) {
    case 1:
      Print(host, "----- MAIN -----\n");
      break;
    case 2:
      Print(host, "\n");
      Print(host, "----- DSP -----\n");
      break;
    case 3:
      Print(host, "\n");
      Print(host, "----- USB -----\n");
      break;
    case 4:
      Print(host, "\n");
      Print(host, "----- TABLE -----\n");
      break;
    default:
      break;
  }
}

Result<EngineInfoRecord, VersionsFailure> PrintFirmwareReport(const Host& host,
                                                              const unsigned char* serial) {
  // Each field is copied at its full width into a zeroed buffer wider than any field, so a text
  // ends at its first zero byte or at the field's width, never beyond.
  std::array<char, 20> name{};
  std::array<char, 20> type{};
  std::array<char, 20> date{};
  PrinterSession session(host, serial, ErrorLineForm::kLinkLine);
  const Result<EngineInfoRecord, VersionsFailure> read = ReadRecordForVersions(session, host);
  if (!read) return read;
  const EngineInfoRecord& record = *read;
  Print(host, "verifying the information on the upgraded firmware.\n\n");
  constexpr int kSections[][2] = {
      {1, kMainEntry}, {2, kDspEntry}, {3, kUsbEntry}, {4, kTableEntry}};
  for (const auto& [section, entry] : kSections) {
    const unsigned char* program = Entry(record, entry);
    PrintSectionHeader(host, section);
    std::memcpy(name.data(), program + kNameOffset, kNameSize);
    Print(host, "Program Name  = %.8s\n", name.data());
    std::memcpy(type.data(), program + kTypeOffset, kTypeSize);
    Print(host, "Program Type  = %.16s\n", type.data());
    std::memcpy(date.data(), program + kDateOffset, kDateSize);
    Print(host, "Create Date   = %.10s\n", date.data());
    Print(host, "Version       = %.2x.%.2x \n", static_cast<unsigned>(program[kMajorOffset]),
          static_cast<unsigned>(program[kMinorOffset]));
  }
  return record;
}

}  // namespace vn
