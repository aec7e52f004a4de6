#include "record/run_recorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vn {

const char* SlotName(Component component, Board board) {
  switch (component) {
    case Component::kUsb:
      return "USB";
    case Component::kMain:
      return board == Board::kOldPcb ? "MAIN_OLDPCB" : "MAIN_NEWPCB";
    case Component::kDsp:
      return "DSP";
    case Component::kTable:
      return "TABLE";
  }
  return "?";
}

namespace {
const ImageSlot& SlotOf(const UpgradeSettings& settings, Component component, Board board) {
  switch (component) {
    case Component::kUsb:
      return settings.usb;
    case Component::kMain:
      return board == Board::kOldPcb ? settings.mainOldPcb : settings.mainNewPcb;
    case Component::kDsp:
      return settings.dsp;
    case Component::kTable:
      break;
  }
  return settings.table;
}
}  // namespace

RunRecorder::RunRecorder(const Host& host, RecordWriter& writer, const UpgradeSettings& settings,
                         std::vector<ImageInfo> images)
    : host_(host), writer_(writer), settings_(settings), images_(std::move(images)) {}

bool RunRecorder::Write(const RecordEvent& event) {
  if (failed_) return false;
  std::string reason;
  if (writer_.Write(event, reason)) return true;
  failed_ = true;
  // One line, whatever fails after it. During the run the transfer at hand and its countdown
  // are finished first: the run ends at its next step.
  Print(host_, "%s%s\n", reason.c_str(), running_ ? "; the run ends after the current step." : ".");
  return false;
}

PrinterId RunRecorder::Id() {
  const PrinterRunResult* printer = Current();
  return printer == nullptr ? PrinterId{} : PrinterId{printer->number, printer->serial};
}

DownloadInfo RunRecorder::Download(Component component, std::uint32_t size) {
  const PrinterRunResult* printer = Current();
  const Board board = printer != nullptr && printer->board ? *printer->board : Board::kNewPcb;
  DownloadInfo info;
  info.component = component;
  info.slot = SlotName(component, board);
  info.path = SlotOf(settings_, component, board).path;
  info.size = size;
  if (const std::optional<ComponentDecision>& decision = LastDecision(component)) {
    info.from = decision->installed;
    info.to = decision->image.version;
  }
  for (const ImageInfo& image : images_) {
    if (image.slot == info.slot) info.sha256 = image.sha256;
  }
  return info;
}

void RunRecorder::SetUnfinishedDownloads(std::vector<UnfinishedDownload> unfinished,
                                         NoticeText notice) {
  notice_ = std::move(notice);
  // One notice for each printer and component: the latest announcement of it.
  std::vector<UnfinishedDownload> latest;
  for (auto it = unfinished.rbegin(); it != unfinished.rend(); ++it) {
    const bool told = std::any_of(latest.begin(), latest.end(), [&](const UnfinishedDownload& d) {
      return d.serialHex == it->serialHex && d.component == it->component;
    });
    if (!told) latest.push_back(std::move(*it));
  }
  unfinished_.assign(std::make_move_iterator(latest.rbegin()),
                     std::make_move_iterator(latest.rend()));
}

void RunRecorder::PrintersListed(std::span<const unsigned char> serials) {
  RunResults::PrintersListed(serials);
  running_ = true;
  std::vector<SerialBytes> list;
  for (const PrinterRunResult& printer : printers()) list.push_back(printer.serial);
  Write(PrintersListedEvent(list));
  const auto elsewhere = std::count_if(
      unfinished_.begin(), unfinished_.end(), [&list](const UnfinishedDownload& download) {
        return std::none_of(list.begin(), list.end(), [&](const SerialBytes& serial) {
          return HexText(serial.data(), serial.size()) == download.serialHex;
        });
      });
  if (elsewhere > 0) {
    Print(host_,
          "The record shows %ld more unfinished download(s), to printers that are not on this "
          "PC's bus.\n",
          static_cast<long>(elsewhere));
  }
}

void RunRecorder::TellUnfinished(const SerialBytes& serial) {
  const std::string hex = HexText(serial.data(), serial.size());
  for (const UnfinishedDownload& download : unfinished_) {
    if (download.serialHex != hex) continue;
    if (notice_) host_.write(notice_(download));
    Write(UnfinishedDownloadNoticeEvent(download));
  }
}

void RunRecorder::PrinterStarted(unsigned number, std::span<const unsigned char, 8> serial) {
  RunResults::PrinterStarted(number, serial);
  TellUnfinished(printers()[number - 1].serial);
}

void RunRecorder::InstalledVersionsRead(const InstalledVersions& installed) {
  RunResults::InstalledVersionsRead(installed);
  Write(PrinterEvent(Id(), installed));
}

void RunRecorder::BoardIdentified(Board board) {
  RunResults::BoardIdentified(board);
  Write(BoardEvent(Id(), board));
}

void RunRecorder::ComponentDecided(const ComponentDecision& decision) {
  RunResults::ComponentDecided(decision);
  Write(ComponentDecisionEvent(Id(), decision, SlotName(decision.component, decision.board)));
}

void RunRecorder::DownloadAnnounced(Component component, std::uint32_t size) {
  RunResults::DownloadAnnounced(component, size);
  // On the disk before the download begins: a run that dies during the transfer leaves it there.
  Write(DownloadAnnouncedEvent(Id(), Download(component, size)));
  announcedAt_ = host_.tickCount();
}

void RunRecorder::DownloadFinished(Component component, const TransferResult& result) {
  RunResults::DownloadFinished(component, result);
  const std::uint32_t duration = host_.tickCount() - announcedAt_;
  Write(DownloadFinishedEvent(Id(), Download(component, 0), result, duration));
}

void RunRecorder::RewriteWait(Component component, std::uint32_t ms) {
  RunResults::RewriteWait(component, ms);
  Write(RewriteWaitEvent(Id(), component, ms));
}

void RunRecorder::ReadinessEnded(const ReadyWait& wait) {
  RunResults::ReadinessEnded(wait);
  Write(ReadinessEvent(Id(), wait));
}

void RunRecorder::DensityUpdated(const DensityUpdate& density) {
  RunResults::DensityUpdated(density);
  Write(DensityEvent(Id(), settings_.densityLami, density));
}

void RunRecorder::ReportPrinted(const std::optional<EngineInfoRecord>& record) {
  RunResults::ReportPrinted(record);
  if (const PrinterRunResult* printer = Current(); printer && printer->verification) {
    Write(VerificationEvent(Id(), *printer->verification));
  }
}

void RunRecorder::PrinterPassedOver(unsigned number) {
  RunResults::PrinterPassedOver(number);
  // Not upgraded by this run, but on this bus: the technician is to know all the same.
  TellUnfinished(printers()[number - 1].serial);
  Write(PrinterOutcomeEvent(printers()[number - 1]));
}

void RunRecorder::PrinterFinished(unsigned number, PrinterResult result,
                                  const std::optional<Failure>& failure) {
  RunResults::PrinterFinished(number, result, failure);
  Write(PrinterOutcomeEvent(printers()[number - 1]));
}

void RunRecorder::RunEnded(bool ok, const std::optional<Failure>& failure) {
  RunResults::RunEnded(ok, failure);
  running_ = false;
  // The printers the run never reached are told too, so that every listed printer has its
  // outcome in the record.
  for (const PrinterRunResult& printer : printers()) {
    if (printer.outcome == PrinterOutcome::kNotReached) Write(PrinterOutcomeEvent(printer));
  }
}

}  // namespace vn
