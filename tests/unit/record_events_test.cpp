// The record's events as a reader of the file sees them: names, fields, and which ones must be
// on the disk before the run goes on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "record/events.h"

namespace vn {
namespace {

using Json = nlohmann::json;

const PrinterId kPrinter{2, {'S', 'N', '0', '1', 0, 'Z', 0xFF, 0x10}};

// The event as its line in the file reads back.
Json Line(const RecordEvent& event) {
  platform::UtcTime time;
  return Json::parse(ComposeRecordLine(RunIdentity{"r", "pc", "1"}, time, event));
}

TEST(RecordEvents, PerPrinterEventsNameThePrinterAndTheSerialsBytes) {
  Json line = Line(RewriteWaitEvent(kPrinter, Component::kDsp, 45000));
  EXPECT_EQ(line["event"], "rewrite_wait");
  EXPECT_EQ(line["printer"], 2);
  EXPECT_EQ(line["serial"], "SN01");  // the bytes before the first zero, as the console shows
  EXPECT_EQ(line["serial_hex"], "534e3031005aff10");
  EXPECT_EQ(line["component"], "DSP");
  EXPECT_EQ(line["wait_ms"], 45000);
}

TEST(RecordEvents, OnlyTheAnnouncedDownloadAndTheRunsEndWaitForTheDisk) {
  DownloadInfo download{Component::kMain, "MAIN_NEWPCB", "main.bin", {1, 2}, {1, 0x10}, "ab", 9};
  EXPECT_EQ(DownloadAnnouncedEvent(kPrinter, download).durability, RecordDurability::kOnDisk);
  EXPECT_EQ(RunEndEvent(RunEndInfo{"completed", 0, 5}, {}).durability, RecordDurability::kOnDisk);
  EXPECT_EQ(DownloadFinishedEvent(kPrinter, download, DownloadOutcome{}).durability,
            RecordDurability::kFlushed);
  EXPECT_EQ(PrintersListedEvent({}).durability, RecordDurability::kFlushed);
}

TEST(RecordEvents, RunStartListsEveryImageWithItsHashOrStampTrouble) {
  RunStartInfo info;
  info.settingsFile = "C:\\fw\\upgrade.ini";
  info.options = {"--record", "run.jsonl"};
  info.forceDownload = true;
  info.densityTarget = 5;
  info.images.push_back({"USB", "usb.bin", 49152, "00ff", "", VersionPair{1, 2}, 0});
  info.images.push_back({"DSP", "dsp.bin", 10, "", "No such file", std::nullopt, 5});
  Json line = Line(RunStartEvent(info));
  EXPECT_EQ(line["event"], "run_start");
  EXPECT_EQ(line["settings_file"], "C:\\fw\\upgrade.ini");
  EXPECT_EQ(line["options"], Json::array({"--record", "run.jsonl"}));
  EXPECT_EQ(line["force_download"], true);
  EXPECT_EQ(line["density_target"], 5);
  EXPECT_EQ(line["images"][0], Json::parse(R"({"slot":"USB","path":"usb.bin","size":49152,
      "sha256":"00ff","sha256_error":null,"stamp":"01.02","stamp_error":null})"));
  EXPECT_EQ(line["images"][1], Json::parse(R"({"slot":"DSP","path":"dsp.bin","size":10,
      "sha256":null,"sha256_error":"No such file","stamp":null,"stamp_error":5})"));
}

TEST(RecordEvents, DecisionsByReason) {
  struct Case {
    DecisionReason reason;
    const char* decision;
    const char* reasonName;
  };
  const Case cases[] = {
      {DecisionReason::kNewer, "send", "newer"},
      {DecisionReason::kForced, "send", "forced"},
      {DecisionReason::kSameVersion, "skip", "same_version"},
      {DecisionReason::kPrinterNewer, "skip", "printer_newer"},
      {DecisionReason::kNoImage, "none", "no_image"},
      {DecisionReason::kStampError, "none", "stamp_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasonName);
    ComponentDecision decision{Component::kTable, "TABLE", c.reason, {0x12, 0x34}, std::nullopt, 3};
    if (c.reason != DecisionReason::kNoImage && c.reason != DecisionReason::kStampError) {
      decision.imageVersion = VersionPair{0x10EF, 0x10EF};
    }
    Json line = Line(ComponentDecisionEvent(kPrinter, decision));
    EXPECT_EQ(line["decision"], c.decision);
    EXPECT_EQ(line["reason"], c.reasonName);
    EXPECT_EQ(line["printer_version"], "12.34");
    EXPECT_EQ(line["image_version"], decision.imageVersion ? Json("10EF.10EF") : Json());
    EXPECT_EQ(line["stamp_error"], c.reason == DecisionReason::kStampError ? Json(3) : Json());
  }
  // The rule the run decides by: newer first, then the force switch.
  EXPECT_EQ(DecideComponent({1, 2}, {1, 3}, false), DecisionReason::kNewer);
  EXPECT_EQ(DecideComponent({1, 2}, {1, 3}, true), DecisionReason::kNewer);
  EXPECT_EQ(DecideComponent({1, 3}, {1, 3}, true), DecisionReason::kForced);
  EXPECT_EQ(DecideComponent({1, 3}, {1, 3}, false), DecisionReason::kSameVersion);
  EXPECT_EQ(DecideComponent({2, 0}, {1, 9}, false), DecisionReason::kPrinterNewer);
}

TEST(RecordEvents, DownloadAnnouncedAndItsOutcome) {
  DownloadInfo download{Component::kUsb, "USB", "usb.bin", {1, 0}, {1, 2}, "abcd", 49152};
  Json announced = Line(DownloadAnnouncedEvent(kPrinter, download));
  EXPECT_EQ(announced["event"], "download_announced");
  EXPECT_EQ(announced["component"], "USB");
  EXPECT_EQ(announced["from"], "01.00");
  EXPECT_EQ(announced["to"], "01.02");
  EXPECT_EQ(announced["sha256"], "abcd");
  EXPECT_EQ(announced["size"], 49152);

  Json failed = Line(DownloadFinishedEvent(kPrinter, download,
                                           DownloadOutcome{false, 4096, 1500, 12, "Time out"}));
  EXPECT_EQ(failed["event"], "download_finished");
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["bytes"], 4096);
  EXPECT_EQ(failed["duration_ms"], 1500);
  EXPECT_EQ(failed["error_code"], 12);
  EXPECT_EQ(failed["error_text"], "Time out");
  Json ok =
      Line(DownloadFinishedEvent(kPrinter, download, DownloadOutcome{true, 49152, 900, 0, ""}));
  EXPECT_EQ(ok["result"], "ok");
  EXPECT_EQ(ok["error_text"], Json());
}

TEST(RecordEvents, AfterTheDownloads) {
  Json ready = Line(ReadinessEvent(kPrinter, false, std::uint16_t{0x0102}, 120300));
  EXPECT_EQ(ready["ready"], false);
  EXPECT_EQ(ready["last_status"], 258);
  EXPECT_EQ(Line(ReadinessEvent(kPrinter, false, std::nullopt, 0))["last_status"], Json());

  DensityOutcome raised{DensityResult::kRaised, 3u, 5u, "", std::nullopt};
  Json density = Line(DensityEvent(kPrinter, 5, raised));
  EXPECT_EQ(density["result"], "raised");
  EXPECT_EQ(density["before"], 3);
  EXPECT_EQ(density["after"], 5);
  DensityOutcome failed{DensityResult::kFailed, std::nullopt, std::nullopt, "Busy", 7};
  density = Line(DensityEvent(kPrinter, 5, failed));
  EXPECT_EQ(density["result"], "failed");
  EXPECT_EQ(density["before"], Json());
  EXPECT_EQ(density["error_code"], 7);

  Verification verification{
      true, false, {{Component::kMain, VersionPair{1, 0}, VersionPair{1, 2}, false}}};
  Json verify = Line(VerificationEvent(kPrinter, verification));
  EXPECT_EQ(verify["verified"], false);
  EXPECT_EQ(verify["report_read"], true);
  EXPECT_EQ(verify["components"], Json::parse(R"([{"component":"MAIN","printer_version":"01.00",
      "image_version":"01.02","match":false}])"));
}

TEST(RecordEvents, PrinterOutcomeAndRunEndCounts) {
  PrinterResult failed;
  failed.number = 2;
  failed.outcome = PrinterOutcome::kFailed;
  failed.sent = {{Component::kUsb, {1, 0}, {1, 2}}};
  failed.failedStep = "MAIN download";
  failed.errorText = "Time out";
  failed.errorCode = 12;
  Json line = Line(PrinterOutcomeEvent(kPrinter, failed));
  EXPECT_EQ(line["outcome"], "failed");
  EXPECT_EQ(line["sent"], Json::parse(R"([{"component":"USB","from":"01.00","to":"01.02"}])"));
  EXPECT_EQ(line["failed_step"], "MAIN download");
  EXPECT_EQ(line["error_code"], 12);
  EXPECT_EQ(line["ready"], Json());
  EXPECT_EQ(line["verified"], Json());

  PrinterResult upgraded;
  upgraded.outcome = PrinterOutcome::kUpgraded;
  upgraded.ready = false;
  upgraded.verification = Verification{false, false, {}};
  PrinterResult passed;
  passed.outcome = PrinterOutcome::kPassedOver;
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
