/*
 * Decides which listed printers a run takes by comparing serial texts with the technician's `only`
 * list. SerialText cuts a kPrinterSerialSize-byte serial at its first zero byte, and
 * SerialSelected and SerialsNotListed both compare these texts.
 */
#include "upgrade/printer_choice.h"

#include <algorithm>

#include "link/link_api.h"

namespace vn {

std::string SerialText(const unsigned char* serial) {
  std::size_t length = 0;
  while (length < kPrinterSerialSize && serial[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(serial), length);
}

bool SerialSelected(const std::vector<std::string>& only, const unsigned char* serial) {
  if (only.empty()) return true;
  return std::find(only.begin(), only.end(), SerialText(serial)) != only.end();
}

std::vector<std::string> SerialsNotListed(const std::vector<std::string>& only,
                                          std::span<const unsigned char> serials) {
  std::vector<std::string> missing;
  for (const std::string& wanted : only) {
    bool listed = false;
    // Bytes after the last whole serial are ignored, and the scan stops at the first match.
    for (std::size_t at = 0; !listed && at + kPrinterSerialSize <= serials.size();
         at += kPrinterSerialSize) {
      listed = SerialText(&serials[at]) == wanted;
    }
    // Duplicates are reported once: `only` = {"A", "A"} with no "A" listed gives {"A"}.
    if (!listed && std::find(missing.begin(), missing.end(), wanted) == missing.end()) {
      missing.push_back(wanted);
    }
  }
  return missing;
}

}  // namespace vn
