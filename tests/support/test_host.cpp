/*
 * Implements the fake printer link and the test host declared with it. Each FakeLink operation
 * first appends its log line to `calls` and records any calling rule the caller broke in
 * `violations`. It then answers in a fixed order: the fault set for that call index, then a
 * scripted reply, then the simulated behaviour over `printers`. The open, selection and download
 * state (`open`, `selected`, inDownload_) is shared by all operations, so the order of calls a
 * test makes decides what each one answers. TestHost wires every host seam to these fakes, the
 * virtual clock and the captured console.
 */
#include "test_host.h"

#include <algorithm>
#include <cstring>

#include "bench.h"
#include "images.h"
#include "sim.h"

namespace vn::test {

// Byte 0 stays zero and the board name fills bytes 1 to 8. Entry e starts at byte 1 + 38*e and
// keeps its major and minor at offsets 34 and 35. For example, the DSP version (entry 3) lands in
// bytes 149 and 150, and the TABLE minor (entry 6) in byte 264, the last byte written of the 267.
// Each version is cast to one unsigned byte, so a value over 255 wraps.
std::array<unsigned char, 267> MakeEngineRecord(const char* board, int mainMajor, int mainMinor,
                                                int dspMajor, int dspMinor, int usbMajor,
                                                int usbMinor, int tableMajor, int tableMinor) {
  std::array<unsigned char, 267> record{};
  std::memcpy(&record[1], board, std::min<std::size_t>(std::strlen(board), 8));
  auto version = [&record](int entry, int major, int minor) {
    record[1 + 38 * entry + 34] = static_cast<unsigned char>(major);
    record[1 + 38 * entry + 35] = static_cast<unsigned char>(minor);
  };
  version(1, mainMajor, mainMinor);
  version(3, dspMajor, dspMinor);
  version(5, usbMajor, usbMinor);
  version(6, tableMajor, tableMinor);
  return record;
}

// A fault that makes the call report failure.
static bool Fails(FakeLink::Fault fault) {
  // kResultTwo and kStatusUnwritten are not failures: the operations that look for them still do
  // their work and report success.
  return fault == FakeLink::Fault::kErrorCode || fault == FakeLink::Fault::kZeroResult;
}

// Pops the next queued reply for `op`. A missing or drained queue leaves `reply` at its defaults
// (result 1, no error), and callers then return that result from a normal answer.
bool FakeLink::Scripted(const std::string& op, Reply& reply) {
  auto it = script.find(op);
  if (it == script.end() || it->second.empty()) return false;
  reply = it->second.front();
  it->second.pop_front();
  return true;
}

// Only records the breach; the call still goes on and answers as usual.
void FakeLink::Require(bool condition, const std::string& what) {
  if (!condition) violations.push_back(what);
}

// Matches by prefix, since every log line begins with the operation name: "LinkGetInfo" counts the
// calls for every tag.
int FakeLink::CountCalls(const std::string& op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&op](const std::string& c) {
    return c.compare(0, op.size(), op) == 0;
  }));
}

// Each bound entry calls the member and then hands afterCall the log line that call appended, so
// the hook runs with the call's work already done. Calls made straight on the members skip
// afterCall. The table holds `this`, so this FakeLink must outlive every table it binds.
LinkApi FakeLink::Bind() {
  LinkApi api;
#define VN_FAKE_BIND(name, ordinal, params, args) \
  api.name = [this](auto... a) {                  \
    int result = name(a...);                      \
    if (afterCall) afterCall(calls.back());       \
    return result;                                \
  };
  VN_LINK_OPERATIONS(VN_FAKE_BIND)
#undef VN_FAKE_BIND
  return api;
}

int FakeLink::LinkOpen(int port, LinkError* err) {
  calls.push_back("LinkOpen");
  // The rule checks come before the fault and the script, so a broken rule is logged even when the
  // call is made to fail.
  Require(port == kLinkPort, "LinkOpen with a port other than -1");
  Require(!open, "LinkOpen while the link is open");
  // A fault leaves the link closed. kZeroResult writes no code, so *err keeps whatever the caller
  // put there.
  if (Fails(FaultNow())) {
    if (FaultNow() == Fault::kErrorCode) *err = failCode;
    return 0;
  }
  Reply reply;
  // A scripted zero fails the open. A scripted non-zero result lets the open go ahead and is
  // returned in place of 1, for example 2.
  if (Scripted("LinkOpen", reply) && reply.result == 0) {
    *err = reply.err;
    return 0;
  }
  // A second open gets the in-use code and leaves the first one untouched.
  if (open || port != kLinkPort) {
    *err = open ? sim::kErrInUse : sim::kErrOpenPort;
    return 0;
  }
  *err = 0;
  open = true;
  // Every open starts with no printer selected, so LinkGetInfo and the other printer calls need a
  // new LinkSelectPrinter first.
  selected = -1;
  return reply.result;
}

