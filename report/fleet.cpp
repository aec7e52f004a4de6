/*
 * Builds the state of each printer from record lines taken one at a time in any order, then turns
 * it into sorted report rows and summary counts. Take checks that a line is usable, finds or
 * creates the printer by serialHex through Named, finds the run through Run when history is kept,
 * and updates one event's facts. Each fact keeps the LinePlace it came from and is replaced only
 * by a line from a later place. For each component, download announcements and results are paired
 * per run, so a download that was announced but never settled shows as unfinished. Rows or
 * TakeRows then convert each printer through Row, attach its history and sort, and CountRows and
 * VersionCounts summarise those rows.
 */
#include "fleet.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace vn::report {

namespace {

// The events of one printer; each must carry the printer's serial.
constexpr std::string_view kPrinterEvents[] = {
    "printer",           "board",          "component_decision", "download_announced",
    "download_finished", "rewrite_wait",   "readiness",          "density",
    "verification",      "printer_outcome"};

// A linear search over the ten names; unknown events are not printer events here.
bool IsPrinterEvent(std::string_view event) {
  return std::find(std::begin(kPrinterEvents), std::end(kPrinterEvents), event) !=
         std::end(kPrinterEvents);
}

// A serialHex of a wrong kind still counts as present, so such a line names a printer and is then
// rejected in Take instead of being passed over.
bool Present(const TextField& field) {
  return field.kind != TextField::kMissing && field.kind != TextField::kNull;
}

bool NumberOrNull(const NumberField& field) {
  return field.kind == NumberField::kNumber || field.kind == NumberField::kNull;
}

// A text the record may leave null or out: it must not be of another kind.
bool OptionalText(const TextField& field) {
  return field.kind != TextField::kOther;
}

// The fields each event needs, checked before anything is taken from the line.
bool EventFieldsUsable(const RecordLine& line) {
  const std::string& event = line.event.text;
  if (event == "printer") {
    if (line.installedKind != RecordLine::kInstalledObject) return false;
    return std::all_of(line.installed.begin(), line.installed.end(),
                       [](const TextField& version) { return version.IsText(); });
  }
  if (event == "verification") {
    // A missing or null list fails here, unlike sent in printer_outcome, which may be left out.
    if (line.components.kind != EntryList::kArray) return false;
    for (std::size_t i = 0; i < line.components.size; ++i) {
      const ListEntry& entry = line.components.entries[i];
      if (!entry.object || !entry.component.IsText() || !OptionalText(entry.printerVersion)) {
        return false;
      }
    }
    return true;
  }
  if (event == "density") return NumberOrNull(line.before) && NumberOrNull(line.after);
  if (event == "download_announced") {
    return line.component.IsText() && OptionalText(line.from) && OptionalText(line.to);
  }
  if (event == "download_finished") return line.component.IsText() && line.result.IsText();
  if (event == "printer_outcome") {
    if (!line.outcome.IsText()) return false;
    // Missing or another kind fails; only true, false or null is taken.
    if (line.verified.kind != BoolField::kTrue && line.verified.kind != BoolField::kFalse &&
        line.verified.kind != BoolField::kNull) {
      return false;
    }
    if (!OptionalText(line.failedStep) || !OptionalText(line.errorText)) return false;
    // sent may be missing or null, and is then looped over with no entries, but a value of another
    // kind rejects the line.
    if (line.sent.kind == EntryList::kOther) return false;
    for (std::size_t i = 0; i < line.sent.size; ++i) {
      const ListEntry& entry = line.sent.entries[i];
      if (!entry.object || !entry.component.IsText() || !OptionalText(entry.from) ||
          !OptionalText(entry.to)) {
        return false;
      }
    }
    return true;
  }
  // Events such as board, readiness or rewrite_wait need no field beyond the serials.
  return true;
}

std::string VersionOrQuestion(const TextField& field) {
  // For example, a null "from" gives "MAIN ? -> 01.20" in the sent list.
  return field.IsText() ? field.text : std::string("?");
}

void AppendSent(std::string& list, const TextField& component, const TextField& from,
                const TextField& to) {
  if (!list.empty()) list += ", ";
  list += component.text + " " + VersionOrQuestion(from) + " -> " + VersionOrQuestion(to);
}

bool IsIdle(std::string_view outcome) {
  return outcome == "passed_over" || outcome == "not_reached";
}

}  // namespace

