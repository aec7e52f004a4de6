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
  if (outcome_ != OpenOutcome::kSelected) failure_ = ShowOpenFailure(host_, form, err_);
}

ShownError ShowOpenFailure(const Host& host, ErrorLineForm form, LinkError code) {
  switch (form) {
    case ErrorLineForm::kLinkLine:
      return Show(host, LinkErrorLine(code));
    case ErrorLineForm::kPlainLine:
      return Show(host, PlainErrorLine(code));
    case ErrorLineForm::kUnshown:
      break;
  }
  return LinkErrorLine(code).Shown();
}

void PrinterSession::End() {
  if (ended_) return;
  ended_ = true;
  // Their results and the code the end writes are not looked at.
  if (end_ == SessionEnd::kEndDownloadThenClose) host_.link.LinkEndDownload(&err_);
  host_.link.LinkClose();
}

}  // namespace vn
