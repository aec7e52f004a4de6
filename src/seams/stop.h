// What a Ctrl+C asks of a run, and the one channel every stop reaches the run through: the
// interrupts the platform counts, and a part of the run that can no longer do its work (a
// record that cannot be written). Every loop and every step that may end early asks it.
#pragma once

#include <functional>
#include <utility>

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

class StopChannel {
 public:
  StopChannel() = default;
  // `interrupts` gives the interrupts counted so far (the platform's counter in a real run, a
  // plain number in tests).
  explicit StopChannel(std::function<unsigned()> interrupts) : interrupts_(std::move(interrupts)) {}
  // One channel per run: a copy would keep its own notice and its own request.
  StopChannel(const StopChannel&) = delete;
  StopChannel& operator=(const StopChannel&) = delete;
  StopChannel(StopChannel&&) = default;
  StopChannel& operator=(StopChannel&&) = default;

  unsigned Interrupts() const { return interrupts_ ? interrupts_() : 0; }
  // True when an interrupt has come at all: the run's status is then the interrupted one.
  bool Interrupted() const { return Interrupts() != 0; }

  // What is asked of the run now.
  StopRequest Request() const {
    const StopRequest byInterrupts = StopRequestFor(Interrupts());
    return byInterrupts == StopRequest::kNone && endAfterStep_ ? StopRequest::kAfterStep
                                                               : byInterrupts;
  }

  // A part of the run that can no longer do its work asks it to end after the current step; it
  // has shown why itself.
  void EndAfterStep() { endAfterStep_ = true; }

  // True once: the first time an interrupt is seen, when the notice of the stop is due.
  bool TakeInterruptNotice() {
    if (noticeShown_ || !Interrupted()) return false;
    noticeShown_ = true;
    return true;
  }

 private:
  std::function<unsigned()> interrupts_;
  bool endAfterStep_ = false;
  bool noticeShown_ = false;
};

}  // namespace vn
