// Talking to one printer: open the link, select the printer by its serial, do the work, close
// the link again. Every operation that touches a printer holds one PrinterSession for it, so
// that the link is closed on every path, also after a failed open.
#pragma once

#include <array>

#include "catalogue/catalogue.h"
#include "seams/host.h"

namespace vn {

using SerialBytes = std::array<unsigned char, kPrinterSerialSize>;

// A printer as a run names it: its place in the list, from 1, and its serial as listed.
struct PrinterId {
  unsigned number = 0;
  SerialBytes serial{};
};

// The error line a failed open or select is reported with; unshown, the failure is only given
// back (a check words it itself, one line per printer).
enum class ErrorLineForm { kLinkLine, kPlainLine, kUnshown };

// Shows the line of `form` for the link error `code` and gives back the failure it stands for.
ShownError ShowOpenFailure(const Host& host, ErrorLineForm form, LinkError code);

enum class OpenOutcome { kSelected, kOpenFailed, kSelectFailed };

// How a session ends. A download session ends the download before it closes the link, on
// every path, whether the download was begun or not (also after a failed open or select).
enum class SessionEnd { kClose, kEndDownloadThenClose };

class PrinterSession {
 public:
  // LinkOpen, then LinkSelectPrinter with `serial` (8 bytes). A failure is reported at once
  // with the line of `form`; the link is closed when the session ends, as after a success.
  PrinterSession(const Host& host, const unsigned char* serial, ErrorLineForm form,
                 SessionEnd end = SessionEnd::kClose);
  ~PrinterSession() { End(); }
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;

  bool selected() const { return outcome_ == OpenOutcome::kSelected; }
  OpenOutcome outcome() const { return outcome_; }
  // The line a failed open or select showed, with its code.
  const ShownError& failure() const { return failure_; }

  const LinkApi& link() const { return host_.link; }
  // The session's LinkError, for the operations of its work.
  LinkError* err() { return &err_; }

  // Ends the session now rather than at the end of the scope, where a line must follow the
  // close; later calls do nothing.
  void End();

 private:
  const Host& host_;
  SessionEnd end_;
  OpenOutcome outcome_ = OpenOutcome::kSelected;
  LinkError err_ = 0;
  ShownError failure_;
  bool ended_ = false;
};

}  // namespace vn
