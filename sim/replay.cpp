/*
 * Replays one run of a capture call by call. ParseReplay puts the chosen run's recorded calls into
 * a fresh Replay. ReplayCall then compares each call made with the recorded call at `next`: a
 * match is answered with the recorded output, and a mismatch sets `diverged`. The `polling` flag
 * gives status polls some slack, so extra polls repeat the last answer and unmade polls are
 * skipped when a different call comes. The library routes send each operation to ReplayCall while
 * ActiveReplay returns a replay, and to the bench operations otherwise.
 */
#include "replay.h"

#include <utility>

namespace vn::sim {

namespace {

// Both the made and the recorded call go through this same format, so a VIOLATION line shows them
// side by side in the same form.
std::string Shown(capture::Op op, const capture::Json& in) {
  return std::string(capture::OpName(op)) + " " + capture::LineText(in);
}

// Setting `diverged` here makes the early check in ReplayCall refuse every later call.
int Diverge(Replay& replay, const capture::LinkCall& call, const std::string& line,
            const std::function<void(const std::string&)>& journal) {
  replay.diverged = true;
  journal(line);
  return capture::Refuse(call, kErrDiverged);
}

// An index past the end counts as no poll, so a capture that ends on polls still lets extra polls
// repeat.
bool IsPoll(const Replay& replay, std::size_t index) {
  return index < replay.calls.size() && replay.calls[index].op == capture::Op::LinkGetStatus;
}

// The wait polls once more than it did when captured: it gets the last recorded answer again.
int RepeatPoll(Replay& replay, const capture::LinkCall& call, const std::string& number,
               const std::string& made, const std::function<void(const std::string&)>& journal) {
  // `polling` is only set after a matched call advanced `next`, so `next - 1` is valid. `next`
  // stays put, so every extra poll repeats the same answer.
  const capture::RecordedCall& last = replay.calls[replay.next - 1];
  journal("WAIT call " + number + ": the answer of recorded call " + std::to_string(replay.next) +
          " again: the wait polls more often than recorded");
  journal(made + " -> " + capture::LineText(last.out));
  return capture::Answer(call, last.out);
}

// The wait ended before its recorded polls did: the rest of them are passed over.
void PassOverPolls(Replay& replay, const std::string& number,
                   const std::function<void(const std::string&)>& journal) {
  // Example: with first = 3 and recorded polls at indices 3 and 4, `next` ends at 5 and the line
  // says "calls 4 to 5", which are 1-based.
  std::size_t first = replay.next;
  while (IsPoll(replay, replay.next)) ++replay.next;
  if (replay.next == first) return;
  std::string calls = replay.next - first == 1 ? "call " + std::to_string(first + 1)
                                               : "calls " + std::to_string(first + 1) + " to " +
                                                     std::to_string(replay.next);
  journal("WAIT call " + number + ": recorded LinkGetStatus " + calls +
          " passed over: the wait polled less often than recorded");
}

}  // namespace

bool ParseReplay(std::string_view text, std::string_view source, std::size_t run, Replay& replay,
                 std::string& error) {
  std::vector<capture::CaptureRun> runs;
  if (!capture::ParseCapture(text, source, runs, error)) return false;
  // Runs are numbered from 1, so 0 is rejected.
  if (run == 0 || run > runs.size()) {
    error = std::string(source) + ": holds " + std::to_string(runs.size()) +
            " run(s), there is no run " + std::to_string(run);
    return false;
  }
  // A full reset clears `next`, `made` and both flags from any earlier replay.
  replay = Replay{};
  replay.calls = std::move(runs[run - 1].calls);
  return true;
}

int ReplayCall(Replay& replay, const capture::LinkCall& call,
               const std::function<void(const std::string&)>& journal) {
  // Every call is counted, refused ones too, so the journal numbers match the order of the calls
  // made.
  std::string number = std::to_string(++replay.made);
  capture::Json in = capture::Inputs(call);
  std::string made = Shown(call.op, in);
  if (replay.diverged) {
    journal(made + " -> refused after the divergence");
    return capture::Refuse(call, kErrDiverged);
  }
  bool poll = call.op == capture::Op::LinkGetStatus;
  // When the next recorded call is itself a poll, the poll is matched against it normally instead
  // of being repeated.
  if (replay.polling && poll && !IsPoll(replay, replay.next)) {
    return RepeatPoll(replay, call, number, made, journal);
  }
  // Skipping first lets the non-poll call be compared with the first recorded call after the
  // polls.
  if (replay.polling && !poll) PassOverPolls(replay, number, journal);
  replay.polling = false;
  if (replay.next >= replay.calls.size()) {
    return Diverge(replay, call,
                   "VIOLATION call " + number + ": past the end of the capture (" +
                       std::to_string(replay.calls.size()) + " calls), made " + made,
                   journal);
  }
  // `next` advances before the comparison, so a mismatch also uses up that entry.
  const capture::RecordedCall& recorded = replay.calls[replay.next++];
  if (recorded.op != call.op || !capture::SameInputs(recorded.in, in)) {
    return Diverge(replay, call,
                   "VIOLATION call " + number + ": recorded " + Shown(recorded.op, recorded.in) +
                       ", made " + made,
                   journal);
  }
  // Only a matched poll opens the slack for the next call.
  replay.polling = poll;
  int result = capture::Answer(call, recorded.out);
  journal(made + " -> " + capture::LineText(recorded.out));
  return result;
}

namespace library {
// For each operation, an active replay takes the call; otherwise it goes to the bench operation of
// the same name.
#define VN_SIM_LIBRARY_ROUTE(name, ordinal, params, args)                   \
  int VN_LINKCALL name params {                                             \
    if (Replay* replay = ActiveReplay()) {                                  \
      return ReplayCall(*replay, VN_CAPTURE_CALL(name, args), JournalLine); \
    }                                                                       \
    return ::vn::sim::name args;                                            \
  }
VN_LINK_OPERATIONS(VN_SIM_LIBRARY_ROUTE)
#undef VN_SIM_LIBRARY_ROUTE
}  // namespace library

LinkEntryPoints LibraryEntryPoints() {
  LinkEntryPoints entry;
#define VN_SIM_LIBRARY_ENTRY(name, ordinal, params, args) entry.name = &library::name;
  VN_LINK_OPERATIONS(VN_SIM_LIBRARY_ENTRY)
#undef VN_SIM_LIBRARY_ENTRY
  return entry;
}

}  // namespace vn::sim
