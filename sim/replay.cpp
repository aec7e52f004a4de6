#include "replay.h"

#include <utility>

namespace vn::sim {

namespace {

std::string Shown(capture::Op op, const capture::Json& in) {
  return std::string(capture::OpName(op)) + " " + capture::LineText(in);
}

int Diverge(Replay& replay, const capture::LinkCall& call, const std::string& line,
            const std::function<void(const std::string&)>& journal) {
  replay.diverged = true;
  journal(line);
  return capture::Refuse(call, kErrDiverged);
}

}  // namespace

bool ParseReplay(std::string_view text, std::string_view source, std::size_t run, Replay& replay,
                 std::string& error) {
  std::vector<capture::CaptureRun> runs;
  if (!capture::ParseCapture(text, source, runs, error)) return false;
  if (run == 0 || run > runs.size()) {
    error = std::string(source) + ": holds " + std::to_string(runs.size()) +
            " run(s), there is no run " + std::to_string(run);
    return false;
  }
  replay = Replay{};
  replay.calls = std::move(runs[run - 1].calls);
  return true;
}

int ReplayCall(Replay& replay, const capture::LinkCall& call,
               const std::function<void(const std::string&)>& journal) {
  std::size_t index = replay.next++;
  std::string number = std::to_string(index + 1);
  capture::Json in = capture::Inputs(call);
  std::string made = Shown(call.op, in);
  if (replay.diverged) {
    journal(made + " -> refused after the divergence");
    return capture::Refuse(call, kErrDiverged);
  }
  if (index >= replay.calls.size()) {
    return Diverge(replay, call,
                   "VIOLATION call " + number + ": past the end of the capture (" +
                       std::to_string(replay.calls.size()) + " calls), made " + made,
                   journal);
  }
  const capture::RecordedCall& recorded = replay.calls[index];
  if (recorded.op != call.op || !capture::SameInputs(recorded.in, in)) {
    return Diverge(replay, call,
                   "VIOLATION call " + number + ": recorded " + Shown(recorded.op, recorded.in) +
                       ", made " + made,
                   journal);
  }
  int result = capture::Answer(call, recorded.out);
  journal(made + " -> " + capture::LineText(recorded.out));
  return result;
}

namespace library {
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
