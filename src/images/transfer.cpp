#include "images/transfer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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
ShownError PrintFailure(const Host& host, const char* text) {
  return Show(host, FailureLine(0, "Error%s%s", kWideColon, text));
}

TransferResult Failed(ShownError shown) {
  TransferResult result;
  result.failure = std::move(shown);
  return result;
}

// What one download hands the library.
struct Download {
  Component component;
  int target;
  std::uint32_t address;
  std::uint32_t size;
  std::uint32_t request;  // bytes asked of each LinkSendBlock call
  // A MAIN image reports a failed begin with its board in the error line.
  bool boardLine;
  Board board;
};

// Begins the download on the session and hands the image over.
TransferResult SendBlocks(const Host& host, PrinterSession& session, const Download& d,
                          unsigned char* image) {
  LinkError* err = session.err();
  if (session.link().LinkBeginDownload(d.target, d.address, d.size, err) == 0) {
    return Failed(d.boardLine ? Show(host, BoardErrorLine(d.board == Board::kOldPcb, *err))
                              : Show(host, LinkErrorLine(*err)));
  }
  // Every call gets the start of the image: the library keeps its own place in it. The total
  // saturates so that huge counts cannot wrap it back below the size.
  TransferResult result;
  int idleSends = 0;
  while (result.sent < d.size) {
    if (CheckStop(host) == StopRequest::kNow) {
      result.stopped = true;
      return result;  // the session ends the download and closes the link
    }
    std::uint32_t count = d.request;
    if (session.link().LinkSendBlock(image, &count, err) == 0) {
      TransferResult failed = Failed(Show(host, LinkErrorLine(*err)));
      failed.sent = result.sent;
      return failed;
    }
    result.sent = count > std::numeric_limits<std::uint32_t>::max() - result.sent
                      ? std::numeric_limits<std::uint32_t>::max()
                      : result.sent + count;
    Print(host, "Sent %12lu byte(s) \r", static_cast<unsigned long>(result.sent));
    idleSends = count == 0 ? idleSends + 1 : 0;
    if (idleSends == kMaxIdleSends) {
      TransferResult failed = Failed(PrintFailure(host, " The printer stopped taking data.\n"));
      failed.sent = result.sent;
      return failed;
    }
  }
  result.ok = true;
  return result;
}

// Opens a download session to the printer and hands it the image. The download is ended and
// the link closed on every path, also when the open failed.
TransferResult Transfer(const Host& host, const unsigned char* serial, const Download& d,
                        unsigned char* image, DownloadEvents& events) {
  // An interrupt that came while the image was read stops the run before the printer is
  // touched: no download is begun that is not meant to be finished.
  if (CheckStop(host) != StopRequest::kNone) {
    TransferResult stopped;
    stopped.stopped = true;
    return stopped;
  }
  PrinterSession session(host, serial, ErrorLineForm::kLinkLine, SessionEnd::kEndDownloadThenClose);
  if (!session.selected()) return Failed(session.failure());
  events.DownloadAnnounced(d.component, d.size);
  TransferResult result = SendBlocks(host, session, d, image);
  session.End();
  events.DownloadFinished(d.component, result);
  return result;
}

// One kind of image that goes out in file order in one request, with its texts.
struct WholeImageKind {
  Component component;
  Board board;
  ImageSlot UpgradeSettings::*slot;
  int target;
  const char* notFound;
  const char* memoryFull;
  const char* unreadable;
  bool boardLine;
};

