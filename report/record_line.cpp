/*
 * Parses one record line, a JSON object, into a RecordLine the caller reuses from line to line.
 * rapidjson's SAX reader calls LineHandler, which keeps a stack of frames saying what each open
 * object or array is, and a Target naming the field the last key picked; each value then sets that
 * field's kind (null, text, number, boolean, other) and text. Entry lists keep their allocated
 * entries, with a size marking how many are in use. TimeValue turns a record time into an integer
 * that orders times.
 */
#include "record_line.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace vn::report {

// -1 for a name not in kComponents; the keys inside "installed" go through this.
int ComponentIndex(std::string_view name) {
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    if (kComponents[i] == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {

void ClearText(TextField& field) {
  field.kind = TextField::kMissing;
  field.text.clear();
}

void ClearEntry(ListEntry& entry) {
  for (TextField* field : {&entry.serial, &entry.serialHex, &entry.component, &entry.printerVersion,
                           &entry.from, &entry.to}) {
    ClearText(*field);
  }
  entry.object = false;
}

// Entries stay allocated; size 0 only marks them unused, and NextEntry clears each one as it is
// reused.
void ClearList(EntryList& list) {
  list.kind = EntryList::kMissing;
  list.size = 0;
}

// The vector grows only when every existing entry is in use.
ListEntry& NextEntry(EntryList& list) {
  if (list.size == list.entries.size()) list.entries.emplace_back();
  ListEntry& entry = list.entries[list.size++];
  ClearEntry(entry);
  return entry;
}

// Where the next value goes: at most one of these is set.
struct Target {
  TextField* text = nullptr;
  NumberField* number = nullptr;
  BoolField* boolean = nullptr;
  EntryList* list = nullptr;
  bool installed = false;
};

// The SAX handler: a small stack of what each open object or array is, and the field the last
// key named. Anything the report does not use is walked over and forgotten.
class LineHandler {
 public:
  explicit LineHandler(RecordLine& line) : line_(line) {}

  // A null for a list or for "installed" changes nothing, so it reads as if the key were missing.
  bool Null() {
    if (target_.text) target_.text->kind = TextField::kNull;
    if (target_.number) target_.number->kind = NumberField::kNull;
    if (target_.boolean) target_.boolean->kind = BoolField::kNull;
    return Scalar();
  }
  // Other() keeps a boolean's true or false and turns any other target into kOther, e.g. a boolean
  // given for a text field.
  bool Bool(bool value) {
    if (target_.boolean) target_.boolean->kind = value ? BoolField::kTrue : BoolField::kFalse;
    return Other();
  }
  // The number's own text is kept, so no precision is lost; Other() leaves kNumber in place.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    if (target_.number) {
      target_.number->kind = NumberField::kNumber;
      target_.number->text.assign(text, length);
    }
    return Other();
  }
  // Numbers come as text (kParseNumbersAsStringsFlag); these are never called.
  bool Int(int) { return Other(); }
  bool Uint(unsigned) { return Other(); }
  bool Int64(std::int64_t) { return Other(); }
  bool Uint64(std::uint64_t) { return Other(); }
  bool Double(double) { return Other(); }

  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (target_.text) {
      target_.text->kind = TextField::kText;
      target_.text->text.assign(text, length);
      target_ = {};
      return Scalar();
    }
    return Other();
  }

  // The first object is the line itself. Inside a list each object opens a new entry marked as
  // one; under "installed" the object's keys are component names. Any other object gets kIgnore,
  // so its keys pick nothing.
  bool StartObject() {
    if (depth_ == 0) return Push(kTop);
    Frame frame = kIgnore;
    if (Current() == kList) {
      NextEntry(*list_).object = true;
      frame = kEntry;
    } else if (target_.installed) {
      line_.installedKind = RecordLine::kInstalledObject;
      frame = kInstalled;
    }
    MarkOther();
    return Push(frame);
  }
  // An array for a list key becomes the open list; an array inside a list counts as one entry that
  // is not an object, its contents ignored. MarkOther keeps kArray and marks other targets as
  // another kind.
  bool StartArray() {
    if (depth_ == 0) return false;  // a line is an object
    Frame frame = kIgnore;
    if (Current() == kList) {
      NextEntry(*list_);  // an entry that is not an object
    } else if (target_.list) {
      target_.list->kind = EntryList::kArray;
      list_ = target_.list;
      frame = kList;
    }
    MarkOther();
    return Push(frame);
  }
  bool EndObject(rapidjson::SizeType) { return Pop(); }
  bool EndArray(rapidjson::SizeType) { return Pop(); }

  // The target is reset first, so after an unknown key the next value is not recorded. In an entry
  // the key refers to the list's last entry, the one its object opened.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    std::string_view key(text, length);
    target_ = {};
    switch (Current()) {
      case kTop:
        target_ = TopField(key);
        break;
      case kInstalled:
        if (int index = ComponentIndex(key); index >= 0) {
          target_.text = &line_.installed[static_cast<std::size_t>(index)];
        }
        break;
      case kEntry:
        target_.text = EntryField(list_->entries[list_->size - 1], key);
        break;
      case kList:
      case kIgnore:
        break;
    }
    return true;
  }

 private:
  enum Frame : std::uint8_t { kTop, kInstalled, kList, kEntry, kIgnore };
  // A handler returning false stops rapidjson with an error, so a line nesting past 64 levels
  // fails to parse and is skipped.
  static constexpr int kMaxDepth = 64;

  // Needs depth_ > 0; every caller runs inside an object or array.
  Frame Current() const { return frames_[depth_ - 1]; }

  bool Push(Frame frame) {
    if (depth_ == kMaxDepth) return false;  // no record nests this deep
    frames_[depth_++] = frame;
    target_ = {};
    return true;
  }
  bool Pop() {
    --depth_;
    target_ = {};
    return true;
  }

  // A value the target cannot hold: the field is there, but of another kind.
  void MarkOther() {
    if (target_.text) target_.text->kind = TextField::kOther;
    if (target_.number) target_.number->kind = NumberField::kOther;
    if (target_.boolean) target_.boolean->kind = BoolField::kOther;
    if (target_.list && target_.list->kind != EntryList::kArray) {
      target_.list->kind = EntryList::kOther;
    }
    if (target_.installed && line_.installedKind != RecordLine::kInstalledObject) {
      line_.installedKind = RecordLine::kInstalledOther;
    }
  }
  bool Other() {
    if (target_.text) target_.text->kind = TextField::kOther;
    if (target_.number && target_.number->kind != NumberField::kNumber) {
      target_.number->kind = NumberField::kOther;
    }
    if (target_.boolean && target_.boolean->kind != BoolField::kTrue &&
        target_.boolean->kind != BoolField::kFalse) {
      target_.boolean->kind = BoolField::kOther;
    }
    if (target_.list) target_.list->kind = EntryList::kOther;
    if (target_.installed) line_.installedKind = RecordLine::kInstalledOther;
    return Scalar();
  }
  // A scalar at depth 0 means the line is not an object. A scalar in a list counts as one
  // non-object entry, so the entry count matches the array's length.
  bool Scalar() {
    if (depth_ == 0) return false;              // a line is an object
    if (Current() == kList) NextEntry(*list_);  // an entry that is not an object
    target_ = {};
    return true;
  }

  Target TopField(std::string_view key) {
    Target t;
    RecordLine& l = line_;
    if (key == "format")
      t.number = &l.format;
    else if (key == "run")
      t.text = &l.run;
    else if (key == "time")
      t.text = &l.time;
    else if (key == "computer")
      t.text = &l.computer;
    else if (key == "event")
      t.text = &l.event;
    else if (key == "serial")
      t.text = &l.serial;
    else if (key == "serial_hex")
      t.text = &l.serialHex;
    else if (key == "outcome")
      t.text = &l.outcome;
    else if (key == "failed_step")
      t.text = &l.failedStep;
    else if (key == "error_text")
      t.text = &l.errorText;
    else if (key == "verified")
      t.boolean = &l.verified;
    else if (key == "component")
      t.text = &l.component;
    else if (key == "result")
      t.text = &l.result;
    else if (key == "from")
      t.text = &l.from;
    else if (key == "to")
      t.text = &l.to;
    else if (key == "before")
      t.number = &l.before;
    else if (key == "after")
      t.number = &l.after;
    else if (key == "installed")
      t.installed = true;
    else if (key == "printers")
      t.list = &l.printers;
    else if (key == "components")
      t.list = &l.components;
    else if (key == "sent")
      t.list = &l.sent;
    if (t.list) {
      // A key given twice: the later value is the one that counts.
      ClearList(*t.list);
      list_ = t.list;
    }
    return t;
  }

  static TextField* EntryField(ListEntry& entry, std::string_view key) {
    if (key == "serial") return &entry.serial;
    if (key == "serial_hex") return &entry.serialHex;
    if (key == "component") return &entry.component;
    if (key == "printer_version") return &entry.printerVersion;
    if (key == "from") return &entry.from;
    if (key == "to") return &entry.to;
    return nullptr;
  }

  RecordLine& line_;
  Frame frames_[kMaxDepth] = {};
  int depth_ = 0;
  Target target_;
  EntryList* list_ = nullptr;  // the list whose array is open
};

}  // namespace