int FakeLink::LinkClose() {
  calls.push_back("LinkClose");
  Require(!inDownload_, "LinkClose inside a download");
  // Closing drops a download that was not ended; with nothing open it does no harm.
  bool wasOpen = open;
  inDownload_ = false;
  open = false;
  selected = -1;
  return Fails(FaultNow()) || !wasOpen ? 0 : 1;
}

int FakeLink::LinkEnumPrinters(unsigned char* list) {
  calls.push_back("LinkEnumPrinters");
  Require(open, "LinkEnumPrinters on a closed link");
  // Neither a fault nor a scripted reply writes anything into `list`.
  if (Fails(FaultNow())) return 0;
  Reply reply;
  if (Scripted("LinkEnumPrinters", reply)) return reply.result;
  if (!open) return 0;
  // enumResult lets the count disagree with the printers. With enumResult 5 and two printers, 5 is
  // returned and only 16 bytes are written.
  int count = enumResult >= 0 ? enumResult : static_cast<int>(printers.size());
  // Only printers that exist are written, and never more than the count says.
  std::size_t filled =
      std::min({static_cast<std::size_t>(count), printers.size(), sim::kMaxListEntries});
  for (std::size_t i = 0; i < filled; ++i) {
    std::memcpy(list + kPrinterSerialSize * i, printers[i].serial.data(), kPrinterSerialSize);
  }
  return count;
}

int FakeLink::LinkSelectPrinter(const unsigned char* serial, LinkError* err) {
  calls.push_back("LinkSelectPrinter(" + sim::EscapeText(serial, kPrinterSerialSize) + ")");
  Require(open, "LinkSelectPrinter on a closed link");
  Require(!inDownload_, "LinkSelectPrinter inside a download");
  // Only kErrorCode stops the selection here. kZeroResult is applied after the printer is found,
  // so that call selects the printer but reports 0.
  if (FaultNow() == Fault::kErrorCode) {
    *err = failCode;
    return 0;
  }
  Reply reply;
  if (Scripted("LinkSelectPrinter", reply)) {
    *err = reply.err;
    return reply.result;
  }
  if (!open || inDownload_) {
    *err = sim::kErrParameter;
    return 0;
  }
  // The old selection is dropped first, so selecting an unknown serial leaves no printer selected.
  selected = -1;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (std::memcmp(printers[i].serial.data(), serial, kPrinterSerialSize) == 0) {
      selected = static_cast<int>(i);
      *err = 0;
      return FaultNow() == Fault::kZeroResult ? 0 : 1;
    }
  }
  *err = sim::kErrNoPrinter;
  return 0;
}

int FakeLink::LinkGetInfo(int tag, unsigned char* buffer, std::uint32_t* length) {
  calls.push_back("LinkGetInfo(" + std::to_string(tag) + ")");
  Require(open && selected >= 0, "LinkGetInfo without a selected printer");
  Require(!inDownload_, "LinkGetInfo inside a download");
  if (Fails(FaultNow())) return 0;
  Reply reply;
  // A scripted 1 falls through to the real read; any other scripted result is returned with
  // nothing copied.
  if (Scripted("LinkGetInfo", reply) && reply.result != 1) return reply.result;
  // Set before the checks, so 2 comes back only when the read below succeeds; a refused read still
  // returns 0.
  if (FaultNow() == Fault::kResultTwo) reply.result = 2;
  if (selected < 0 || inDownload_) return 0;
  FakePrinter& p = printers[static_cast<std::size_t>(selected)];
  if (tag == PINFTAG_ENGID) {
    // `length` is the buffer size on the way in and the bytes written on the way out; it is set to
    // the record size here.
    Require(*length >= sim::kEngineSize, "LinkGetInfo(3) with a buffer under 267 bytes");
    if (*length < sim::kEngineSize) return 0;
    std::memcpy(buffer, p.engine.data(), sim::kEngineSize);
    *length = sim::kEngineSize;
  } else if (tag == PINFTAG_DENSITY_LAMI) {
    // The rule asks for exactly 4, yet a longer buffer is still served; only a shorter one is
    // refused.
    Require(*length == 4, "LinkGetInfo(74) with a length other than 4");
    if (*length < 4) return 0;
    std::memcpy(buffer, &p.density, 4);
    *length = 4;
  } else {
    return 0;
  }
  return reply.result;
}

