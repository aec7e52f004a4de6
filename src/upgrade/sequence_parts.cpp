#include "upgrade/sequence_parts.h"

#include <cstring>

namespace vn {

std::optional<Board> BoardOf(const EngineInfoRecord& record) {
  for (const KnownBoard& known : kBoards) {
    if (std::memcmp(&record[1], known.name, 8) == 0) return known.board;
  }
  return std::nullopt;
}

Result<PrinterList> ListPrinters(const Host& host,
                                 const std::function<void(std::uint16_t count)>& printHeader,
                                 ErrorLineForm form) {
  PrinterList listing;
  LinkError err = 0;
  if (host.link.LinkOpen(kLinkPort, &err) == 0) {
    ShownError shown = ShowOpenFailure(host, form, err);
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
