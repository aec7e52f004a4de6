// The run from start to end: settings, banner, image files, link library, then the upgrade of
// every printer. Yields the process's exit status.
#pragma once

#include <cstdint>

#include "driver/exit_status.h"
#include "driver/options.h"
#include "seams/host.h"

namespace vn {

// Runs the tool with the command line `argc`/`argv`: the settings file (the first argument that
// is no option; later ones are ignored) and the options. The link library it loads is bound
// into `host` for the rest of the run. Returns the exit status of what became of the run
// (ExitStatus in driver/exit_status.h).
int RunDriver(Host& host, int argc, char** argv);

// Puts into `dest` (260 characters) `path` cut back to its last backslash, which stays; empty
// when there is none. Returns false, leaving `dest` empty, when that part does not fit.
bool GetDirectoryPart(char* dest, const char* path);

}  // namespace vn
