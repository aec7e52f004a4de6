// The check: whether the printers on the bus need anything from the package, in one line per
// printer, for a detection script or a deployment engine. It reads what a plan reads to decide
// the images and writes nothing.
#pragma once

#include "images/image_set.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/printer_choice.h"
#include "upgrade/sequence.h"

namespace vn {

// Lists the printers and prints, for each one `choices` takes, its serial and then "current",
// "needs" with each component a run would send (installed version -> image version), or
// "cannot be read:" and why; then one closing line with the counts. Nothing else: the link's
// own error lines are kept off the console. No countdown, no wait, no pause. `ok` only when
// at least one printer was checked and every printer checked is current.
//
// The caller hands it a link table without the write operations (WithoutWriteOperations).
RunOutcome CheckPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                                const ImageSet& images, const RunChoices& choices);

}  // namespace vn
