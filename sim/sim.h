// The printer simulator: a bench of virtual printers behind the ten operations of the maker's
// link library. The shared library exports these operations; benchmarks and tests may link the
// model in-process and call them through EntryPoints().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/link_api.h"

namespace vn::sim {

// The codes the simulated printers answer with (texts as in the tool's catalogue). The tests'
// scripted link answers with the same.
constexpr LinkError kErrMemory = 1000;     // Memory Full
constexpr LinkError kErrOpenPort = 1004;   // Cannot open the USB port
constexpr LinkError kErrBench = 1005;      // Cannot access the specified profile
constexpr LinkError kErrParameter = 1006;  // Parameter error
constexpr LinkError kErrNoPrinter = 1008;  // Printer with selected number is not found
constexpr LinkError kErrInUse = 1500;      // Printer is used by another process
constexpr LinkError kErrSize = 3003;       // MOT file which can not use address range(size)
constexpr LinkError kErrAddress = 3203;    // MOT data error(address is incorrect)
constexpr PrinterStatus kStatusBusy = 2100;
constexpr PrinterStatus kStatusNoLink = 2600;   // read without a selected printer
constexpr std::uint32_t kUsbAddress = 0x4000;   // where the USB image starts; the others at 0
constexpr std::size_t kMaxListEntries = 65535;  // most serials one enumeration writes

// Where the simulator writes; an empty path keeps nothing.
struct Options {
  std::string journal;       // journal file, appended line by line
  std::string images;        // existing folder for the received images
  std::string state;         // state file, read when present and rewritten after every change
  bool keepJournal = false;  // also keep the journal lines in memory (JournalLines())
};

// Installs a bench from bench text instead of the environment and resets every printer and
// counter. False with "<source>:<line>: <what>" when the text (or the state file) is not
// understood; LinkOpen then fails until the next load or Reset().
bool LoadBench(std::string_view text, const Options& options, std::string& error);

// Forgets the bench and all state: the next call reads the environment again.
void Reset();

// The ten operations as raw entry points.
LinkEntryPoints EntryPoints();

// Journal lines since the last load, when Options::keepJournal was set.
const std::vector<std::string>& JournalLines();

// The ten operations, under their own names: LinkOpen and so on.
#define VN_SIM_DECLARE(name, ordinal, params, args) int VN_LINKCALL name params;
VN_LINK_OPERATIONS(VN_SIM_DECLARE)
#undef VN_SIM_DECLARE

}  // namespace vn::sim
