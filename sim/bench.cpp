/*
 * Reads bench text, one statement per line, into a Bench of simulated printers, injected faults,
 * per-operation delays and an enumeration count, and writes the printers' lasting state back in
 * the same line form. ParseBench splits each line into words and hands them to ParseLine, which
 * finds the keyword in kLineKinds and calls its parser through a Statement carrying the words, the
 * bench and the failure reason. Printer lines edit whichever printer was added last, so a printer
 * statement must come before them. FormatState writes printer, entry and density lines whose
 * escapes and versions ParseBench reads back unchanged.
 */
#include "bench.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vn::sim {

namespace {

// Built from the same operation list as the Op enum, so an Op's integer value indexes its name
// here and OpName needs no search.
constexpr const char* kOpNames[kOpCount] = {
#define VN_SIM_OP_NAME(name, ...) #name,
    VN_LINK_OPERATIONS(VN_SIM_OP_NAME)
#undef VN_SIM_OP_NAME
};

// Field widths and offsets within one 38-byte program entry.
struct Field {
  const char* key;
  std::size_t offset;
  std::size_t width;
};
// Name, type and date fill bytes 0-33 of an entry; the two version bytes follow at 34 and 35,
// which makes up the 38 bytes of kEntrySize.
constexpr Field kTextFields[] = {{"name", 0, 8}, {"type", 8, 16}, {"date", 24, 10}};
constexpr std::size_t kVersionOffset = 34;

unsigned char* EntryAt(SimPrinter& printer, int entry) {
  // Entries start one byte into the engine block: entry 6 covers bytes 229-266 and ends exactly at
  // kEngineSize 267. Byte 0 is never touched here.
  return printer.engine.data() + 1 + kEntrySize * static_cast<std::size_t>(entry);
}

void SetText(unsigned char* field, std::size_t width, std::string_view bytes) {
  // Clearing first means a shorter text is zero-padded and a longer one is cut to the width.
  std::memset(field, 0, width);
  std::memcpy(field, bytes.data(), std::min(width, bytes.size()));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The inverse of EscapeText: a backslash may only start a doubled backslash or \x with two hex
// digits of either case; anything else fails, including a lone backslash at the end.
bool Unescape(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      i += 1;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
        HexDigit(text[i + 3]) >= 0) {
      bytes += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  // from_chars must consume the whole text: "12x", a leading '+' and values outside T's range all
  // fail, and for an unsigned T so does "-1".
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// One or two hexadecimal digits, 0 to FF.
bool ParseVersionPart(std::string_view text, unsigned char& value) {
  if (text.empty() || text.size() > 2) return false;
  int v = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    // "1" gives 0x01 and "20" gives 0x20; a third digit is refused above, so the value never
    // exceeds 0xFF.
    v = v * 16 + d;
  }
  value = static_cast<unsigned char>(v);
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Splits on spaces and tabs only; a run of them yields no empty word.
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool FindOp(std::string_view name, Op& op) {
  for (int i = 0; i < kOpCount; ++i) {
    if (name == kOpNames[i]) {
      op = static_cast<Op>(i);
      return true;
    }
  }
  return false;
}

// One statement being parsed: its words, the bench it adds to and the reason when it fails.
struct Statement {
  const std::vector<std::string_view>& words;
  Bench& bench;
  std::string& what;

  // words always holds the keyword first, so this counts only the arguments after it.
  std::size_t Argc() const { return words.size() - 1; }
  bool Fail(std::string reason) {
    what = std::move(reason);
    return false;
  }
  // Only valid once a printer exists; ParseLine checks that before calling the parser of any
  // printer line.
  SimPrinter& Printer() { return bench.printers.back(); }
};

bool ParsePrinter(Statement& s) {
  if (s.Argc() != 1) return s.Fail("printer takes one serial");
  std::string serial;
  if (!Unescape(s.words[1], serial)) return s.Fail("bad escape in the serial");
  // Checked on the unescaped bytes, so \x41 counts as one byte.
  if (serial.empty() || serial.size() > kSerialSize) return s.Fail("a serial is 1 to 8 bytes");
  SimPrinter printer = DefaultPrinter(serial);
  // Serials are compared as zero-padded 8-byte arrays, so "A" and "A\x00" count as the same
  // serial.
  for (const SimPrinter& other : s.bench.printers) {
    if (other.serial == printer.serial) return s.Fail("a second printer with this serial");
  }
  s.bench.printers.push_back(printer);
  return true;
}

bool ParseEnumCount(Statement& s) {
  std::int32_t n = 0;
  // ParseNumber into int32 already refuses values past 2147483647, so only negatives need the
  // explicit check.
  if (s.Argc() != 1 || !ParseNumber(s.words[1], n) || n < 0) {
    return s.Fail("enum-count takes a number 0 to 2147483647");
  }
  s.bench.enumCount = n;
  return true;
}

bool ParseDelay(Statement& s) {
  Op op = Op::LinkOpen;
  std::uint32_t ms = 0;
  if (s.Argc() != 2 || !FindOp(s.words[1], op) || !ParseNumber(s.words[2], ms) ||
      ms > kMaxDelayMs) {
    return s.Fail("delay takes an operation name and 0 to 60000 milliseconds");
  }
  s.bench.delayMs[static_cast<std::size_t>(op)] = ms;
  return true;
}

// One option of a fault line: silent, result=, err= or taken=.
bool ParseFaultOption(Statement& s, std::string_view word, Fault& fault) {
  std::size_t eq = word.find('=');
  // Without '=', key is the whole word and value is empty; keyed then tells a bare "result" from
  // "result=", so a bare key falls through to the unknown-option failure.
  bool keyed = eq != std::string_view::npos;
  std::string_view key = word.substr(0, eq);
  std::string_view value = keyed ? word.substr(eq + 1) : "";
  if (word == "silent") {
    // Relies on fault.op, which ParseFault sets before it reads any option. A repeated option
    // overwrites the earlier value.
    if (fault.op != Op::LinkGetStatus) return s.Fail("silent is for LinkGetStatus");
    fault.silent = true;
  } else if (key == "result" && keyed) {
    int r = 0;
    if (!ParseNumber(value, r)) return s.Fail("result= takes a number");
    fault.result = r;
  } else if (key == "err" && keyed) {
    std::uint16_t e = 0;
    if (!ParseNumber(value, e)) return s.Fail("err= takes a code 0 to 65535");
    fault.err = e;
  } else if (key == "taken" && keyed) {
    if (fault.op != Op::LinkSendBlock) return s.Fail("taken= is for LinkSendBlock");
    std::uint32_t t = 0;
    if (!ParseNumber(value, t)) return s.Fail("taken= takes a count");
    fault.taken = t;
  } else {
    return s.Fail("unknown fault option " + std::string(word));
  }
  return true;
}

bool ParseFault(Statement& s) {
  Fault fault;
  // Argc is checked first so that words[2] is only read when it exists.
  if (s.Argc() < 2 || !FindOp(s.words[1], fault.op)) {
    return s.Fail("fault takes an operation name and a call number");
  }
  std::string_view when = s.words[2];
  // "3+" means the third and every later call; a lone "+" leaves an empty number, which
  // ParseNumber refuses.
  if (!when.empty() && when.back() == '+') {
    fault.andLater = true;
    when.remove_suffix(1);
  }
  if (!ParseNumber(when, fault.nth) || fault.nth == 0) {
    return s.Fail("the call number is N or N+ with N from 1");
  }
  // The first bad option stops the statement, and the fault is then not added to the bench.
  for (std::size_t i = 3; i < s.words.size(); ++i) {
    if (!ParseFaultOption(s, s.words[i], fault)) return false;
  }
  s.bench.faults.push_back(fault);
  return true;
}

// One key=value field of an entry line.
bool ParseEntryField(Statement& s, std::string_view word, unsigned char* entry) {
  std::size_t eq = word.find('=');
  if (eq == std::string_view::npos) return s.Fail("entry fields are key=value");
  std::string_view key = word.substr(0, eq);
  // Only the first '=' splits the word, so a value may itself contain '='.
  std::string_view value = word.substr(eq + 1);
  if (key == "version") {
    // "1.20" stores major 0x01 and minor 0x20; a missing dot or a part of three digits fails.
    std::size_t dot = value.find('.');
    unsigned char major = 0, minor = 0;
    if (dot == std::string_view::npos || !ParseVersionPart(value.substr(0, dot), major) ||
        !ParseVersionPart(value.substr(dot + 1), minor)) {
      return s.Fail("version is MM.mm in hexadecimal");
    }
    entry[kVersionOffset] = major;
    entry[kVersionOffset + 1] = minor;
    return true;
  }
  const Field* field = nullptr;
  for (const Field& f : kTextFields) {
    if (key == f.key) field = &f;
  }
  if (field == nullptr) return s.Fail("unknown entry field " + std::string(key));
  std::string bytes;
  if (!Unescape(value, bytes)) return s.Fail("bad escape in " + std::string(key));
  // The width is measured in unescaped bytes; a shorter text is zero-padded by SetText.
  if (bytes.size() > field->width) {
    return s.Fail(std::string(key) + " is at most " + std::to_string(field->width) + " bytes");
  }
  SetText(entry + field->offset, field->width, bytes);
  return true;
}

bool ParseEntry(Statement& s) {
  int index = 0;
  // Range 0 to kEntryCount - 1; an entry line without fields only checks the number.
  if (s.Argc() < 1 || !ParseNumber(s.words[1], index) || index < 0 || index >= kEntryCount) {
    return s.Fail("entry takes an entry number 0 to 6");
  }
  unsigned char* entry = EntryAt(s.Printer(), index);
  for (std::size_t i = 2; i < s.words.size(); ++i) {
    if (!ParseEntryField(s, s.words[i], entry)) return false;
  }
  return true;
}

bool ParseDensity(Statement& s) {
  if (s.Argc() != 1 || !ParseNumber(s.words[1], s.Printer().density)) {
    return s.Fail("density takes a number 0 to 4294967295");
  }
  return true;
}

bool ParseStatus(Statement& s) {
  if (s.Argc() < 1) return s.Fail("status takes one or more codes");
  // Codes are gathered first so a bad code leaves the printer's list as it was; a good line
  // replaces the whole list rather than appending.
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 1; i < s.words.size(); ++i) {
    std::uint16_t code = 0;
    if (!ParseNumber(s.words[i], code)) return s.Fail("status codes are 0 to 65535");
    codes.push_back(code);
  }
  s.Printer().statuses = codes;
  return true;
}

bool ParseBusyAfterDownload(Statement& s) {
  if (s.Argc() != 1 || !ParseNumber(s.words[1], s.Printer().busyAfterDownload)) {
    return s.Fail("busy-after-download takes a number");
  }
  return true;
}

bool ParseKeepVersion(Statement& s) {
  if (s.Argc() != 0) return s.Fail("keep-version takes nothing");
  s.Printer().keepVersion = true;
  return true;
}

bool ParseTake(Statement& s) {
  // Since kTakeAll is 0, a numeric 0 is refused below and "all" is the only way to ask for it.
  if (s.Argc() == 1 && s.words[1] == "all") {
    s.Printer().take = kTakeAll;
    return true;
  }
  std::uint32_t take = 0;
  if (s.Argc() != 1 || !ParseNumber(s.words[1], take) || take == 0) {
    return s.Fail("take takes a count from 1 or all");
  }
  s.Printer().take = take;
  return true;
}

// The kinds of line a bench holds. The printer lines describe the printer started last, so
// they need one.
struct LineKind {
  std::string_view keyword;
  bool printerLine;
  bool (*parse)(Statement&);
};

// Searched in order for the first word; each keyword appears once, so the first match is the only
// one.
constexpr LineKind kLineKinds[] = {
    {"printer", false, ParsePrinter}, {"enum-count", false, ParseEnumCount},
    {"delay", false, ParseDelay},     {"fault", false, ParseFault},
    {"entry", true, ParseEntry},      {"density", true, ParseDensity},
    {"status", true, ParseStatus},    {"busy-after-download", true, ParseBusyAfterDownload},
    {"take", true, ParseTake},        {"keep-version", true, ParseKeepVersion},
};

// Parses one statement; false with the reason in `what`.
bool ParseLine(const std::vector<std::string_view>& words, Bench& bench, std::string& what) {
  Statement statement{words, bench, what};
  for (const LineKind& kind : kLineKinds) {
    if (words[0] != kind.keyword) continue;
    // This check is what keeps Statement::Printer's back() valid for every printer line.
    if (kind.printerLine && bench.printers.empty()) {
      return statement.Fail(std::string(kind.keyword) + " before any printer");
    }
    return kind.parse(statement);
  }
  return statement.Fail("unknown statement " + std::string(words[0]));
}

}  // namespace

const char* OpName(Op op) {
  return kOpNames[static_cast<int>(op)];
}

SimPrinter DefaultPrinter(std::string_view serial) {
  SimPrinter printer;
  // Bytes beyond 8 are cut off; the array starts zeroed, so a shorter serial is zero-padded.
  std::memcpy(printer.serial.data(), serial.data(), std::min(serial.size(), kSerialSize));
  struct Entry {
    const char* name;
    const char* type;
    unsigned char major, minor;
  };
  // Every entry gets version 01.00 except the last, which FormatState writes as 00.10; all seven
  // get the same date below.
  static constexpr Entry kEntries[kEntryCount] = {
      {"R7734100", "PCB", 1, 0},     {"VNMAIN", "MAIN", 1, 0}, {"VNBOOT", "BOOT", 1, 0},
      {"VNDSP", "DSP", 1, 0},        {"VNFONT", "FONT", 1, 0}, {"VNUSB", "USB", 1, 0},
      {"VNTABLE", "TABLE", 0, 0x10},
  };
  for (int i = 0; i < kEntryCount; ++i) {
    unsigned char* entry = EntryAt(printer, i);
    SetText(entry, 8, kEntries[i].name);
    SetText(entry + 8, 16, kEntries[i].type);
    SetText(entry + 24, 10, "2019/04/01");
    entry[kVersionOffset] = kEntries[i].major;
    entry[kVersionOffset + 1] = kEntries[i].minor;
  }
  return printer;
}

Bench DefaultBench() {
  Bench bench;
  bench.printers.push_back(DefaultPrinter("SN000001"));
  return bench;
}

bool ParseBench(std::string_view text, std::string_view source, Bench& bench, std::string& error) {
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  // The <= makes text ending in a newline, and empty text, yield one final empty line, which is
  // skipped like any blank line.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // Dropping a CR at the end lets CRLF files parse the same as LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words = Words(line);
    // Only a first word starting with '#' makes a comment; a '#' later in the line is an ordinary
    // word. words[0] is never empty, because Words yields no empty words.
    if (words.empty() || words[0][0] == '#') continue;
    std::string what;
    if (!ParseLine(words, bench, what)) {
      // Statements before the failing line stay applied to bench.
      error = std::string(source) + ":" + std::to_string(lineNumber) + ": " + what;
      return false;
    }
  }
  return true;
}

