// The version stamp inside each kind of firmware image, and the rule that says a printer's
// installed program is older than an image.
#pragma once

#include <cstdint>

#include "catalogue/result.h"
#include "printer/printer_info.h"

namespace vn {

// Why an image has no stamp, as its failure line numbers it: 1-4 the digit at stamp offset
// +0..+3 is not hexadecimal (MAIN, DSP), 5 the file cannot be opened or ends before its stamp.
using StampError = int;

// Each reader gives the image's (major, minor), or why it has none.
Result<FirmwareVersion, StampError> ReadUsbStamp(const char* path);
Result<FirmwareVersion, StampError> ReadMainStamp(const char* path);
Result<FirmwareVersion, StampError> ReadDspStamp(const char* path);
Result<FirmwareVersion, StampError> ReadTableStamp(const char* path);

int IsHexDigit(int ch);
int HexValue(const char* text, int count);

// 1 when the printer's (major, minor) is older than the image's; unsigned comparisons.
int IsOlderVersion(std::uint32_t printerMajor, std::uint32_t printerMinor, std::uint32_t imageMajor,
                   std::uint32_t imageMinor);

}  // namespace vn
