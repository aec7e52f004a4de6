#include "printer/readiness.h"

#include "printer/printer_link.h"

namespace vn {

namespace {

constexpr std::uint32_t kPauseMs = 300;

// A library that leaves the status unwritten must not make the printer look ready, so every
// reading starts from "The printer is busy".
constexpr PrinterStatus kUnreadStatus = 2100;

// Status ranges whose every code means the same as the range's first one.
struct StatusRange {
  PrinterStatus first;
  PrinterStatus last;
};
constexpr StatusRange kFoldedRanges[] = {
    {2400, 2499}, {3000, 3099}, {4000, 4099}, {4100, 4199},
    {4200, 4299}, {4300, 4399}, {8000, 8299}, {8500, 8599},
};

constexpr PrinterStatus kReadyCodes[] = {0,    2305, 2306, 2309, 2400, 3000,
                                         4000, 4100, 4200, 4300, 8000, 8500};
constexpr PrinterStatus kFaultCodes[] = {2000, 2504, 2600};

StatusClass ClassOf(PrinterStatus status) {
  for (const StatusRange& range : kFoldedRanges) {
    if (status >= range.first && status <= range.last) status = range.first;
  }
  for (PrinterStatus code : kReadyCodes) {
    if (status == code) return kReady;
  }
  for (PrinterStatus code : kFaultCodes) {
    if (status == code) return kFault;
  }
  return kPending;
}

// One status reading, its class and the pause that follows it.
struct Reading {
  PrinterStatus status;
  StatusClass cls;
};

Reading ReadStatus(const Host& host) {
  PrinterStatus status = kUnreadStatus;
  host.link.LinkGetStatus(&status);  // its result says nothing the status does not
  const Reading reading{status, ClassOf(status)};
  host.sleep(kPauseMs);
  return reading;
}

}  // namespace

StatusClass ClassifyPrinterStatus(const Host& host) {
  return ReadStatus(host).cls;
}

ReadyWait WaitPrinterReady(const Host& host, const unsigned char* serial) {
  ReadyWait wait;
  Print(host, "\n");
  PrinterSession session(host, serial, ErrorLineForm::kPlainLine);
  if (!session.selected()) {
    wait.failure = session.failure();
    return wait;
  }
  const std::uint32_t start = host.tickCount();
  for (;;) {
    const Reading reading = ReadStatus(host);
    wait.lastStatus = reading.status;
    if (reading.cls == kReady) {
      wait.ready = true;
      break;
    }
    // An unsigned difference stays right across a wrap of the tick counter.
    const std::uint32_t elapsed = host.tickCount() - start;
    if (elapsed > kReadyWaitLimitMs) break;
    const std::uint32_t remaining = (kReadyWaitLimitMs - elapsed) / 1000;
    Print(host, "Printer Status Waiting. Remaining %d sec.   \r", static_cast<int>(remaining));
    host.sleep(kPauseMs);
    if (remaining == 0) break;
    // The run asks the stop channel again when the wait is over.
    if (CheckStop(host) != StopRequest::kNone) break;
  }
  Print(host, "\n");
  return wait;
}

}  // namespace vn
