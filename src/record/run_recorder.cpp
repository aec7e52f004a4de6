#include "record/run_recorder.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace vn {

RunRecorder::RunRecorder(const Host& host, RecordWriter& writer) : host_(host), writer_(writer) {}

Result<void> RunRecorder::Write(const RecordEvent& event) {
  // During the run the transfer at hand and its countdown are finished first: the run ends at
  // its next step.
  return Write(event, running_ ? "; the run ends after the current step." : ".");
}

Result<void> RunRecorder::Write(const RecordEvent& event, const char* consequence) {
  if (failed()) return Fail(ShownError{0, failureLine_});
  const platform::Status written = writer_.Write(event);
  if (written.ok()) return {};
  // The run ends at its next step: a run the record cannot follow must not go on.
  host_.stop.EndAfterStep();
  // One line, whatever fails after it.
  failureLine_ = written.reason() + consequence;
  Print(host_, "%s\n", failureLine_.c_str());
  return Fail(ShownError{0, failureLine_});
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
  Note(PrintersListedEvent(list));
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
    Note(UnfinishedDownloadNoticeEvent(download));
  }
}

void RunRecorder::PrinterStarted(const PrinterId& printer) {
  RunResults::PrinterStarted(printer);
  TellUnfinished(printer.serial);
}

void RunRecorder::InstalledVersionsRead(const PrinterId& printer,
                                        const InstalledVersions& installed) {
  RunResults::InstalledVersionsRead(printer, installed);
  Note(PrinterEvent(printer, installed));
}

void RunRecorder::BoardIdentified(const PrinterId& printer, Board board) {
  RunResults::BoardIdentified(printer, board);
  Note(BoardEvent(printer, board));
}

void RunRecorder::ComponentDecided(const PrinterId& printer, const ComponentDecision& decision) {
  RunResults::ComponentDecided(printer, decision);
  Note(ComponentDecisionEvent(printer, decision));
}

void RunRecorder::DownloadAnnounced(const DownloadInfo& download) {
  RunResults::DownloadAnnounced(download);
  // On the disk before the download begins: a run that dies during the transfer leaves it there.
  // When it cannot be, the download is not begun.
  Result<void> written =
      Write(DownloadAnnouncedEvent(download), "; the download is not begun, and the run ends.");
  if (!written) refused_ = std::move(written.error());
  announcedAt_ = host_.tickCount();
}

void RunRecorder::DownloadFinished(const DownloadInfo& download, const TransferResult& result) {
  RunResults::DownloadFinished(download, result);
  Note(DownloadFinishedEvent(download, result, host_.tickCount() - announcedAt_));
}

void RunRecorder::RewriteWait(const PrinterId& printer, Component component, std::uint32_t ms) {
  RunResults::RewriteWait(printer, component, ms);
  Note(RewriteWaitEvent(printer, component, ms));
}

void RunRecorder::ReadinessEnded(const PrinterId& printer, const ReadyWait& wait) {
  RunResults::ReadinessEnded(printer, wait);
  Note(ReadinessEvent(printer, wait));
}

void RunRecorder::DensityUpdated(const PrinterId& printer, std::uint32_t target,
                                 const DensityUpdate& density) {
  RunResults::DensityUpdated(printer, target, density);
  Note(DensityEvent(printer, target, density));
}

void RunRecorder::ReportPrinted(const PrinterId& printer,
                                const std::optional<EngineInfoRecord>& record) {
  RunResults::ReportPrinted(printer, record);
  Note(VerificationEvent(printer, *RunResults::printer(printer.number).verification));
}

void RunRecorder::PrinterPassedOver(const PrinterId& printer) {
  RunResults::PrinterPassedOver(printer);
  // Not upgraded by this run, but on this bus: the technician is to know all the same.
  TellUnfinished(printer.serial);
  Note(PrinterOutcomeEvent(RunResults::printer(printer.number)));
}

void RunRecorder::PrinterFinished(const PrinterId& printer, PrinterResult result,
                                  const std::optional<Failure>& failure) {
  RunResults::PrinterFinished(printer, result, failure);
  Note(PrinterOutcomeEvent(RunResults::printer(printer.number)));
}

void RunRecorder::RunEnded(bool ok, const std::optional<Failure>& failure) {
  RunResults::RunEnded(ok, failure);
  running_ = false;
  // The printers the run never reached are told too, so that every listed printer has its
  // outcome in the record.
  for (const PrinterRunResult& printer : printers()) {
    if (printer.outcome == PrinterOutcome::kNotReached) Note(PrinterOutcomeEvent(printer));
  }
}

}  // namespace vn
