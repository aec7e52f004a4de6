/*
 * Checks each sent component against the version the engine record reports for it. verified is the
 * AND of all the checks, so with nothing sent it stays true.
 */
#include "upgrade/verification.h"

namespace vn {

namespace {
FirmwareVersion InstalledOf(const InstalledVersions& versions, Component component) {
  switch (component) {
    case Component::kUsb:
      return versions.usb;
    case Component::kMain:
      return versions.main;
    case Component::kDsp:
      return versions.dsp;
    case Component::kTable:
      return versions.table;
  }
  // Reached only for a value outside the four components.
  return {};
}
}  // namespace

Verification VerifySentComponents(const std::vector<SentComponent>& sent,
                                  const EngineInfoRecord* engineRecord) {
  Verification verification;
  verification.reportRead = engineRecord != nullptr;
  verification.verified = true;
  std::optional<InstalledVersions> reported;
  if (engineRecord != nullptr) reported = VersionsOf(*engineRecord);
  for (const SentComponent& component : sent) {
    ComponentCheck check;
    check.component = component.component;
    check.image = component.to;
    // Without a record, reported stays empty and the check keeps its defaults.
    if (reported) {
      check.reported = InstalledOf(*reported, component.component);
      // Not masked to a byte: a stamp the printer cannot hold must not pass as taken.
      check.matches = *check.reported == component.to;
    }
    // A single mismatch makes the whole verification false, yet every check is still kept for the
    // summary.
    verification.verified = verification.verified && check.matches;
    verification.checks.push_back(check);
  }
  return verification;
}

}  // namespace vn
