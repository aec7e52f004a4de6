// A simulator bench made from a capture: the printers as the capture first saw them (serial,
// program record, density), the status readings and the counts taken per block it saw, and
// the failures it saw as fault lines to switch on by hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture_file.h"

namespace vn::capture {

// The bench text; `source` names the capture in its first comment.
std::string BenchFromCapture(const std::vector<CaptureRun>& runs, std::string_view source);

}  // namespace vn::capture
