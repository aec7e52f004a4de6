// The heart of the tool: list the printers and upgrade each in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/image_set.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/printer_choice.h"
#include "upgrade/run_events.h"

namespace vn {

// How a run over the printers ended.
struct RunOutcome {
  bool ok = true;                     // no failure at all, and every chosen printer was there
  std::vector<std::string> notFound;  // serials chosen that no listed printer has
};

// Runs the whole upgrade over the printers on the bus that `choices` takes, with the images of
// `images` (measured once, before the run), telling `events` what it decides and what becomes
// of it. An interrupt (Ctrl+C) ends it between two steps, never inside a transfer or its
// countdown unless a second one comes.
RunOutcome RunPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                              const ImageSet& images, const RunChoices& choices, RunEvents& events);

// The countdown while a printer rewrites its flash after a download of `waitMs` milliseconds.
// A first interrupt does not shorten it; a second ends it.
void WaitForRewrite(const Host& host, std::uint32_t waitMs);

}  // namespace vn
