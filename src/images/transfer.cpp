#include "images/transfer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
#include "images/image_file.h"
#include "platform/platform.h"
#include "printer/printer_link.h"

namespace vn {
namespace {

constexpr std::uint32_t kUsbAddress = 0x4000;
constexpr std::uint32_t kUsbRequest = 4096;
constexpr std::uint32_t kUsbTailSize = 64;  // the USB image goes out with its last 64 bytes first
// A library that keeps saying yes while taking nothing would hold the loop for ever.
constexpr int kMaxIdleSends = 1000;

struct BufferFreer {
  void operator()(unsigned char* buffer) const { FreeImageBuffer(buffer); }
};
using ImageBuffer = std::unique_ptr<unsigned char, BufferFreer>;

ImageBuffer TakeBuffer(std::uint32_t bytes) {
  return ImageBuffer(static_cast<unsigned char*>(AllocImageBuffer(bytes)));
}

// "Error", the wide colon, then the fixed text of a failure that has no link error code.
ShownError PrintFailure(const Host& host, const std::string& text) {
  return Show(host, FailureLine(0, "Error%s%s", kWideColon, text.c_str()));
}

TransferResult Failed(ShownError shown, std::uint32_t sent = 0) {
  return {sent, Fail(std::move(shown))};
}

// A transfer that a stop ended: nothing shown.
TransferResult Stopped(std::uint32_t sent) {
  return Failed({}, sent);
}

// What one download hands the library.
struct Wire {
  int target;
  std::uint32_t address;
  std::uint32_t size;
  std::uint32_t request;  // bytes asked of each LinkSendBlock call
  // A MAIN image reports a failed begin with its board in the error line.
  bool boardLine;
  Board board;
};

// Begins the download on the session and hands the image over.
TransferResult SendBlocks(const Host& host, PrinterSession& session, const Wire& d,
                          unsigned char* image) {
  LinkError* err = session.err();
  if (session.link().LinkBeginDownload(d.target, d.address, d.size, err) == 0) {
    return Failed(d.boardLine ? Show(host, BoardErrorLine(d.board == Board::kOldPcb, *err))
                              : Show(host, LinkErrorLine(*err)));
  }
  // Every call gets the start of the image: the library keeps its own place in it. The total
  // saturates so that huge counts cannot wrap it back below the size.
  std::uint32_t sent = 0;
  int idleSends = 0;
  while (sent < d.size) {
    // The session ends the download and closes the link.
    if (CheckStop(host) == StopRequest::kNow) return Stopped(sent);
    std::uint32_t count = d.request;
    if (session.link().LinkSendBlock(image, &count, err) == 0) {
      return Failed(Show(host, LinkErrorLine(*err)), sent);
    }
    sent = count > std::numeric_limits<std::uint32_t>::max() - sent
               ? std::numeric_limits<std::uint32_t>::max()
               : sent + count;
    Print(host, "Sent %12lu byte(s) \r", static_cast<unsigned long>(sent));
    idleSends = count == 0 ? idleSends + 1 : 0;
    if (idleSends == kMaxIdleSends) {
      return Failed(PrintFailure(host, " The printer stopped taking data.\n"), sent);
    }
  }
  return {sent, {}};
}

// Opens a download session to the printer and hands it the image. The download is ended and
// the link closed on every path, also when the open failed.
TransferResult Transfer(const Host& host, const DownloadInfo& download, const Wire& d,
                        unsigned char* image, DownloadEvents& events) {
  // An interrupt that came while the image was read stops the run before the printer is
  // touched: no download is begun that is not meant to be finished.
  if (CheckStop(host) != StopRequest::kNone) return Stopped(0);
  PrinterSession session(host, download.printer.serial.data(), ErrorLineForm::kLinkLine,
                         SessionEnd::kEndDownloadThenClose);
  if (!session.selected()) return Failed(session.failure());
  events.DownloadAnnounced(download);
  // A download that its record could not keep is not begun: a crash during it would leave no
  // trace, and the record is there for that case.
  if (std::optional<ShownError> refused = events.DownloadRefused()) {
    TransferResult failed = Failed(std::move(*refused));
    session.End();
    events.DownloadFinished(download, failed);
    return failed;
  }
  TransferResult result = SendBlocks(host, session, d, image);
  session.End();
  events.DownloadFinished(download, result);
  return result;
}

// The download target of each component whose image goes out whole, in file order.
int TargetOf(Component component) {
  switch (component) {
    case Component::kMain:
      return kTargetMain;
    case Component::kDsp:
      return kTargetDsp;
    case Component::kTable:
    case Component::kUsb:
      break;
  }
  return kTargetTable;
}

// An image that goes out in file order in one request. Its failure lines name the component
// and, for MAIN, the board.
TransferResult SendWholeImage(const Host& host, const DownloadInfo& download,
                              DownloadEvents& events) {
  const MeasuredImage& image = *download.image;
  const Component component = ComponentOf(image.slot);
  const bool main = component == Component::kMain;
  const Board board = SlotBoard(image.slot);
  const std::string name = ComponentName(component);
  const std::string pcb = !main ? "" : board == Board::kOldPcb ? " (Old PCB)" : " (New PCB)";
  const std::uint32_t size = image.size;
  ImageFile file = OpenImageFile(image.path.c_str());
  if (!file) {
    return Failed(PrintFailure(host, " " + name + " DownLoad file" + pcb + " is not found.\n"));
  }
  ImageBuffer buffer = TakeBuffer(size);
  if (!buffer) {
    return Failed(PrintFailure(host, " " + name + " Memory Full Error" + pcb + "\n"));
  }
  // The whole image is read before the printer is touched: a file that shrank since it was
  // measured would otherwise go out with a zero tail under the measured size.
  if (std::fread(buffer.get(), 1, size, file.get()) != size) {
    return Failed(
        PrintFailure(host, " " + name + " DownLoad file" + pcb + " could not be read.\n"));
  }
  const Wire d{TargetOf(component), 0, size, size, main, board};
  // The file stays open until the download has ended: buffer first, then the file go back.
  return Transfer(host, download, d, buffer.get(), events);
}

TransferResult SendUsb(const Host& host, const DownloadInfo& download, DownloadEvents& events) {
  const std::uint32_t size = download.image->size;
  ImageFile file = OpenImageFile(download.image->path.c_str());
  if (!file) return Failed(PrintFailure(host, " USB DownLoad file is not found.\n"));
  ImageBuffer fileOrder = TakeBuffer(size);
  if (!fileOrder) return Failed(PrintFailure(host, " USB Memory Full Error 1.\n"));
  // Checked once the read buffer is had, so that a size of 0 still reports memory full.
  if (size < kUsbTailSize) return Failed(PrintFailure(host, " USB DownLoad file is too short.\n"));
  ImageBuffer wireOrder = TakeBuffer(size);
  if (!wireOrder) return Failed(PrintFailure(host, " USB Memory Full Error 2.\n"));
  const bool complete = std::fread(fileOrder.get(), 1, size, file.get()) == size;
  file.reset();
  if (!complete) return Failed(PrintFailure(host, " USB DownLoad file could not be read.\n"));

  std::memcpy(wireOrder.get(), fileOrder.get() + (size - kUsbTailSize), kUsbTailSize);
  std::memcpy(wireOrder.get() + kUsbTailSize, fileOrder.get(), size - kUsbTailSize);

  const Wire d{kTargetUsb, kUsbAddress, size, kUsbRequest, false, Board::kNewPcb};
  // Declared after the read buffer, the send buffer is given back first.
  return Transfer(host, download, d, wireOrder.get(), events);
}

}  // namespace

void* AllocImageBuffer(std::uint32_t bytes) {
  return platform::AllocImageBlock(bytes);
}

void FreeImageBuffer(void* buffer) {
  if (buffer != nullptr) platform::FreeImageBlock(buffer);
}

TransferResult SendImage(const Host& host, const DownloadInfo& download, DownloadEvents& events) {
  if (download.component() == Component::kUsb) return SendUsb(host, download, events);
  return SendWholeImage(host, download, events);
}

}  // namespace vn