constexpr WholeImageKind kWholeImageKinds[] = {
    {Component::kMain, Board::kNewPcb, &UpgradeSettings::mainNewPcb, kTargetMain,
     " MAIN DownLoad file (New PCB) is not found.\n", " MAIN Memory Full Error (New PCB)\n",
     " MAIN DownLoad file (New PCB) could not be read.\n", true},
    {Component::kMain, Board::kOldPcb, &UpgradeSettings::mainOldPcb, kTargetMain,
     " MAIN DownLoad file (Old PCB) is not found.\n", " MAIN Memory Full Error (Old PCB)\n",
     " MAIN DownLoad file (Old PCB) could not be read.\n", true},
    {Component::kDsp, Board::kNewPcb, &UpgradeSettings::dsp, kTargetDsp,
     " DSP DownLoad file is not found.\n", " DSP Memory Full Error\n",
     " DSP DownLoad file could not be read.\n", false},
    {Component::kTable, Board::kNewPcb, &UpgradeSettings::table, kTargetTable,
     " TABLE DownLoad file is not found.\n", " TABLE Memory Full Error\n",
     " TABLE DownLoad file could not be read.\n", false},
};

const WholeImageKind& WholeKindOf(Component component, Board board) {
  for (const WholeImageKind& kind : kWholeImageKinds) {
    if (kind.component == component && (component != Component::kMain || kind.board == board)) {
      return kind;
    }
  }
  return kWholeImageKinds[0];  // not reached: every component but USB has a row
}

TransferResult SendWholeImage(const Host& host, const UpgradeSettings& settings,
                              const unsigned char* serial, const WholeImageKind& kind,
                              DownloadEvents& events) {
  const ImageSlot& slot = settings.*kind.slot;
  const std::uint32_t size = slot.size;
  ImageFile file = OpenImageFile(slot.path);
  if (!file) return Failed(PrintFailure(host, kind.notFound));
  ImageBuffer buffer = TakeBuffer(size);
  if (!buffer) return Failed(PrintFailure(host, kind.memoryFull));
  // The whole image is read before the printer is touched: a file that shrank since it was
  // measured would otherwise go out with a zero tail under the measured size.
  if (std::fread(buffer.get(), 1, size, file.get()) != size) {
    return Failed(PrintFailure(host, kind.unreadable));
  }
  const Download d{kind.component, kind.target, 0, size, size, kind.boardLine, kind.board};
  // The file stays open until the download has ended: buffer first, then the file go back.
  return Transfer(host, serial, d, buffer.get(), events);
}

TransferResult SendUsb(const Host& host, const UpgradeSettings& settings,
                       const unsigned char* serial, DownloadEvents& events) {
  const std::uint32_t size = settings.usb.size;
  ImageFile file = OpenImageFile(settings.usb.path);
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

  const Download d{Component::kUsb, kTargetUsb, kUsbAddress,   size,
                   kUsbRequest,     false,      Board::kNewPcb};
  // Declared after the read buffer, the send buffer is given back first.
  return Transfer(host, serial, d, wireOrder.get(), events);
}

int SendQuietly(const Host& host, const UpgradeSettings& settings, const unsigned char* serial,
                Component component, Board board) {
  DownloadEvents none;
  return SendImage(host, settings, serial, component, board, none).ok ? 1 : 0;
}

}  // namespace

void* AllocImageBuffer(std::uint32_t bytes) {
  return platform::AllocImageBlock(bytes);
}

void FreeImageBuffer(void* buffer) {
  if (buffer != nullptr) platform::FreeImageBlock(buffer);
}

TransferResult SendImage(const Host& host, const UpgradeSettings& settings,
                         const unsigned char* serial, Component component, Board board,
                         DownloadEvents& events) {
  if (component == Component::kUsb) return SendUsb(host, settings, serial, events);
  return SendWholeImage(host, settings, serial, WholeKindOf(component, board), events);
}

int SendUsbImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial) {
  return SendQuietly(host, settings, serial, Component::kUsb, Board::kNewPcb);
}

int SendMainImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial,
                  unsigned char oldPcb) {
  return SendQuietly(host, settings, serial, Component::kMain,
                     oldPcb != 0 ? Board::kOldPcb : Board::kNewPcb);
}

int SendDspImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial) {
  return SendQuietly(host, settings, serial, Component::kDsp, Board::kNewPcb);
}

int SendTableImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial) {
  return SendQuietly(host, settings, serial, Component::kTable, Board::kNewPcb);
}

}  // namespace vn