std::string EscapeText(const unsigned char* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char c = bytes[i];
    // Space is escaped too, so an escaped value never splits into two words when Words reads it
    // back.
    if (c > 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[5];
      // Four characters plus the terminator exactly fill hex[5].
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  return text;
}

std::string FormatState(const std::vector<SimPrinter>& printers) {
  // Trailing zero bytes are the field's padding; inner ones are kept as escapes.
  auto trimmed = [](const unsigned char* field, std::size_t width) {
    while (width > 0 && field[width - 1] == 0) --width;
    return EscapeText(field, width);
  };
  auto serialText = [](const unsigned char* serial) {
    std::size_t width = kSerialSize;
    while (width > 1 && serial[width - 1] == 0) --width;  // a serial has at least one byte
    return EscapeText(serial, width);
  };
  std::string text = "# Printer state kept by the simulator between runs.\n";
  for (const SimPrinter& printer : printers) {
    text += "printer " + serialText(printer.serial.data()) + "\n";
    for (int i = 0; i < kEntryCount; ++i) {
      // Same offset as EntryAt, taken here through a const printer.
      const unsigned char* entry = printer.engine.data() + 1 + kEntrySize * i;
      char version[8];
      // Uppercase two-digit hex such as 01.20, which ParseVersionPart reads back.
      std::snprintf(version, sizeof version, "%02X.%02X", entry[kVersionOffset],
                    entry[kVersionOffset + 1]);
      text += "entry " + std::to_string(i);
      for (const Field& f : kTextFields) {
        text += std::string(" ") + f.key + "=" + trimmed(entry + f.offset, f.width);
      }
      text += std::string(" version=") + version + "\n";
    }
    // Statuses, take, busy-after-download and keep-version are not written; density is the only
    // printer line after the entries.
    text += "density " + std::to_string(printer.density) + "\n";
  }
  return text;
}

}  // namespace vn::sim
