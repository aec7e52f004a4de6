// The record's events as a reader of the file sees them: names, fields, and which ones must be
// on the disk before the run goes on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "record/events.h"

namespace vn {
namespace {

using Json = nlohmann::json;

// Printer number 2 with an eight-byte serial that has a zero byte at index 4 and non-text bytes
// after it, so the tests can show that the readable serial stops at the first zero while
// serial_hex keeps every byte.
const PrinterId kPrinter{2, {'S', 'N', '0', '1', 0, 'Z', 0xFF, 0x10}};

// The event as its line in the file reads back.
Json Line(const RecordEvent& event) {
  // A default time is enough here, because these tests look only at the event's own fields and
  // never at the common ones.
  platform::UtcTime time;
  // The event is composed into a whole line with a throwaway identity and then parsed again, so
  // every check reads a field after JSON escaping, the way a reader of the file gets it.
  return Json::parse(ComposeRecordLine(RunIdentity{"r", "pc", "1"}, time, event));
}

TEST(RecordEvents, PerPrinterEventsNameThePrinterAndTheSerialsBytes) {
  Json line = Line(RewriteWaitEvent(kPrinter, Component::kDsp, 45000));
  EXPECT_EQ(line["event"], "rewrite_wait");
  EXPECT_EQ(line["printer"], 2);
  EXPECT_EQ(line["serial"], "SN01");  // the bytes before the first zero, as the console shows
  // Two lowercase hex digits for each of the eight bytes, including the zero and the 0xFF that the
  // readable serial leaves out.
  EXPECT_EQ(line["serial_hex"], "534e3031005aff10");
  EXPECT_EQ(line["component"], "DSP");
  EXPECT_EQ(line["wait_ms"], 45000);
}

// An image as the run measured it at the start.
MeasuredImage Image(SlotId slot, const char* path, std::uint32_t size, ImageStamp stamp,
                    const char* sha256 = "", const char* sha256Error = "") {
  // When sha256 or sha256Error is left empty, the line shows a null rather than an empty string,
  // as the run-start and announcement checks below expect.
  MeasuredImage image;
  image.slot = slot;
  image.path = path;
  image.size = size;
  image.stamp = stamp;
  image.sha256 = sha256;
  image.sha256Error = sha256Error;
  return image;
}

// Of the four events checked, the announcement and the run's end must be on the disk before the
// run goes on; the finished download and the printer list are only flushed.
TEST(RecordEvents, OnlyTheAnnouncedDownloadAndTheRunsEndWaitForTheDisk) {
  // The stamp's second member is its error code (0 here, so stamp_error is null) and the third is
  // the version, {1, 0x10}, which the line shows as "01.10".
  const MeasuredImage main = Image(SlotId::kMainNewPcb, "main.bin", 9, {true, 0, {1, 0x10}}, "ab");
  // The DownloadInfo points at the MeasuredImage rather than holding it, so that image has to
  // outlive the info; its members are the printer, the image, the printer's version (from) and the
  // image's version (to).
  const DownloadInfo download{kPrinter, &main, {1, 2}, {1, 0x10}};
  EXPECT_EQ(DownloadAnnouncedEvent(download).durability, RecordDurability::kOnDisk);
  // The RunEndInfo members are the outcome, the exit status and the duration in ms; the empty list
  // means no printer results are counted.
  EXPECT_EQ(RunEndEvent(RunEndInfo{"completed", 0, 5}, {}).durability, RecordDurability::kOnDisk);
  EXPECT_EQ(DownloadFinishedEvent(download, TransferResult{}, 0).durability,
            RecordDurability::kFlushed);
  EXPECT_EQ(PrintersListedEvent({}).durability, RecordDurability::kFlushed);
}

TEST(RecordEvents, RunStartListsEveryImageWithItsHashOrStampTrouble) {
  RunStartInfo info;
  // The backslashes must come back unchanged once the line's JSON escaping has been undone.
  info.settingsFile = "C:\\fw\\upgrade.ini";
  info.options = {"--record", "run.jsonl"};
  info.forceDownload = true;
  info.densityTarget = 5;
  // This image has both a hash and a readable stamp, so sha256_error and stamp_error are null and
  // the stamp {1, 2} reads "01.02".
  info.images.push_back(Image(SlotId::kUsb, "usb.bin", 49152, {true, 0, {1, 2}}, "00ff"));
  // This image has no hash, only its error text, and a stamp error of 5, so sha256 and stamp come
  // out null while the two error fields carry the reasons.
  info.images.push_back(Image(SlotId::kDsp, "dsp.bin", 10, {true, 5, {}}, "", "No such file"));
  Json line = Line(RunStartEvent(info));
  EXPECT_EQ(line["event"], "run_start");
  EXPECT_EQ(line["settings_file"], "C:\\fw\\upgrade.ini");
  EXPECT_EQ(line["options"], Json::array({"--record", "run.jsonl"}));
  EXPECT_EQ(line["force_download"], true);
  EXPECT_EQ(line["density_target"], 5);
  // The whole object is compared, so the check fails on any extra or missing field, and every
  // field that has no value must be present as null.
  EXPECT_EQ(line["images"][0], Json::parse(R"({"slot":"USB","path":"usb.bin","size":49152,
      "sha256":"00ff","sha256_error":null,"stamp":"01.02","stamp_error":null})"));
  EXPECT_EQ(line["images"][1], Json::parse(R"({"slot":"DSP","path":"dsp.bin","size":10,
      "sha256":null,"sha256_error":"No such file","stamp":null,"stamp_error":5})"));
}

// Every decision with the image it looked at, as the table of the record's page gives them.
TEST(RecordEvents, DecisionsByReason) {
  // {0x10EF, 0x10EF} prints as "10EF.10EF", and {0x12, 0x34} below prints as "12.34", so each part
  // is uppercase hex padded to at least two digits.
  const ImageStamp stamped{true, 0, {0x10EF, 0x10EF}};
  // A stamp with error 3 and no version gives stamp_error 3 and a null image_version, while the
  // image field still names the TABLE slot.
  const ImageStamp unreadable{true, 3, {}};
  const ImageStamp none{};
  // The expected fields are Json values, so that nullptr in the table stands for an expected null
  // in the line.
  struct Case {
    Decision decision;
    ImageStamp image;
    const char* decisionName;
    const char* reasonName;
    Json imageField;
    Json imageVersion;
    Json stampError;
  };
  // Only the no_image row leaves the image field null; every other row names the TABLE slot, even
  // when its stamp is unreadable.
  const Case cases[] = {
      {Decision::kSendNewer, stamped, "send", "newer", "TABLE", "10EF.10EF", nullptr},
      {Decision::kSendForced, stamped, "send", "forced", "TABLE", "10EF.10EF", nullptr},
      {Decision::kSkipSame, stamped, "skip", "same_version", "TABLE", "10EF.10EF", nullptr},
      {Decision::kSkipPrinterNewer, stamped, "skip", "printer_newer", "TABLE", "10EF.10EF",
       nullptr},
      {Decision::kNoImage, none, "none", "no_image", nullptr, nullptr, nullptr},
      {Decision::kStampUnreadable, unreadable, "none", "stamp_error", "TABLE", nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasonName);
    // The members are component, board, printer version, image stamp and decision; the printer
    // version is the same in every row, so printer_version is "12.34" throughout.
    const ComponentDecision decision{
        Component::kTable, Board::kNewPcb, {0x12, 0x34}, c.image, c.decision};
    Json line = Line(ComponentDecisionEvent(kPrinter, decision));
    EXPECT_EQ(line["component"], "TABLE");
    EXPECT_EQ(line["decision"], c.decisionName);
    EXPECT_EQ(line["reason"], c.reasonName);
    EXPECT_EQ(line["image"], c.imageField);
    EXPECT_EQ(line["printer_version"], "12.34");
    EXPECT_EQ(line["image_version"], c.imageVersion);
    EXPECT_EQ(line["stamp_error"], c.stampError);
  }
}

// A MAIN decision names the slot of the printer's board.
TEST(RecordEvents, MainDecisionNamesTheBoardsSlot) {
  const ImageStamp stamped{true, 0, {1, 2}};
  // For MAIN the image field comes from the board, so each board is paired with the slot name it
  // should produce.
  for (const auto& [board, slot] :
       {std::pair{Board::kNewPcb, "MAIN_NEWPCB"}, std::pair{Board::kOldPcb, "MAIN_OLDPCB"}}) {
    const ComponentDecision decision{
        Component::kMain, board, {1, 0}, stamped, Decision::kSendNewer};
    // For MAIN the image field comes from the board, while for TABLE it matched the component
    // name.
    EXPECT_EQ(Line(ComponentDecisionEvent(kPrinter, decision))["image"], slot);
  }
}

TEST(RecordEvents, DownloadAnnouncedAndItsOutcome) {
  const MeasuredImage usb = Image(SlotId::kUsb, "usb.bin", 49152, {true, 0, {1, 2}}, "abcd");
  const DownloadInfo download{kPrinter, &usb, {1, 0}, {1, 2}};
  Json announced = Line(DownloadAnnouncedEvent(download));
  EXPECT_EQ(announced["event"], "download_announced");
  EXPECT_EQ(announced["printer"], 2);
  EXPECT_EQ(announced["component"], "USB");
  // For a USB download the component name and the image slot name are the same.
  EXPECT_EQ(announced["image"], "USB");
  EXPECT_EQ(announced["path"], "usb.bin");
  // from is the printer's installed version {1, 0} and to is the image's version {1, 2}, both in
  // the two-digit form.
  EXPECT_EQ(announced["from"], "01.00");
  EXPECT_EQ(announced["to"], "01.02");
  EXPECT_EQ(announced["sha256"], "abcd");
  EXPECT_EQ(announced["size"], 49152);

  // The TransferResult holds the bytes sent before the failure (4096 of the 49152) and the error
  // wrapped by Fail; 1500 becomes duration_ms.
  Json failed = Line(DownloadFinishedEvent(
      download, TransferResult{4096, Fail(ShownError{12, "Error: Time out(12)"})}, 1500));
  EXPECT_EQ(failed["event"], "download_finished");
  EXPECT_EQ(failed["image"], "USB");
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["bytes"], 4096);
  EXPECT_EQ(failed["duration_ms"], 1500);
  EXPECT_EQ(failed["error_code"], 12);
  EXPECT_EQ(failed["error_text"], "Error: Time out(12)");
  // A TransferResult with an empty error counts as ok, and error_text is then written as null.
  Json ok = Line(DownloadFinishedEvent(download, TransferResult{49152, {}}, 900));
  EXPECT_EQ(ok["result"], "ok");
  EXPECT_EQ(ok["error_text"], Json());

