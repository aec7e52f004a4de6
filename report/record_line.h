// One line of a run record, read into the fields the fleet report uses. The reader is a
// streaming (SAX) parse of the line: nothing of a line outlives it but what is copied here, and
// the buffers are reused from line to line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn::report {

// The components in the order every part of the report shows them.
inline constexpr std::array<std::string_view, 4> kComponents = {"USB", "MAIN", "DSP", "TABLE"};
// The index of a component's name in kComponents, or -1 for any other text.
int ComponentIndex(std::string_view name);

// A text field: absent, null, a text, or some other kind of value.
struct TextField {
  enum Kind : std::uint8_t { kMissing, kNull, kText, kOther } kind = kMissing;
  std::string text;
  bool IsText() const { return kind == kText; }
  bool IsTextOrNull() const { return kind == kText || kind == kNull; }
};

// A number field kept as it was written (density values are shown, never computed with).
struct NumberField {
  enum Kind : std::uint8_t { kMissing, kNull, kNumber, kOther } kind = kMissing;
  std::string text;
};

struct BoolField {
  enum Kind : std::uint8_t { kMissing, kNull, kTrue, kFalse, kOther } kind = kMissing;
};

// The printers of a printers_listed line, the components of a verification, the components
// sent of a printer_outcome: one shape for all three, each entry's fields by name.
struct ListEntry {
  TextField serial, serialHex;          // printers
  TextField component, printerVersion;  // components, sent
  TextField from, to;                   // sent
  bool object = false;                  // the entry was a JSON object
};

struct EntryList {
  enum Kind : std::uint8_t { kMissing, kArray, kOther } kind = kMissing;
  std::vector<ListEntry> entries;  // capacity kept from line to line
  std::size_t size = 0;            // entries in use
};

struct RecordLine {
  NumberField format;
  TextField run, time, computer, event;
  TextField serial, serialHex;
  TextField outcome, failedStep, errorText;
  BoolField verified;
  TextField component, result, from, to;
  NumberField before, after;
  enum InstalledKind : std::uint8_t { kInstalledMissing, kInstalledObject, kInstalledOther };
  InstalledKind installedKind = kInstalledMissing;
  std::array<TextField, 4> installed;  // in kComponents order
  EntryList printers, components, sent;

  void Clear();
};

// Reads `text` (one line, without its line end) into `line`. False when the text is not one
// whole JSON object in valid UTF-8; the fields may then be partly filled.
bool ParseRecordLine(std::string_view text, RecordLine& line);

// A record time ("2024-05-13T10:15:02.123Z", milliseconds and the Z optional) as a number that
// sorts as the times do; -1 when the text is not such a time.
std::int64_t TimeValue(std::string_view time);

}  // namespace vn::report
