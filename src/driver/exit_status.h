// The process's exit statuses, decided by the driver alone.
#pragma once

namespace vn {

constexpr int kSuccessStatus = 0;        // the run met no failure
constexpr int kFailedStatus = 1;         // a failure, or a printer not verified
constexpr int kCommandLineStatus = 2;    // a wrong command line: nothing was run
constexpr int kInterruptedStatus = 130;  // an interrupt ended the run

}  // namespace vn