int FakeLink::LinkSetInfo(int tag, unsigned char* buffer, std::uint32_t* length, LinkError* err) {
  // The value is read only for the log line, for example "LinkSetInfo(74,70)"; with a length under
  // 4 the line shows 0.
  std::uint32_t value = 0;
  if (*length >= 4) std::memcpy(&value, buffer, 4);
  calls.push_back("LinkSetInfo(" + std::to_string(tag) + "," + std::to_string(value) + ")");
  Require(open && selected >= 0, "LinkSetInfo without a selected printer");
  Require(!inDownload_, "LinkSetInfo inside a download");
  Require(*length == 4, "LinkSetInfo with a length other than 4");
  if (Fails(FaultNow())) {
    if (FaultNow() == Fault::kErrorCode) *err = failCode;
    return 0;
  }
  Reply reply;
  if (Scripted("LinkSetInfo", reply) && reply.result != 1) {
    *err = reply.err;
    return reply.result;
  }
  // Density is the only tag that can be written. Any other tag is refused with the parameter code
  // and leaves the printer unchanged.
  if (selected < 0 || inDownload_ || tag != PINFTAG_DENSITY_LAMI || *length < 4) {
    *err = sim::kErrParameter;
    return 0;
  }
  printers[static_cast<std::size_t>(selected)].density = value;
  *err = 0;
  return FaultNow() == Fault::kResultTwo ? 2 : reply.result;
}

int FakeLink::LinkGetStatus(PrinterStatus* status) {
  calls.push_back("LinkGetStatus");
  Require(open && selected >= 0, "LinkGetStatus without a selected printer");
  // Checked before the script, so the caller's status variable keeps its old value while the call
  // reports 1.
  if (FaultNow() == Fault::kStatusUnwritten) return 1;
  Reply reply;
  if (Scripted("LinkGetStatus", reply)) return reply.result;  // writes nothing
  if (selected < 0) {
    *status = sim::kStatusNoLink;
    return 0;
  }
  auto& readings = printers[static_cast<std::size_t>(selected)].statuses;
  *status = readings.empty() ? 0 : readings.front();
  if (readings.size() > 1) readings.pop_front();
  return Fails(FaultNow()) ? 0 : 1;
}

int FakeLink::LinkBeginDownload(int target, std::uint32_t address, std::uint32_t size,
                                LinkError* err) {
  calls.push_back("LinkBeginDownload(" + std::to_string(target) + "," + std::to_string(address) +
                  "," + std::to_string(size) + ")");
  Require(open && selected >= 0, "LinkBeginDownload without a selected printer");
  Require(!inDownload_, "LinkBeginDownload inside a download");
  // A USB download must start at kUsbAddress and every other known target at 0. For an unknown
  // target the address is not judged, so only one breach is logged for it.
  bool knownTarget = target == kTargetDsp || target == kTargetMain || target == kTargetTable ||
                     target == kTargetUsb;
  Require(knownTarget, "LinkBeginDownload to an unknown target");
  bool rightAddress = address == (target == kTargetUsb ? sim::kUsbAddress : 0);
  Require(!knownTarget || rightAddress, "LinkBeginDownload at the wrong start address");
  if (Fails(FaultNow())) {
    if (FaultNow() == Fault::kErrorCode) *err = failCode;
    return 0;
  }
  Reply reply;
  if (Scripted("LinkBeginDownload", reply) && reply.result == 0) {
    *err = reply.err;
    return 0;
  }
  // The order of refusal matters. A bad state or target wins over a wrong address, and a wrong
  // address wins over a bad size. Size 0 and a size over kMaxImageSize each get their own code.
  LinkError refused = 0;
  if (selected < 0 || inDownload_ || !knownTarget) {
    refused = sim::kErrParameter;
  } else if (!rightAddress) {
    refused = sim::kErrAddress;
  } else if (size == 0) {
    refused = sim::kErrParameter;
  } else if (size > sim::kMaxImageSize) {
    refused = sim::kErrSize;
  }
  *err = refused;
  if (refused != 0) return 0;
  // A new download starts a new byte vector and records its target and printer index. It also
  // forgets the previous buffer start, so the first block may come from any buffer.
  inDownload_ = true;
  downloadSize_ = size;
  downloadStart_ = nullptr;
  downloads.emplace_back();
  downloadTargets.push_back(target);
  downloadPrinters.push_back(selected);
  return reply.result;
}