  // An image whose hash could not be had is announced without one.
  const MeasuredImage unhashed = Image(SlotId::kDsp, "dsp.bin", 10, {true, 0, {1, 2}});
  // An image whose hash is an empty string is announced with sha256 null rather than an empty
  // string.
  EXPECT_EQ(Line(DownloadAnnouncedEvent({kPrinter, &unhashed, {1, 0}, {1, 2}}))["sha256"], Json());
}

TEST(RecordEvents, AfterTheDownloads) {
  // The members are ready, the last status and the error; status 0x0102 is written as the decimal
  // 258.
  Json ready = Line(ReadinessEvent(kPrinter, ReadyWait{false, PrinterStatus{0x0102}, {}}));
  EXPECT_EQ(ready["ready"], false);
  EXPECT_EQ(ready["last_status"], 258);
  EXPECT_EQ(ready["error_text"], Json());
  Json unopened =
      Line(ReadinessEvent(kPrinter, ReadyWait{false, std::nullopt, {1004, "Error: x"}}));
  EXPECT_EQ(unopened["last_status"], Json());
  EXPECT_EQ(unopened["error_code"], 1004);

  // The first 5 is the density target; the update's members are outcome, before, after and error,
  // so this line is raised from 3 to 5.
  Json density = Line(DensityEvent(kPrinter, 5, DensityUpdate{DensityOutcome::kRaised, 3, 5, {}}));
  EXPECT_EQ(density["result"], "raised");
  EXPECT_EQ(density["before"], 3);
  EXPECT_EQ(density["after"], 5);
  EXPECT_EQ(density["error_text"], Json());
  // For a kept density, after is written as null even though the update carries 7.
  density = Line(DensityEvent(kPrinter, 5, DensityUpdate{DensityOutcome::kKept, 7, 7, {}}));
  EXPECT_EQ(density["result"], "kept");
  EXPECT_EQ(density["after"], Json());
  // A failed read has no before value, so before is null and the result is named "failed".
  density = Line(
      DensityEvent(kPrinter, 5, DensityUpdate{DensityOutcome::kReadFailed, 0, 0, {7, "Busy(7)"}}));
  EXPECT_EQ(density["result"], "failed");
  EXPECT_EQ(density["before"], Json());
  EXPECT_EQ(density["error_code"], 7);
  EXPECT_EQ(density["error_text"], "Busy(7)");

  // With report_read true and verified false, the first member must be report_read; each component
  // entry holds the component, the printer's version, the image's version and whether they match.
  Verification verification{
      true, false, {{Component::kMain, FirmwareVersion{1, 0}, FirmwareVersion{1, 2}, false}}};
  Json verify = Line(VerificationEvent(kPrinter, verification));
  EXPECT_EQ(verify["verified"], false);
  EXPECT_EQ(verify["report_read"], true);
  EXPECT_EQ(verify["components"], Json::parse(R"([{"component":"MAIN","printer_version":"01.00",
      "image_version":"01.02","match":false}])"));
}

