// The plan: what a run would do to each printer, shown before anything is sent. It reads what
// a run reads before its first download and decides as a run decides; it writes nothing.
#pragma once

#include "images/image_set.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/printer_choice.h"
#include "upgrade/sequence.h"

namespace vn {

// Lists the printers and shows, for each one `choices` takes, its board, each component's
// installed and image versions with the action a run would take, and the density; then one
// line with the counts and the waits a run would make. A failure on one printer is shown in
// its lines and the plan goes on; only a failed listing ends it. No countdown, no readiness
// wait, no final pause. `ok` when every chosen printer was planned.
//
// The caller hands it a link table without the write operations (WithoutWriteOperations).
RunOutcome PlanPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                               const ImageSet& images, const RunChoices& choices);

}  // namespace vn
