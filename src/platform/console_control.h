// The Windows build's console control handler, reachable for the test of a closed console
// window, which no program can send to a console that has no window (a console under Wine
// without a display).
#pragma once

#include <cstdint>

namespace vn::platform {

// What the handler does with a console control event as the system numbers them (0 Ctrl+C,
// 1 Ctrl+Break, 2 close, 5 log-off, 6 shut-down): true when it took it. A close returns only
// once the run is over (RemoveInterruptHandler) or kCloseGraceMs have passed.
bool HandleConsoleControl(std::uint32_t event);

}  // namespace vn::platform