TEST(RecordEvents, PrinterOutcomeAndRunEndCounts) {
  PrinterRunResult failed;
  failed.number = kPrinter.number;
  failed.serial = kPrinter.serial;
  failed.board = Board::kOldPcb;
  failed.outcome = PrinterOutcome::kFailed;
  failed.sent = {{Component::kUsb, {1, 0}, {1, 2}}};
  // The step and the component of the failure combine into the single text "MAIN download".
  failed.failure = Failure{FailedStep::kDownload, Component::kMain, {12, "Error: Time out(12)"}};
  Json line = Line(PrinterOutcomeEvent(failed));
  EXPECT_EQ(line["printer"], 2);
  EXPECT_EQ(line["serial_hex"], "534e3031005aff10");
  EXPECT_EQ(line["outcome"], "failed");
  EXPECT_EQ(line["board"], "old PCB");
  EXPECT_EQ(line["sent"], Json::parse(R"([{"component":"USB","from":"01.00","to":"01.02"}])"));
  EXPECT_EQ(line["failed_step"], "MAIN download");
  EXPECT_EQ(line["error_code"], 12);
  EXPECT_EQ(line["error_text"], "Error: Time out(12)");
  // This printer failed before the readiness stage, so ready and verified are null and density
  // reads "not_run".
  EXPECT_EQ(line["ready"], Json());
  EXPECT_EQ(line["density"], "not_run");
  EXPECT_EQ(line["verified"], Json());

  PrinterRunResult upgraded;
  upgraded.outcome = PrinterOutcome::kUpgraded;
  upgraded.readiness = ReadyWait{false, PrinterStatus{2600}, {}};
  upgraded.verification = Verification{false, false, {}};
  PrinterRunResult passed;
  passed.outcome = PrinterOutcome::kPassedOver;
  // Four results give a total of 4: upgraded 1, failed 1 and passed_over 2; not_ready and
  // not_verified both come from the upgraded result alone, so they overlap the outcome counts
  // rather than adding to the total.
  Json end = Line(RunEndEvent(RunEndInfo{"failed", 1, 61000}, {failed, upgraded, passed, passed}));
  EXPECT_EQ(end["event"], "run_end");
  EXPECT_EQ(end["outcome"], "failed");
  EXPECT_EQ(end["exit_status"], 1);
  EXPECT_EQ(end["duration_ms"], 61000);
  EXPECT_EQ(end["printers"], Json::parse(R"({"total":4,"upgraded":1,"up_to_date":0,"failed":1,
      "not_reached":0,"passed_over":2,"not_ready":1,"not_verified":1})"));
}

}  // namespace
}  // namespace vn
