#include "driver/options.h"
#include "driver/run_driver.h"
#include "platform/platform.h"
#include "seams/host.h"

int main(int argc, char** argv) {
  // From here a Ctrl+C is counted, and the run decides when to stop (between two steps).
  vn::platform::InstallInterruptHandler();
  vn::Host host = vn::MakeSystemHost();
  const int status = vn::RunDriver(host, argc, argv);
  vn::platform::RemoveInterruptHandler();
  return status;
}