bool Fleet::Take(const RecordLine& line, std::uint64_t sequence) {
  // Only format 1, as a number; a text "1" or a format 2 line is refused.
  if (line.format.kind != NumberField::kNumber || line.format.text != "1") return false;
  if (!line.run.IsText() || !line.time.IsText() || !line.computer.IsText() ||
      !line.event.IsText()) {
    return false;
  }
  LinePlace place{TimeValue(line.time.text), sequence};
  // A time that TimeValue cannot read is negative, and the line is refused.
  if (place.time < 0) return false;

  const std::string& event = line.event.text;
  // A notice repeats what an earlier line said; it names no printer and changes nothing.
  if (event == "unfinished_download_notice") return true;
  // Every entry is checked before any printer is named, so a bad entry refuses the whole line and
  // leaves nothing half taken.
  if (event == "printers_listed") {
    if (line.printers.kind != EntryList::kArray) return false;
    for (std::size_t i = 0; i < line.printers.size; ++i) {
      const ListEntry& entry = line.printers.entries[i];
      if (!entry.object || !entry.serial.IsText() || !entry.serialHex.IsText()) return false;
    }
    // The since bound is applied after the checks, so an old but well-formed line still returns
    // true, meaning usable, and is only left out.
    if (place.time < options_.since) return true;
    for (std::size_t i = 0; i < line.printers.size; ++i) {
      const ListEntry& entry = line.printers.entries[i];
      Run(Named(entry.serialHex.text, entry.serial.text, line, place), line, place);
    }
    return true;
  }

  // A line of an unknown event still names a printer when it carries serialHex.
  bool names = IsPrinterEvent(event) || Present(line.serialHex);
  if (!names) return true;  // run_start, run_end, or an event of a later version
  if (!line.serialHex.IsText() || !line.serial.IsText() || !EventFieldsUsable(line)) return false;
  if (place.time < options_.since) return true;

  Printer& printer = Named(line.serialHex.text, line.serial.text, line, place);
  HistoryRun* run = Run(printer, line, place);
  if (event == "printer") {
    for (std::size_t i = 0; i < printer.versions.size(); ++i) {
      if (printer.versions[i].at < place) printer.versions[i] = {place, line.installed[i].text};
    }
  } else if (event == "verification") {
    for (std::size_t i = 0; i < line.components.size; ++i) {
      const ListEntry& entry = line.components.entries[i];
      int index = ComponentIndex(entry.component.text);
      // An unknown component or a null version tells nothing, so it is skipped and keeps the older
      // fact.
      if (index < 0 || !entry.printerVersion.IsText()) continue;
      Fact& version = printer.versions[static_cast<std::size_t>(index)];
      if (version.at < place) version = {place, entry.printerVersion.text};
    }
  } else if (event == "density") {
    if (printer.density.at < place) {
      // after is preferred; when only before is a number, before is taken; when both are null, the
      // density becomes empty but is still stamped, so an older number cannot come back.
      const NumberField& value = line.after.kind == NumberField::kNumber ? line.after : line.before;
      printer.density = {place, value.kind == NumberField::kNumber ? value.text : std::string()};
    }
  } else if (event == "download_announced") {
    TakeAnnounced(printer, line, place);
    if (run) AppendSent(run->announced, line.component, line.from, line.to);
  } else if (event == "download_finished") {
    TakeFinished(printer, line, place);
  } else if (event == "printer_outcome") {
    TakeOutcome(printer, line, place);
    // Only a later outcome line of the same run replaces the run's outcome and rebuilds its sent
    // list from scratch.
    if (run && run->outcomeAt < place) {
      run->outcomeAt = place;
      run->entry.outcome = line.outcome.text;
      run->entry.sent.clear();
      for (std::size_t i = 0; i < line.sent.size; ++i) {
        const ListEntry& entry = line.sent.entries[i];
        AppendSent(run->entry.sent, entry.component, entry.from, entry.to);
      }
    }
  }
  return true;
}

Fleet::Printer& Fleet::Named(const std::string& serialHex, const std::string& serial,
                             const RecordLine& line, LinePlace place) {
  auto found = index_.find(serialHex);
  // index_ maps serialHex to the position in printers_; positions stay valid until TakeRows clears
  // both.
  if (found == index_.end()) {
    found = index_.emplace(serialHex, printers_.size()).first;
    printers_.emplace_back().serialHex = serialHex;
  }
  Printer& printer = printers_[found->second];
  // named starts at the lowest place, so the first line always sets serial, computer and lastSeen,
  // and after that only a later line does.
  if (printer.named < place) {
    printer.named = place;
    printer.serial = serial;
    printer.computer = line.computer.text;
    printer.lastSeen = line.time.text;
  }
  return printer;
}

