#include "upgrade/plan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "printer/printer_info.h"
#include "printer/printer_link.h"
#include "printer/readiness.h"
#include "upgrade/density.h"
#include "upgrade/sequence_parts.h"

namespace vn {

namespace {

const char* ActionText(Decision decision) {
  switch (decision) {
    case Decision::kSendNewer:
      return "send (newer)";
    case Decision::kSendForced:
      return "send (forced)";
    case Decision::kSkipSame:
      return "skip (same version)";
    case Decision::kSkipPrinterNewer:
      return "skip (printer newer)";
    default:
      return "";
  }
}

// What the plan found for the printers so far.
struct PlanCounts {
  unsigned toUpgrade = 0;
  unsigned upToDate = 0;
  unsigned notPlanned = 0;
  std::uint64_t rewriteMs = 0;  // the countdowns of every image a run would send
};

// What the components of one printer come to.
struct ComponentsPlan {
  bool planned = true;  // every component decided
  bool sends = false;
  std::uint64_t rewriteMs = 0;  // the countdowns a run would make
};

// Decides and shows each component of a printer as a run would decide it.
// `board` is none when it cannot be told: MAIN then has no decision.
ComponentsPlan PlanComponents(const Host& host, const UpgradeSettings& settings,
                              const ImageSet& images, const InstalledVersions& installed,
                              std::optional<Board> board) {
  ComponentsPlan plan;
  for (const ComponentRow* row : kComponentRows) {
    const char* name = ComponentName(row->component);
    const FirmwareVersion mine = installed.*row->installed;
    Print(host, "  %-5s  printer %02X.%02X  ", name, static_cast<unsigned>(mine.major),
          static_cast<unsigned>(mine.minor));
    // USB does not depend on the board; MAIN cannot be decided without it.
    if (!board && row->component == Component::kMain) {
      Print(host, "no decision: unknown board\n");
      plan.planned = false;
      continue;
    }
    const MeasuredImage& measured = images[SlotFor(row->component, board.value_or(Board::kNewPcb))];
    const ImageStamp& image = measured.stamp;
    const Decision decision = DecideComponent(mine, image, settings.forceDownload);
    if (decision == Decision::kNoImage) {
      Print(host, "no image\n");
      continue;
    }
    if (decision == Decision::kStampUnreadable) {
      Print(host, "no decision: the stamp of %s cannot be read (%d)\n", measured.path.c_str(),
            image.error);
      plan.planned = false;
      continue;
    }
    Print(host, "image %02X.%02X  %s\n", static_cast<unsigned>(image.version.major),
          static_cast<unsigned>(image.version.minor), ActionText(decision));
    if (decision == Decision::kSendNewer || decision == Decision::kSendForced) {
      plan.sends = true;
      plan.rewriteMs += settings.*row->waitTime;
    }
  }

  return plan;
}

// Shows what a run would do to the printer's density. False when it cannot be told.
bool PlanDensity(const Host& host, const UpgradeSettings& settings, PrinterSession& session,
                 bool sends) {
  // The density is raised after an upgrade only; a printer with nothing to send keeps it.
  if (!sends) {
    Print(host, "  density: not changed, nothing is sent\n");
  } else if (const Result<std::uint32_t, DensityUnread> density = ReadDensity(session); !density) {
    Print(host, "  density: cannot be read\n");
    return false;
  } else if (*density < settings.densityLami) {
    Print(host, "  density: raised from %u to %u\n", static_cast<unsigned>(*density),
          static_cast<unsigned>(settings.densityLami));
  } else {
    Print(host, "  density: kept at %u\n", static_cast<unsigned>(*density));
  }

  return true;
}

// Plans one printer in one link session; true when every decision could be made.
bool PlanPrinter(const Host& host, const UpgradeSettings& settings, const ImageSet& images,
                 const PrinterId& printer, PlanCounts& counts) {
  const unsigned char* serial = printer.serial.data();
  Print(host, "\nNo%u.  Printer S/N = [%s] \n", printer.number, SerialText(serial).c_str());
  PrinterSession session(host, serial, ErrorLineForm::kLinkLine);
  if (!session.selected()) {
    Print(host, "  not planned: the printer cannot be selected\n");
    return false;
  }
  const EngineRead read = ReadEngineRecord(session);
  const EngineInfoRecord& record = read.record;
  if (!read.Passes(InfoReadSuccess::kNonZero)) {
    Print(host, "  not planned: the installed versions cannot be read\n");
    return false;
  }
  const InstalledVersions installed = VersionsOf(record);
  // The run tells the board from a record read with a result of exactly 1.
  const std::optional<Board> board =
      read.Passes(InfoReadSuccess::kExactlyOne) ? BoardOf(record) : std::nullopt;
  if (board) {
    Print(host, "  board: %s\n", BoardName(*board));
  } else {
    Print(host, "  board: unknown [%s]\n", SerialText(&record[1]).c_str());
  }

  const ComponentsPlan plan = PlanComponents(host, settings, images, installed, board);
  const bool planned = PlanDensity(host, settings, session, plan.sends) && plan.planned;

  if (!planned) {
    Print(host, "  not planned: a run would fail on this printer\n");
  } else if (plan.sends) {
    ++counts.toUpgrade;
    counts.rewriteMs += plan.rewriteMs;
  } else {
    ++counts.upToDate;
  }
  return planned;
}

}  // namespace

RunOutcome PlanPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                               const ImageSet& images, const RunChoices& choices) {
  RunOutcome outcome;
  Print(host, "\nPlan: what a run would do. Nothing is written to any printer.\n");
  const Result<PrinterList> listing = ListPrinters(
      host, [&host](std::uint16_t count) { Print(host, "\nDetected %d printer(s)\n", count); });
  if (!listing) {
    outcome.ok = false;
    return outcome;
  }
  outcome.notFound = SerialsNotListed(choices.only, listing->listed());
  PlanCounts counts;
  const bool walked =
      VisitChosenPrinters(host, *listing, choices.only, [&](const PrinterId& printer) {
        if (!PlanPrinter(host, settings, images, printer, counts)) {
          ++counts.notPlanned;
          outcome.ok = false;
        }
      });
  if (!walked) {
    outcome.ok = false;
    return outcome;
  }
  // Whole seconds, rounded up; no bus holds printers enough to pass 32 bits of them.
  const auto seconds = [](std::uint64_t ms) {
    return static_cast<unsigned long>(std::min<std::uint64_t>((ms + 999) / 1000, 0xFFFFFFFFu));
  };
  Print(host,
        "\nPlan: %u printer(s) to upgrade, %u up to date, %u not planned. A run would count down "
        "%lu s while the printers rewrite, and wait up to %lu s for them to be ready.\n",
        counts.toUpgrade, counts.upToDate, counts.notPlanned, seconds(counts.rewriteMs),
        seconds(std::uint64_t{counts.toUpgrade} * kReadyWaitLimitMs));
  if (!outcome.notFound.empty()) outcome.ok = false;
  return outcome;
}

}  // namespace vn