void RecordLine::Clear() {
  format.kind = NumberField::kMissing;
  for (TextField* field : {&run, &time, &computer, &event, &serial, &serialHex, &outcome,
                           &failedStep, &errorText, &component, &result, &from, &to}) {
    ClearText(*field);
  }
  verified.kind = BoolField::kMissing;
  before.kind = NumberField::kMissing;
  after.kind = NumberField::kMissing;
  installedKind = kInstalledMissing;
  for (TextField& field : installed) ClearText(field);
  ClearList(printers);
  ClearList(components);
  ClearList(sent);
}

// True only when the whole text is one JSON object in valid UTF-8 and the handler never stopped
// the parse. On false the fields may be partly filled; the next call clears them first.
bool ParseRecordLine(std::string_view text, RecordLine& line) {
  line.Clear();
  LineHandler handler(line);
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  // Iterative: a line of a million brackets must not exhaust the stack.
  constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseIterativeFlag;
  return !reader.Parse<kFlags>(stream, handler).IsError();
}

namespace {

// The number in `text` at [at, at + count) when every character there is a digit; else -1.
std::int64_t Digits(std::string_view text, std::size_t at, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// Not a calendar time: every month counts 31 days and every minute 61 s, so a later time gives a
// larger value but a difference is no true duration. "2024-05-13T10:15:02" gives days =
// (2024*12+4)*31+12 = 753064, then ((753064*24+10)*60+15)*61000+2000 = 66149179277000. Any other
// shape gives -1.
std::int64_t TimeValue(std::string_view time) {
  // 2024-05-13T10:15:02
  if (time.size() < 19 || time[4] != '-' || time[7] != '-' || time[10] != 'T' || time[13] != ':' ||
      time[16] != ':') {
    return -1;
  }
  std::int64_t year = Digits(time, 0, 4), month = Digits(time, 5, 2), day = Digits(time, 8, 2);
  std::int64_t hour = Digits(time, 11, 2), minute = Digits(time, 14, 2);
  std::int64_t second = Digits(time, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return -1;
  }
  std::size_t at = 19;
  std::int64_t millis = 0;
  // Fraction digits past the third are dropped: ".5" gives 500 ms, ".1239" gives 123.
  if (at < time.size() && time[at] == '.') {
    std::size_t digits = 0;
    ++at;
    while (at < time.size() && time[at] >= '0' && time[at] <= '9') {
      if (digits < 3) millis = millis * 10 + (time[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return -1;
    for (; digits < 3; ++digits) millis *= 10;
  }
  // Only a trailing Z is taken; any other offset or text gives -1.
  if (at < time.size() && time[at] == 'Z') ++at;
  if (at != time.size()) return -1;
  // day - 1 is at most 30 and the seconds part at most 60999, so no field reaches the next field's
  // unit.
  std::int64_t days = (year * 12 + (month - 1)) * 31 + (day - 1);
  return ((days * 24 + hour) * 60 + minute) * 61000 + second * 1000 + millis;
}

}  // namespace vn::report