Fleet::HistoryRun* Fleet::Run(Printer& printer, const RecordLine& line, LinePlace place) {
  // Without history no runs are kept, and callers must allow for nullptr.
  if (!options_.keepHistory) return nullptr;
  // The lines of one run mostly come together: look from the latest run back.
  auto found = std::find_if(printer.runs.rbegin(), printer.runs.rend(),
                            [&](const HistoryRun& run) { return run.run == line.run.text; });
  HistoryRun* run = nullptr;
  if (found == printer.runs.rend()) {
    run = &printer.runs.emplace_back();
    run->run = line.run.text;
  } else {
    run = &*found;
  }
  // An empty time means the run was just created; after that, an earlier line, for example one
  // read later from another input, moves first, time and computer back.
  if (run->entry.time.empty() || place < run->entry.first) {
    run->entry.first = place;
    run->entry.time = line.time.text;
    run->entry.computer = line.computer.text;
  }
  return run;
}

void Fleet::TakeOutcome(Printer& printer, const RecordLine& line, LinePlace place) {
  // Idle outcomes are kept apart, so a later "passed_over" does not hide the printer's last real
  // upgrade or failure; Row prefers worked.
  Outcome& slot = IsIdle(line.outcome.text) ? printer.idle : printer.worked;
  if (!(slot.at < place)) return;
  slot.at = place;
  slot.outcome = line.outcome.text;
  slot.verified = line.verified.kind;
  slot.error.clear();
  // The error is only set on failure: "step: text", or either part alone when the other is not
  // text.
  if (line.outcome.text == "failed") {
    slot.error = line.failedStep.IsText() ? line.failedStep.text : std::string();
    if (line.errorText.IsText()) {
      if (!slot.error.empty()) slot.error += ": ";
      slot.error += line.errorText.text;
    }
  }
}

// An announcement is matched with the outcome of the same run; one that finds none is open. A
// later download of the component that went through whole settles every earlier one.
void Fleet::TakeAnnounced(Printer& printer, const RecordLine& line, LinePlace place) {
  int index = ComponentIndex(line.component.text);
  if (index < 0) return;
  Downloads& downloads = printer.downloads[static_cast<std::size_t>(index)];
  // First look for a result of the same run that arrived before its announcement; the two cancel
  // out.
  auto outcome = std::find_if(
      downloads.open.begin(), downloads.open.end(),
      [&](const OpenDownload& open) { return !open.announced && open.run == line.run.text; });
  if (outcome != downloads.open.end()) {
    downloads.open.erase(outcome);
    return;
  }
  // An announcement older than the last whole download is settled already and is not kept.
  if (place < downloads.lastOk) return;  // settled already
  downloads.open.push_back({line.run.text, place, true});
}

void Fleet::TakeFinished(Printer& printer, const RecordLine& line, LinePlace place) {
  int index = ComponentIndex(line.component.text);
  if (index < 0) return;
  Downloads& downloads = printer.downloads[static_cast<std::size_t>(index)];
  // A result removes its run's announcement; without one, it waits as an unannounced entry for the
  // announcement to arrive.
  auto announced = std::find_if(
      downloads.open.begin(), downloads.open.end(),
      [&](const OpenDownload& open) { return open.announced && open.run == line.run.text; });
  if (announced != downloads.open.end()) {
    downloads.open.erase(announced);
  } else {
    downloads.open.push_back({line.run.text, place, false});
  }
  // A newer "ok" raises lastOk and drops every announcement placed before it, whatever run it came
  // from.
  if (line.result.text == "ok" && downloads.lastOk < place) {
    downloads.lastOk = place;
    std::erase_if(downloads.open,
                  [&](const OpenDownload& open) { return open.announced && open.at < place; });
  }
}

