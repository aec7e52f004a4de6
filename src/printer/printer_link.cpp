#include "printer/printer_link.h"

namespace vn {

PrinterSession::PrinterSession(const Host& host, const unsigned char* serial, ErrorLineForm form,
                               SessionEnd end)
    : host_(host), end_(end) {
  if (host_.link.LinkOpen(kLinkPort, &err_) == 0) {
    outcome_ = OpenOutcome::kOpenFailed;
  } else {
    // Only the code tells whether the printer was selected (the result means nothing), so
    // the code is cleared first: a value the select did not write is never tested.
    err_ = 0;
    host_.link.LinkSelectPrinter(serial, &err_);
    if (err_ != 0) outcome_ = OpenOutcome::kSelectFailed;
  }
  if (outcome_ != OpenOutcome::kSelected) {
    failure_ = form == ErrorLineForm::kLinkLine ? Show(host_, LinkErrorLine(err_))
                                                : Show(host_, PlainErrorLine(err_));
  }
}

void PrinterSession::End() {
  if (ended_) return;
  ended_ = true;
  // Their results and the code the end writes are not looked at.
  if (end_ == SessionEnd::kEndDownloadThenClose) host_.link.LinkEndDownload(&err_);
  host_.link.LinkClose();
}

}  // namespace vn
