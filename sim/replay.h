// Replay: the simulator answers every call with what a capture recorded for the same call in
// the same order (VN818SIM_REPLAY). A call that differs from the recorded one, or comes after
// the last, is a divergence: one VIOLATION line in the journal and the call fails with
// kErrDiverged, as does every call after it. Only the status polls of a readiness wait give:
// how many a wait makes follows the clock, so a wait that polls more often than recorded gets
// the last recorded answer again, and the recorded polls it did not make are passed over; each
// time a WAIT line in the journal says so.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "capture_file.h"
#include "sim.h"

namespace vn::sim {

constexpr LinkError kErrDiverged = 2504;

struct Replay {
  std::vector<capture::RecordedCall> calls;
  std::size_t next = 0;  // the index of the next recorded call
  std::size_t made = 0;  // the calls made so far
  bool diverged = false;
  bool polling = false;  // the last call was a status poll answered from the capture
};

// Takes run `run` (from 1) of a capture. False with "<source>:<line>: <what>" or
// "<source>: <what>".
bool ParseReplay(std::string_view text, std::string_view source, std::size_t run, Replay& replay,
                 std::string& error);

// Answers one call; `journal` gets the line that says what happened.
int ReplayCall(Replay& replay, const capture::LinkCall& call,
               const std::function<void(const std::string&)>& journal);

// Installs a capture to replay instead of the environment, like LoadBench; false with the
// reason when it is not understood, and LinkOpen then fails until the next load or Reset().
bool LoadReplay(std::string_view text, const Options& options, std::string& error);

// The replay the simulator answers from, after reading the environment on first use; null
// while it answers from its bench.
Replay* ActiveReplay();

// Writes a line to the simulator's journal.
void JournalLine(const std::string& line);

// The ten operations as the library exports them: from the capture while one is replayed,
// from the bench otherwise.
namespace library {
#define VN_SIM_LIBRARY_DECLARE(name, ordinal, params, args) int VN_LINKCALL name params;
VN_LINK_OPERATIONS(VN_SIM_LIBRARY_DECLARE)
#undef VN_SIM_LIBRARY_DECLARE
}  // namespace library

LinkEntryPoints LibraryEntryPoints();

}  // namespace vn::sim
