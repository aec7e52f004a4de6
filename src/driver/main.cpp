#include "driver/options.h"
#include "driver/run_driver.h"
#include "host.h"

int main(int argc, char** argv) {
  const vn::Host host = vn::MakeSystemHost();
  // Only --summary and --record are taken here, and only after the settings file; any other
  // command line runs as it always has.
  const vn::ParsedCommand command = vn::ParseCommandLine(argc, argv);
  const vn::Options options =
      command.action == vn::CommandAction::kRun ? command.options : vn::Options{};
  return vn::RunDriver(host, argc, argv, options);
}
