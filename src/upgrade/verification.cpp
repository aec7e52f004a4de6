#include "upgrade/verification.h"

#include "link/printer_info.h"

namespace vn {

namespace {
EngineProgram ProgramOf(Component component) {
  switch (component) {
    case Component::kUsb:
      return EngineProgram::kUsb;
    case Component::kMain:
      return EngineProgram::kMain;
    case Component::kDsp:
      return EngineProgram::kDsp;
    case Component::kTable:
      return EngineProgram::kTable;
  }
  return EngineProgram::kMain;
}
}  // namespace

Verification VerifySentComponents(const std::vector<SentComponent>& sent,
                                  const unsigned char* engineRecord) {
  Verification verification;
  verification.reportRead = engineRecord != nullptr;
  verification.verified = true;
  for (const SentComponent& component : sent) {
    ComponentCheck check;
    check.component = component.component;
    check.image = component.to;
    if (engineRecord != nullptr) {
      VersionPair reported;
      ProgramVersionInRecord(engineRecord, ProgramOf(component.component), &reported.major,
                             &reported.minor);
      check.reported = reported;
      // Not masked to a byte: a stamp the printer cannot hold must not pass as taken.
      check.matches = reported == component.to;
    }
    verification.verified = verification.verified && check.matches;
    verification.checks.push_back(check);
  }
  return verification;
}

}  // namespace vn
