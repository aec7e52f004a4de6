/*
 * Looks up boards, lists the printers on the bus in a link session of its own, and walks the
 * chosen printers of that listing, checking for a stop before each one.
 */
#include "upgrade/sequence_parts.h"

#include <cstring>

#include "upgrade/printer_choice.h"

namespace vn {

std::optional<Board> BoardOf(const EngineInfoRecord& record) {
  for (const KnownBoard& known : kBoards) {
    // Only 8 bytes are compared, so each name's terminator is left out; the first matching entry
    // of kBoards wins.
    if (std::memcmp(&record[1], known.name, 8) == 0) return known.board;
  }
  return std::nullopt;
}

bool VisitChosenPrinters(const Host& host, const PrinterList& listing,
                         const std::vector<std::string>& only,
                         const std::function<void(const PrinterId& printer)>& visit) {
  for (std::uint16_t index = 0; index < listing.count; ++index) {
    const unsigned char* serial = listing.serial(index);
    if (!SerialSelected(only, serial)) continue;
    // The stop is checked only before a chosen printer, so a stop during the last visit still ends
    // in true.
    if (CheckStop(host) != StopRequest::kNone) return false;
    // Numbers count over the whole list: with three listed and only the third chosen, that printer
    // is visited as number 3.
    PrinterId printer{index + 1u, {}};
    std::memcpy(printer.serial.data(), serial, kPrinterSerialSize);
    visit(printer);
  }
  return true;
}

Result<PrinterList> ListPrinters(const Host& host,
                                 const std::function<void(std::uint16_t count)>& printHeader,
                                 ErrorLineForm form) {
  PrinterList listing;
  LinkError err = 0;
  if (host.link.LinkOpen(kLinkPort, &err) == 0) {
    ShownError shown = ShowOpenFailure(host, form, err);
    // The link is closed even though the open failed.
    host.link.LinkClose();
    return Fail(std::move(shown));
  }
  listing.serials.assign(kMaxPrinters * kPrinterSerialSize, 0);
  listing.count = static_cast<std::uint16_t>(host.link.LinkEnumPrinters(listing.serials.data()));
  printHeader(listing.count);
  host.link.LinkClose();
  return listing;
}

}  // namespace vn
