// The wait, after an upgrade, for the printer to report a status of the ready class.
#pragma once

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "seams/host.h"

namespace vn {

enum StatusClass : int { kFault = -1, kPending = 0, kReady = 1 };

constexpr std::uint32_t kReadyWaitLimitMs = 120000;

// Reads the status of the printer selected on the open link, classifies it, pauses 300 ms.
StatusClass ClassifyPrinterStatus(const Host& host);

// How a readiness wait ended.
struct ReadyWait {
  bool ready = false;
  // The last status read; none when the printer could not be opened or selected.
  std::optional<PrinterStatus> lastStatus;
  ShownError failure;  // the line a failed open or select showed
  // 1 when ready, 0 otherwise: the result the sequence compares with 1.
  std::uint16_t result() const { return ready ? 1 : 0; }
};

// Polls the printer `serial` for up to 120 s; ready when a reading was Ready, not when the
// limit passed or the printer could not be opened or selected. An interrupt ends the wait: it
// rewrites nothing, so nothing is lost by leaving it.
ReadyWait WaitPrinterReady(const Host& host, const unsigned char* serial);

}  // namespace vn
