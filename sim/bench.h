// The bench of virtual printers: what each printer carries and reports, the faults to inject,
// and the line format they are written in (bench files, the state file).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_api.h"

namespace vn::sim {

constexpr std::size_t kSerialSize = 8;
constexpr std::size_t kEngineSize = 267;
constexpr std::size_t kEntrySize = 38;
constexpr int kEntryCount = 7;
constexpr std::uint32_t kTakeAll = 0;

struct SimPrinter {
  std::array<unsigned char, kSerialSize> serial{};
  std::array<unsigned char, kEngineSize> engine{};
  std::uint32_t density = 65;
  std::vector<std::uint16_t> statuses{0};  // successive readings; the last one repeats
  std::uint32_t busyAfterDownload = 2;
  std::uint32_t take = kTakeAll;  // most bytes one block takes; kTakeAll: the whole offer
  bool keepVersion = false;       // a complete image leaves the entry's version as it was
};

// The ten operations, in the order of the table, which is the order of the call counters.
enum class Op {
#define VN_SIM_OP(name, ...) name,
  VN_LINK_OPERATIONS(VN_SIM_OP)
#undef VN_SIM_OP
};
constexpr int kOpCount = kLinkOperationCount;
const char* OpName(Op op);

struct Fault {
  Op op = Op::LinkOpen;
  std::uint64_t nth = 1;  // counted from 1
  bool andLater = false;  // "N+": the Nth and every later call
  std::optional<int> result;
  std::optional<std::uint16_t> err;
  std::optional<std::uint32_t> taken;
  bool silent = false;
  // What the call returns: `result`, else 1 for the kinds that leave the call working.
  int Result() const { return result.value_or(taken || silent ? 1 : 0); }
  bool Fails() const { return Result() == 0 && !silent; }
};

constexpr std::uint32_t kMaxDelayMs = 60000;

struct Bench {
  std::vector<SimPrinter> printers;
  std::vector<Fault> faults;
  std::optional<std::int32_t> enumCount;
  // Milliseconds each call of an operation takes before it does anything, by Op: a slow
  // printer, so that a test can interrupt the tool in the middle of a transfer.
  std::array<std::uint32_t, kOpCount> delayMs{};
};

// A printer as the built-in bench has it: new PCB, older firmware, density 65.
SimPrinter DefaultPrinter(std::string_view serial);
Bench DefaultBench();

// Reads bench lines into `bench`, after what it already holds (printer lines then belong to its
// last printer). `source` names the text in the message; false with "<source>:<line>: <what>".
bool ParseBench(std::string_view text, std::string_view source, Bench& bench, std::string& error);

// The printers' lasting part (serial, all seven entries, density) as bench lines.
std::string FormatState(const std::vector<SimPrinter>& printers);

// Bytes 0x21-0x7E but the backslash as they are, every other byte as \xNN.
std::string EscapeText(const unsigned char* bytes, std::size_t size);

}  // namespace vn::sim
