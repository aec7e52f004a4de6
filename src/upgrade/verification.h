// After an upgrade: did the printer take what it was sent? Each sent component's version in
// the engine record that the verification report read must equal the image's stamp.
#pragma once

#include <vector>

#include "upgrade/run_results.h"

namespace vn {

// `engineRecord` is the record the report read, or null when it could not be read
// (then every sent component is not verified). Versions compare as whole numbers: the printer
// keeps each part in one byte, so an image stamp with a part above 0xFF (a TABLE stamp reaches
// 4335) can never be reported back and is never verified. Nothing sent is verified.
Verification VerifySentComponents(const std::vector<SentComponent>& sent,
                                  const EngineInfoRecord* engineRecord);

}  // namespace vn
