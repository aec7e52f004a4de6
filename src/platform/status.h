// How every call of the platform layer, and the record's file I/O above it, tells how it went:
// success, or a failure with one line that says why. Values come back through the call's own
// out-parameters.
#pragma once

#include <string>
#include <utility>

namespace vn::platform {

class [[nodiscard]] Status {
 public:
  // Success costs an empty string: no allocation.
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure always has a reason, so that it can never read as success.
  static Status Failure(std::string reason) {
    Status status;
    status.reason_ =
        reason.empty() ? std::string("failed for no stated reason") : std::move(reason);
    return status;
  }

  bool ok() const { return reason_.empty(); }
  // The one-line reason of a failure; empty on success.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace vn::platform
