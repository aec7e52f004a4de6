/*
 * Decides, for each chosen printer on the bus, whether a run would send it anything, and prints
 * one line per printer plus a closing count. CheckPrinterUpgrades lists the printers, walks the
 * chosen ones and hands each serial to CheckPrinter. CheckPrinter opens a session, reads the
 * engine record and ends the session, then decides every component against the measured images.
 * Each verdict's enum value counts it in one of three totals.
 */
#include "upgrade/check.h"

#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "printer/printer_info.h"
#include "printer/printer_link.h"
#include "upgrade/sequence_parts.h"

namespace vn {

namespace {

// The order is used: kCurrent, kNeeds and kUnreadable are 0, 1 and 2, the indexes into the counts
// of CheckPrinterUpgrades.
enum class Verdict { kCurrent, kNeeds, kUnreadable };

struct PrinterVerdict {
  Verdict verdict = Verdict::kCurrent;
  std::string text;  // what follows the serial on its line
};

PrinterVerdict Unreadable(std::string why) {
  return {Verdict::kUnreadable, "cannot be read: " + why};
}

std::string VersionText(FirmwareVersion version) {
  char text[24];
  // Each part is two upper-case hex digits: major 1 and minor 0x2A give "01.2A".
  std::snprintf(text, sizeof text, "%02X.%02X", static_cast<unsigned>(version.major),
                static_cast<unsigned>(version.minor));
  return text;
}

std::string LinkErrorText(int code) {
  char text[kMessageTextSize];
  LoadErrorText(static_cast<std::uint32_t>(code), text);
  return std::string(text) + "(" + std::to_string(code) + ")";
}

// Decides one printer as a run would, in one link session; the link's error lines stay off the
// console.
PrinterVerdict CheckPrinter(const Host& host, const UpgradeSettings& settings,
                            const ImageSet& images, const unsigned char* serial) {
  PrinterSession session(host, serial, ErrorLineForm::kUnshown);
  if (!session.selected()) {
    return Unreadable("the printer cannot be selected: " + LinkErrorText(session.failure().code));
  }
  const EngineRead read = ReadEngineRecord(session);
  const EngineInfoRecord& record = read.record;
  session.End();
  if (!read.Passes(InfoReadSuccess::kNonZero)) {
    return Unreadable("the installed versions cannot be read");
  }
  // A run tells the board from a record read with a result of exactly 1, and stops on a board
  // it does not know whatever the images.
  const std::optional<Board> board =
      read.Passes(InfoReadSuccess::kExactlyOne) ? BoardOf(record) : std::nullopt;
  if (!board) return Unreadable("the board [" + SerialText(&record[1]) + "] is not known");
  const InstalledVersions installed = VersionsOf(record);
  std::string sends;
  for (const ComponentRow* row : kComponentRows) {
    const MeasuredImage& measured = images[SlotFor(row->component, *board)];
    const ImageStamp& image = measured.stamp;
    const FirmwareVersion mine = installed.*row->installed;
    const Decision decision = DecideComponent(mine, image, settings.forceDownload);
    // One unreadable stamp makes the whole printer unreadable, even when other components would be
    // sent.
    if (decision == Decision::kStampUnreadable) {
      return Unreadable("the stamp of " + measured.path + " cannot be read (" +
                        std::to_string(image.error) + ")");
    }
    // Skips of every kind, no image included, add nothing to the line.
    if (decision != Decision::kSendNewer && decision != Decision::kSendForced) continue;
    if (!sends.empty()) sends += ", ";
    sends += std::string(ComponentName(row->component)) + " " + VersionText(mine) + " -> " +
             VersionText(image.version);
    if (decision == Decision::kSendForced) sends += " (forced)";
  }
  if (sends.empty()) return {Verdict::kCurrent, "current"};
  return {Verdict::kNeeds, "needs " + sends};
}

}  // namespace

RunOutcome CheckPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                                const ImageSet& images, const RunChoices& choices) {
  RunOutcome outcome;
  const Result<PrinterList> listing = ListPrinters(
      host, [](std::uint16_t) {}, ErrorLineForm::kUnshown);
  if (!listing) {
    Print(host, "Check: the printers cannot be listed: %s\n",
          LinkErrorText(listing.error().code).c_str());
    outcome.ok = false;
    return outcome;
  }
  outcome.notFound = SerialsNotListed(choices.only, listing->listed());
  unsigned counts[3] = {};
  const bool walked =
      VisitChosenPrinters(host, *listing, choices.only, [&](const PrinterId& printer) {
        const unsigned char* serial = printer.serial.data();
        const PrinterVerdict verdict = CheckPrinter(host, settings, images, serial);
        ++counts[static_cast<int>(verdict.verdict)];
        Print(host, "%s %s\n", SerialText(serial).c_str(), verdict.text.c_str());
      });
  if (!walked) {
    outcome.ok = false;
    return outcome;
  }
  const unsigned checked = counts[0] + counts[1] + counts[2];
  Print(host, "Check: %u printer(s), %u current, %u to upgrade, %u cannot be read.\n", checked,
        counts[0], counts[1], counts[2]);
  // Three checked and three current with no serial missing is ok. No printer checked, one to
  // upgrade, or a chosen serial not on the bus is not.
  outcome.ok = checked > 0 && counts[0] == checked && outcome.notFound.empty();
  return outcome;
}

}  // namespace vn