PrinterRow Fleet::Row(const Printer& printer) const {
  PrinterRow row;
  row.serial = printer.serial;
  row.serialHex = printer.serialHex;
  row.computer = printer.computer;
  row.lastSeen = printer.lastSeen;
  const Outcome* outcome = nullptr;
  // An empty outcome text means no outcome line filled that slot.
  if (!printer.worked.outcome.empty()) {
    outcome = &printer.worked;
  } else if (!printer.idle.outcome.empty()) {
    outcome = &printer.idle;
  }
  if (outcome) {
    row.outcome = outcome->outcome;
    // A null verified leaves the column empty.
    if (outcome->verified == BoolField::kTrue) row.verified = "true";
    if (outcome->verified == BoolField::kFalse) row.verified = "false";
    row.error = outcome->error;
  }
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    row.versions[i] = printer.versions[i].text;
    const Downloads& downloads = printer.downloads[i];
    // Only announcements count as open; waiting results never mark a component unfinished.
    bool open = std::any_of(downloads.open.begin(), downloads.open.end(),
                            [&](const OpenDownload& download) {
                              return download.announced && downloads.lastOk < download.at;
                            });
    if (open) {
      if (!row.unfinished.empty()) row.unfinished += ' ';
      row.unfinished += kComponents[i];
    }
  }
  row.density = printer.density.text;
  // Groups take precedence in this order: a printer that is unfinished and failed goes in
  // kUnfinished.
  if (!row.unfinished.empty()) {
    row.group = RowGroup::kUnfinished;
  } else if (row.outcome == "failed") {
    row.group = RowGroup::kFailed;
  } else if (row.verified == "false") {
    row.group = RowGroup::kNotVerified;
  }
  return row;
}

namespace {

std::vector<HistoryEntry> History(std::vector<Fleet::HistoryRun>&& runs) {
  std::vector<HistoryEntry> history;
  history.reserve(runs.size());
  for (Fleet::HistoryRun& run : runs) {
    history.push_back(std::move(run.entry));
    // A run with no outcome line shows the downloads it announced, so a killed run still tells
    // what it was sending.
    if (history.back().outcome.empty()) history.back().sent = std::move(run.announced);
  }
  std::sort(history.begin(), history.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.first < b.first; });
  return history;
}

void SortRows(std::vector<PrinterRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const PrinterRow& a, const PrinterRow& b) {
    // Rows sort by the group's enum order, then by serial; serialHex breaks ties between equal
    // serials.
    return std::tie(a.group, a.serial, a.serialHex) < std::tie(b.group, b.serial, b.serialHex);
  });
}

}  // namespace

std::vector<PrinterRow> Fleet::Rows() const {
  std::vector<PrinterRow> rows;
  rows.reserve(printers_.size());
  for (const Printer& printer : printers_) {
    rows.push_back(Row(printer));
    // The runs are copied because Rows is const and the fleet must keep them.
    rows.back().history = History(std::vector<HistoryRun>(printer.runs));
  }
  SortRows(rows);
  return rows;
}

std::vector<PrinterRow> Fleet::TakeRows() {
  std::vector<PrinterRow> rows;
  rows.reserve(printers_.size());
  for (Printer& printer : printers_) {
    rows.push_back(Row(printer));
    rows.back().history = History(std::move(printer.runs));
    // Resetting each printer frees its strings and runs at once, so histories are not held twice
    // while the rows build.
    printer = Printer{};  // the histories are held once, not twice
  }
  printers_.clear();
  index_.clear();
  SortRows(rows);
  return rows;
}

FleetCounts CountRows(const std::vector<PrinterRow>& rows) {
  FleetCounts counts;
  counts.printers = rows.size();
  std::map<std::string, std::size_t> byOutcome;
  for (const PrinterRow& row : rows) {
    ++byOutcome[row.outcome];
    if (!row.unfinished.empty()) ++counts.unfinished;
    if (row.verified == "false") ++counts.notVerified;
  }
  // Known outcomes come first in a fixed order and are removed from the map. For example, failed,
  // upgraded, "zz" and an empty outcome give upgraded 1, failed 1, zz 1, no outcome 1.
  for (const char* known : {"upgraded", "up_to_date", "failed", "not_reached", "passed_over"}) {
    auto found = byOutcome.find(known);
    if (found == byOutcome.end()) continue;
    counts.outcomes.emplace_back(*found);
    byOutcome.erase(found);
  }
  // Outcomes of a later version, then the printers no run gave an outcome (listed only).
  for (const auto& [outcome, count] : byOutcome) {
    if (!outcome.empty()) counts.outcomes.emplace_back(outcome, count);
  }
  if (auto none = byOutcome.find(""); none != byOutcome.end()) {
    counts.outcomes.emplace_back("no outcome", none->second);
  }
  return counts;
}

std::map<std::string, std::size_t> VersionCounts(const std::vector<PrinterRow>& rows,
                                                 std::size_t component) {
  std::map<std::string, std::size_t> counts;
  // A version that is not known is counted under ""; component must be below 4, the size of
  // versions.
  for (const PrinterRow& row : rows) ++counts[row.versions[component]];
  return counts;
}

}  // namespace vn::report
