/*
 * Reads a printer's lamination density and writes the settings' target in its place when the
 * density is lower. ReadDensity works on a session already open, while UpdateDensityLami opens one
 * for a serial and prints the current value. It calls RaiseDensity only for a lower value, so the
 * density is never lowered.
 */
#include "upgrade/density.h"

#include <array>
#include <cstring>

#include "printer/printer_info.h"
#include "printer/printer_link.h"

namespace vn {

namespace {

constexpr std::uint32_t kValueSize = 4;  // one 32-bit value in the machine's byte order

// Writes the target on the session; the printer's value is known to be lower.
void RaiseDensity(const Host& host, PrinterSession& session, std::uint32_t target,
                  DensityUpdate& update) {
  std::array<unsigned char, kValueSize> value{};
  std::uint32_t size = kValueSize;
  // The value goes to the link as four bytes in the machine's own order, and comes back the same
  // way.
  std::memcpy(value.data(), &target, kValueSize);
  if (session.link().LinkSetInfo(PINFTAG_DENSITY_LAMI, value.data(), &size, session.err()) != 1) {
    update.outcome = DensityOutcome::kWriteFailed;
    update.failure =
        Show(host, FailureLine(*session.err(), "Density Lami could not updated (Error=%d)\n\n",
                               static_cast<int>(*session.err())));
    return;
  }
  update.outcome = DensityOutcome::kRaised;
  // after is taken back from the buffer written, so it holds what was sent.
  std::memcpy(&update.after, value.data(), kValueSize);
  Print(host, "Density Lami was updated to %d\n\n", static_cast<int>(update.after));
}

}  // namespace

Result<std::uint32_t, DensityUnread> ReadDensity(PrinterSession& session) {
  std::array<unsigned char, kValueSize> value{};
  std::uint32_t size = kValueSize;
  const int result = session.link().LinkGetInfo(PINFTAG_DENSITY_LAMI, value.data(), &size);
  // Any result other than exactly 1 fails and keeps that result.
  if (!InfoReadSucceeded(result, InfoReadSuccess::kExactlyOne)) return Fail(DensityUnread{result});
  std::uint32_t density = 0;
  std::memcpy(&density, value.data(), kValueSize);
  return density;
}

DensityUpdate UpdateDensityLami(const Host& host, const UpgradeSettings& settings,
                                const unsigned char* serial) {
  DensityUpdate update;
  PrinterSession session(host, serial, ErrorLineForm::kPlainLine);
  if (!session.selected()) {
    // outcome stays kNotReached, so ok() is false.
    update.failure = session.failure();
    return update;
  }
  Print(host, "\n");
  Print(host, "Updating Density Lami\n");

  const Result<std::uint32_t, DensityUnread> before = ReadDensity(session);
  if (!before) {
    update.outcome = DensityOutcome::kReadFailed;
    update.failure = Show(host, FailureLine(0, "Checking Density Lami Error. \n\n"));
    return update;
  }
  update.before = *before;
  update.after = update.before;
  // Shown with a signed format, so values from 2^31 up print negative; compared unsigned.
  Print(host, "Current Density Lami = %d\n", static_cast<int>(update.before));
  // With a target of 70, a printer at 65 is raised to 70, while one at 70 or 80 is kept.
  if (update.before < settings.densityLami) {
    RaiseDensity(host, session, settings.densityLami, update);
  } else {
    update.outcome = DensityOutcome::kKept;
    Print(host, "Density Lami does not need to be changed.\n\n");
  }
  return update;
}

}  // namespace vn
