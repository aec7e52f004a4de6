// Which printers on the bus a run takes: all of them, or those whose serials the technician
// named. A serial is matched as the serial line shows it: the bytes before the first zero byte.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vn {

// What the technician chose that changes how a run goes over the printers.
struct RunChoices {
  bool keepGoing = false;         // a failure ends the failed printer's upgrade only
  std::vector<std::string> only;  // the serials to take; empty: every printer
};

// The serial as the serial line shows it: the bytes of the 8-byte `serial` before its first
// zero byte.
std::string SerialText(const unsigned char* serial);

// True when `only` is empty or lists the serial of the 8-byte `serial`.
bool SerialSelected(const std::vector<std::string>& only, const unsigned char* serial);

// The serials of `only` that no printer of `serials` (8 bytes each) has, in the order given,
// each once.
std::vector<std::string> SerialsNotListed(const std::vector<std::string>& only,
                                          std::span<const unsigned char> serials);

}  // namespace vn