int FakeLink::LinkSendBlock(unsigned char* buffer, std::uint32_t* count, LinkError* err) {
  calls.push_back("LinkSendBlock(" + std::to_string(*count) + ")");
  Require(inDownload_, "LinkSendBlock outside a download");
  // The library keeps its place: it is handed the buffer start on every call.
  bool sameStart = downloadStart_ == nullptr || buffer == downloadStart_;
  Require(sameStart, "LinkSendBlock from a moved buffer start");
  if (Fails(FaultNow())) {
    if (FaultNow() == Fault::kErrorCode) *err = failCode;
    return 0;
  }
  Reply reply;
  if (Scripted("LinkSendBlock", reply) && reply.result == 0) {
    *err = reply.err;
    return 0;
  }
  if (!inDownload_ || !sameStart) {
    *err = sim::kErrParameter;
    return 0;
  }
  // The first block fixes the buffer start that every later block must repeat.
  downloadStart_ = buffer;
  auto& image = downloads.back();
  // The buffer always holds the whole image from its start, so the next bytes are read at `place`,
  // the number received so far. For a 10000-byte download offered 10000 per block with no
  // sendCounts, one block takes all 10000. With a sendCounts entry of 4096, the first block copies
  // and reports 4096, and the next block reads from byte 4096.
  std::uint32_t place = static_cast<std::uint32_t>(image.size());
  std::uint32_t offered = *count;
  std::uint32_t taken = std::min(offered, downloadSize_ - place);
  std::uint32_t reported = taken;
  // A queued count replaces what is reported and caps what is copied. The copy never goes past the
  // remainder of the image, even when the reported count is larger.
  if (!sendCounts.empty()) {
    reported = sendCounts.front();
    sendCounts.pop_front();
    taken = std::min(taken, reported);
  }
  image.insert(image.end(), buffer + place, buffer + place + taken);
  *count = reported;
  *err = 0;
  return reply.result;
}

int FakeLink::LinkEndDownload(LinkError* err) {
  calls.push_back("LinkEndDownload");
  *err = FaultNow() == Fault::kErrorCode ? failCode : 0;
  // Called after every download attempt, also when none was begun: harmless then.
  bool wasActive = inDownload_;
  // A fault still ends the download; only the result and the written code report it.
  inDownload_ = false;
  return Fails(FaultNow()) || !wasActive ? 0 : 1;
}

TestHost::TestHost() {
  // Every seam captures `this`, so the TestHost must stay in place for as long as `host` is used.
  host.link = link.Bind();
  host.tickCount = [this]() { return clock.Tick(); };
  host.sleep = [this](std::uint32_t ms) { clock.Sleep(ms); };
  host.write = [this](std::string_view text) { out.append(text); };
  host.writeError = [this](std::string_view text) { err.append(text); };
  // The stop channel reads `interrupts` through this lambda, so a change made mid-run from
  // afterCall or duringSleep is seen by the reads that follow.
  host.stop = StopChannel([this]() { return interrupts; });
  host.isNtPlatform = [this]() { return nt; };
  host.clearConsole = [this]() { ++clears; };
  // Each successful load binds a new table to the same FakeLink, so every load shares one call log
  // and one printer state.
  host.loadLinkLibrary = [this]() -> LinkLoad {
    if (!linkLoads) return {std::nullopt, linkLoadReason};
    return {link.Bind(), {}};
  };
  host.lockPrinters = [this]() {
    ++lockCalls;
    return lock;
  };
  host.powerState = [this]() { return power; };
  host.keepAwake = [this](bool required) {
    // Only the first change takes the snapshot, so outWhenAwake holds what was printed before the
    // tool first set the awake state.
    if (awake.empty()) outWhenAwake = out;
    awake.push_back(required);
  };
}

}  // namespace vn::test
