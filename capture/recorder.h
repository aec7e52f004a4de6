// The capture library's one recorder: loads the real library at the first call, forwards
// every call to it unchanged and appends what happened to the capture file, one JSON line a
// call, flushed at once so that a crash inside the real library loses nothing before it.
// One thread calls the library, as with the maker's own.
#pragma once

#include <chrono>
#include <cstdint>

#include "call_record.h"

namespace vn::capture {

// What every call gets when the real library cannot be used: the code of a failed LinkOpen
// ("Cannot access the specified profile").
constexpr LinkError kErrNoLibrary = 1005;

// The real library's entry points, loaded at the first use; null when it cannot be loaded or
// lacks an operation (the reason is then written once, to the capture and to stderr).
const LinkEntryPoints* RealLibrary();

// Microseconds since the capture began.
std::int64_t Elapsed();

// Appends the line of one call; `in` was taken before the call, `start` is Elapsed() then.
void RecordCall(const LinkCall& call, const Json& in, int result, std::int64_t start);

// The capture library's own exports, so that it never takes itself for the real library.
LinkEntryPoints OwnEntryPoints();

// Forwards one call: `real` calls the operation on the real library's entry points.
template <typename CallReal>
int Forward(const LinkCall& call, CallReal real) {
  const LinkEntryPoints* entry = RealLibrary();
  Json in = Inputs(call);
  std::int64_t start = Elapsed();
  int result = entry != nullptr ? real(*entry) : Refuse(call, kErrNoLibrary);
  RecordCall(call, in, result, start);
  return result;
}

}  // namespace vn::capture
