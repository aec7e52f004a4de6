// What a Ctrl+C asks of a run. The tool's logic reads the number of interrupts through the
// host (a `std::function<unsigned()> interrupts` beside the clock and sleep), bound to
// platform::InterruptCount in a real run and to a plain counter in tests.
#pragma once

namespace vn {

enum class StopRequest {
  kNone,       // no interrupt: the run goes on
  kAfterStep,  // the first: a transfer under way and its rewrite countdown are finished, then
               // the run ends as a failure ends it (final pause, nothing more sent)
  kNow,        // a second (or a closed console window): end at once, but still end a begun
               // download and close an open link
};

constexpr StopRequest StopRequestFor(unsigned interrupts) {
  return interrupts == 0   ? StopRequest::kNone
         : interrupts == 1 ? StopRequest::kAfterStep
                           : StopRequest::kNow;
}

}  // namespace vn
