#include "sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "bench.h"
#include "images.h"
#include "replay.h"

namespace vn::sim {

namespace {

struct PrinterRun {
  std::size_t statusIndex = 0;
  std::uint32_t busyLeft = 0;
};

struct Download {
  bool active = false;
  int printer = -1;
  int target = 0;
  std::uint32_t size = 0;
  std::uint32_t place = 0;               // how much the printer has taken so far
  const unsigned char* start = nullptr;  // the buffer start of the first block
  bool countFault = false;               // an injected count has acted in this download
  std::vector<unsigned char> data;
};

struct World {
  bool loaded = false;
  std::string benchError;  // not empty: the bench was not understood and LinkOpen fails
  Options options;
  Bench bench;
  std::vector<PrinterRun> runs;  // one per bench printer
  bool open = false;
  int selected = -1;
  Download download;
  std::uint64_t calls[kOpCount] = {};
  unsigned imagesReceived = 0;
  std::vector<std::string> journal;
  std::optional<Replay> replay;  // set: the calls are answered from a capture
};

World& TheWorld() {
  static World world;
  return world;
}

std::string N(std::uint64_t value) {
  return std::to_string(value);
}
std::string I(std::int64_t value) {
  return std::to_string(value);
}

// ---- Journal ----------------------------------------------------------------------------------

void Journal(World& w, const std::string& line) {
  if (w.options.keepJournal) w.journal.push_back(line);
  if (w.options.journal.empty()) return;
  // Opened and closed per line, so a process that dies loses nothing.
  if (std::FILE* file = std::fopen(w.options.journal.c_str(), "ab")) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

// Builds the line only when someone keeps it.
template <typename Make>
void Log(World& w, Make make) {
  if (w.options.keepJournal || !w.options.journal.empty()) Journal(w, make());
}

void Violation(World& w, Op op, const std::string& what) {
  Log(w, [&] { return std::string("VIOLATION ") + OpName(op) + ": " + what; });
}

std::string Tail(const Fault* fault) {
  return fault != nullptr ? " fault" : "";
}

void Put(unsigned short* err, LinkError code) {
  if (err != nullptr) *err = code;
}

// ---- Files ------------------------------------------------------------------------------------

bool ReadFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteFile(const std::string& path, const unsigned char* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, file) == size;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

void SaveState(World& w) {
  if (w.options.state.empty()) return;
  std::string text = FormatState(w.bench.printers);
  if (!WriteFile(w.options.state, reinterpret_cast<const unsigned char*>(text.data()),
                 text.size())) {
    Log(w, [&] { return "SIM cannot write the state file " + w.options.state; });
  }
}

// The state file, when present, gives the bench printers of the same serial their entries and
// density from an earlier run.
bool ApplyState(const std::string& path, Bench& bench, std::string& error) {
  std::string text;
  if (path.empty() || !ReadFile(path, text)) return true;
  Bench kept;
  if (!ParseBench(text, path, kept, error)) return false;
  for (const SimPrinter& from : kept.printers) {
    for (SimPrinter& to : bench.printers) {
      if (to.serial == from.serial) {
        to.engine = from.engine;
        to.density = from.density;
      }
    }
  }
  return true;
}

std::string FileSerial(const std::array<unsigned char, kSerialSize>& serial) {
  std::string text;
  for (unsigned char c : serial) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 c == '-' || c == '_' || c == '.';
    if (plain) {
      text += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      text += hex;
    }
  }
  return text;
}

// ---- Loading ----------------------------------------------------------------------------------

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Where a bench or a capture comes from, as the messages name it; a process that reads the
// environment also says on standard error why it cannot use it.
struct Origin {
  std::string name;
  bool toStderr;
};

void Install(World& w, Bench bench, bool ok, const std::string& error, const Origin& origin) {
  std::string why = error;
  if (ok) ok = ApplyState(w.options.state, bench, why);
  w.loaded = true;
  if (!ok) {
    w.benchError = why;
    if (origin.toStderr) std::fprintf(stderr, "vn818sim: %s\n", why.c_str());
    Log(w, [&] { return "SIM " + why; });
    return;
  }
  w.bench = std::move(bench);
  w.runs.assign(w.bench.printers.size(), PrinterRun{});
  Log(w, [&] { return "SIM bench " + origin.name + " printers=" + N(w.bench.printers.size()); });
}

// A capture to replay takes the place of the bench. One that is not understood fails every
// LinkOpen, as a bench that is not understood does.
void InstallReplay(World& w, std::string_view text, bool read, const Origin& origin,
                   std::size_t run) {
  Replay replay;
  std::string error = origin.name + ": cannot be read";
  bool ok = read && ParseReplay(text, origin.name, run, replay, error);
  if (!ok) {
    Install(w, Bench{}, false, error, origin);
    return;
  }
  w.loaded = true;
  w.replay = std::move(replay);
  Log(w, [&] { return "SIM replay " + origin.name + " calls=" + N(w.replay->calls.size()); });
}

void LoadFromEnvironment(World& w) {
  w.options.journal = Env("VN818SIM_JOURNAL");
  w.options.images = Env("VN818SIM_IMAGES");
  w.options.state = Env("VN818SIM_STATE");
  if (std::string capture = Env("VN818SIM_REPLAY"); !capture.empty()) {
    std::string text;
    bool read = ReadFile(capture, text);
    std::size_t run = 1;
    std::string runText = Env("VN818SIM_REPLAY_RUN");
    if (!runText.empty())
      run = static_cast<std::size_t>(std::strtoul(runText.c_str(), nullptr, 10));
    InstallReplay(w, text, read, {capture, true}, run);
    return;
  }
  std::string path = Env("VN818SIM_BENCH");
  Bench bench;
  std::string error;
  bool ok = true;
  if (path.empty()) {
    bench = DefaultBench();
  } else {
    std::string text;
    ok = ReadFile(path, text);
    if (!ok) error = path + ": cannot be read";
    if (ok) ok = ParseBench(text, path, bench, error);
  }
  if (ok) {
    std::string faults = Env("VN818SIM_FAULTS");
    std::replace(faults.begin(), faults.end(), ';', '\n');
    ok = ParseBench(faults, "VN818SIM_FAULTS", bench, error);
  }
  Install(w, std::move(bench), ok, error, {path.empty() ? "built-in" : path, true});
}

// What one call answers: its result and, for the operations that write one, its LinkError.
struct Answer {
  int result = 0;
  LinkError code = 0;
};

struct Call {
  World& w;
  const Fault* fault;  // the bench fault that shapes this call, if any

  // The fault makes the call fail without doing its work.
  bool Fails() const { return fault != nullptr && fault->Fails(); }
  LinkError FailCode() const { return fault->err.value_or(0); }
  // After the work: a fault that lets the call work still decides what it reports.
  void Override(Answer& answer) const {
    if (fault == nullptr) return;
    answer.result = fault->Result();
    if (fault->err) answer.code = *fault->err;
  }
};

Call Enter(Op op) {
  World& w = TheWorld();
  if (!w.loaded) LoadFromEnvironment(w);
  // A signal that comes meanwhile does not shorten it: the call goes on as a printer's would.
  if (std::uint32_t delay = w.bench.delayMs[static_cast<std::size_t>(op)]; delay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  std::uint64_t n = ++w.calls[static_cast<int>(op)];
  for (const Fault& fault : w.bench.faults) {
    if (fault.op == op && (n == fault.nth || (fault.andLater && n >= fault.nth))) {
      return {w, &fault};
    }
  }
  return {w, nullptr};
}

// Every operation runs in this frame: the call is counted and meets its fault, which either
// fails it before its work or, when it lets it work, still decides what it reports; the code
// goes out through `err` (operations without one pass null) and the call into the journal,
// as `line` shows it. The operations differ only in their work and their line.
template <typename Work, typename Line>
int Serve(Op op, LinkError* err, Work work, Line line) {
  Call call = Enter(op);
  Answer answer;
  if (call.Fails()) {
    answer.code = call.FailCode();
  } else {
    work(call, answer);
    call.Override(answer);
  }
  Put(err, answer.code);
  Log(call.w, [&] { return line(answer) + Tail(call.fault); });
  return answer.result;
}

std::string Returned(const Answer& answer) {
  return " -> " + I(answer.result);
}

std::string Coded(const Answer& answer) {
  return Returned(answer) + " err=" + N(answer.code);
}

// The rules for the calls that work on the selected printer; journals the first one broken.
bool PrinterReady(World& w, Op op, bool duringDownload) {
  if (!w.open) {
    Violation(w, op, "the link is not open");
    return false;
  }
  if (w.selected < 0) {
    Violation(w, op, "no printer is selected");
    return false;
  }
  if (!duringDownload && w.download.active) {
    Violation(w, op, "a download is open");
    return false;
  }
  return true;
}

int EntryOfTarget(int target) {
  switch (target) {
    case 6:
      return 5;
    case 1:
      return 1;
    case 0:
      return 3;
    default:
      return 6;  // 2, TABLE
  }
}

// A complete image: the printer takes on its version, gets busy and keeps what it can.
std::string Complete(World& w) {
  Download& d = w.download;
  SimPrinter& printer = w.bench.printers[static_cast<std::size_t>(d.printer)];
  std::vector<unsigned char> image =
      d.target == kTargetUsb ? UsbWireToFileOrder(d.data) : std::move(d.data);
  std::string note;
  std::uint32_t major = 0, minor = 0;
  if (printer.keepVersion) {
    note = " version=kept";
  } else if (DecodeStamp(d.target, image, major, minor)) {
    unsigned char* entry =
        printer.engine.data() + 1 + kEntrySize * static_cast<std::size_t>(EntryOfTarget(d.target));
    // One byte a part: a TABLE value above 255 keeps its low 8 bits.
    entry[34] = static_cast<unsigned char>(major & 0xFF);
    entry[35] = static_cast<unsigned char>(minor & 0xFF);
    char version[16];
    std::snprintf(version, sizeof version, " version=%02X.%02X", entry[34], entry[35]);
    note = version;
  } else {
    note = " version=none";
  }
  w.runs[static_cast<std::size_t>(d.printer)].busyLeft = printer.busyAfterDownload;
  ++w.imagesReceived;
  if (!w.options.images.empty()) {
    std::string name =
        FileSerial(printer.serial) + "-" + N(w.imagesReceived) + "-" + I(d.target) + ".bin";
    std::string folder = w.options.images;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (WriteFile(folder + name, image.data(), image.size())) {
      note += " image=" + name;
    } else {
      Log(w, [&] { return "SIM cannot write the image " + folder + name; });
    }
  }
  SaveState(w);
  return note;
}

// Where the bytes of an information read come from; none for a tag the printer does not know.
struct InfoField {
  const unsigned char* bytes;
  std::uint32_t size;
};

std::optional<InfoField> InfoOf(const SimPrinter& printer, int tag) {
  if (tag == PINFTAG_ENGID) return InfoField{printer.engine.data(), kEngineSize};
  if (tag == PINFTAG_DENSITY_LAMI) {
    return InfoField{reinterpret_cast<const unsigned char*>(&printer.density), 4};
  }
  return std::nullopt;
}

// Why a download cannot begin, journalled when it breaks a rule; 0 when it can.
LinkError DownloadRefusal(World& w, int target, std::uint32_t address, std::uint32_t size) {
  bool knownTarget = target == kTargetDsp || target == kTargetMain || target == kTargetTable ||
                     target == kTargetUsb;
  std::uint32_t expected = target == kTargetUsb ? kUsbAddress : 0;
  if (!PrinterReady(w, Op::LinkBeginDownload, false)) return kErrParameter;
  if (!knownTarget) {
    Violation(w, Op::LinkBeginDownload, "unknown target " + I(target));
    return kErrParameter;
  }
  if (address != expected) {
    Violation(w, Op::LinkBeginDownload, "start address " + N(address) + " for target " + I(target));
    return kErrAddress;
  }
  if (size == 0) return kErrParameter;
  if (size > kMaxImageSize) return kErrSize;
  return 0;
}

// Whether a block breaks a rule of the open download; journals the first one broken.
bool BlockRefused(World& w, const unsigned char* buffer, const std::uint32_t* count) {
  const char* why = nullptr;
  if (!w.download.active) {
    why = "no download is open";
  } else if (buffer == nullptr || count == nullptr) {
    why = "no buffer or count";
  } else if (w.download.start != nullptr && buffer != w.download.start) {
    // The printer reads on from its own place, so a moved start would skip data.
    why = "the buffer start is not the one of the first block";
  }
  if (why != nullptr) Violation(w, Op::LinkSendBlock, why);
  return why != nullptr;
}

// The printer takes what it can of one block from its place on and writes back the count.
void TakeBlock(const Call& call, unsigned char* buffer, std::uint32_t* count) {
  Download& d = call.w.download;
  d.start = buffer;
  const SimPrinter& printer = call.w.bench.printers[static_cast<std::size_t>(d.printer)];
  std::uint32_t left = d.size - d.place;
  std::uint32_t taken = std::min(*count, left);
  if (printer.take != kTakeAll) taken = std::min(taken, printer.take);
  std::uint32_t reported = taken;
  if (call.fault != nullptr && call.fault->taken) {
    d.countFault = true;
    taken = std::min(taken, *call.fault->taken);
    reported = *call.fault->taken;
  }
  if (left == 0 && !d.countFault) {
    Violation(call.w, Op::LinkSendBlock, "a block after the whole image was taken");
  }
  std::memcpy(d.data.data() + d.place, buffer + d.place, taken);
  d.place += taken;
  *count = reported;
}

// The next status reading of the selected printer: busy while a download's busy readings
// last, then its status list, whose last code repeats.
PrinterStatus NextReading(World& w) {
  const SimPrinter& printer = w.bench.printers[static_cast<std::size_t>(w.selected)];
  PrinterRun& run = w.runs[static_cast<std::size_t>(w.selected)];
  if (run.busyLeft > 0) {
    --run.busyLeft;
    return kStatusBusy;
  }
  PrinterStatus reading = printer.statuses[run.statusIndex];
  if (run.statusIndex + 1 < printer.statuses.size()) ++run.statusIndex;
  return reading;
}

}  // namespace

// ---- The ten operations -----------------------------------------------------------------------

int VN_LINKCALL LinkOpen(int port, unsigned short* err) {
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    if (!w.benchError.empty()) {
      answer.code = kErrBench;
    } else if (w.open) {
      Violation(w, Op::LinkOpen, "the link is already open");
      answer.code = kErrInUse;
    } else if (port != kLinkPort) {
      Violation(w, Op::LinkOpen, "port " + I(port) + ", not -1");
      answer.code = kErrOpenPort;
    } else {
      w.open = true;
      w.selected = -1;
      answer.result = 1;
    }
  };
  return Serve(Op::LinkOpen, err, work,
               [&](const Answer& answer) { return "LinkOpen port=" + I(port) + Coded(answer); });
}

int VN_LINKCALL LinkClose(void) {
  std::string note;
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    if (!w.open) return;
    if (w.download.active) {
      note = " dropped=" + N(w.download.place) + "/" + N(w.download.size);
      w.download = Download{};
    }
    w.open = false;
    w.selected = -1;
    answer.result = 1;
  };
  return Serve(Op::LinkClose, nullptr, work,
               [&](const Answer& answer) { return "LinkClose" + Returned(answer) + note; });
}

int VN_LINKCALL LinkEnumPrinters(unsigned char* list) {
  std::size_t filled = 0;
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    if (!w.open) {
      Violation(w, Op::LinkEnumPrinters, "the link is not open");
      return;
    }
    if (list == nullptr) {
      Violation(w, Op::LinkEnumPrinters, "no list");
      return;
    }
    const std::vector<SimPrinter>& printers = w.bench.printers;
    std::int64_t count =
        w.bench.enumCount ? *w.bench.enumCount : static_cast<std::int64_t>(printers.size());
    filled = std::min({static_cast<std::size_t>(count), printers.size(), kMaxListEntries});
    for (std::size_t i = 0; i < filled; ++i) {
      std::memcpy(list + kSerialSize * i, printers[i].serial.data(), kSerialSize);
    }
    answer.result = static_cast<int>(count);
  };
  return Serve(Op::LinkEnumPrinters, nullptr, work, [&](const Answer& answer) {
    return "LinkEnumPrinters" + Returned(answer) + " filled=" + N(filled);
  });
}

int VN_LINKCALL LinkSelectPrinter(const unsigned char* serial, unsigned short* err) {
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    const char* why = !w.open             ? "the link is not open"
                      : w.download.active ? "a download is open"
                      : serial == nullptr ? "no serial"
                                          : nullptr;
    if (why != nullptr) {
      Violation(w, Op::LinkSelectPrinter, why);
      answer.code = kErrParameter;
      return;
    }
    w.selected = -1;
    for (std::size_t i = 0; i < w.bench.printers.size(); ++i) {
      if (std::memcmp(w.bench.printers[i].serial.data(), serial, kSerialSize) == 0) {
        w.selected = static_cast<int>(i);
      }
    }
    answer.result = w.selected < 0 ? 0 : 1;
    answer.code = w.selected < 0 ? kErrNoPrinter : 0;
  };
  return Serve(Op::LinkSelectPrinter, err, work, [&](const Answer& answer) {
    std::string shown = serial != nullptr ? EscapeText(serial, kSerialSize) : "none";
    return "LinkSelectPrinter serial=" + shown + Coded(answer);
  });
}

int VN_LINKCALL LinkGetInfo(int tag, unsigned char* buffer, unsigned int* length) {
  std::uint32_t offered = length != nullptr ? *length : 0;
  std::string value;
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    if (!PrinterReady(w, Op::LinkGetInfo, false)) return;
    if (buffer == nullptr || length == nullptr) {
      Violation(w, Op::LinkGetInfo, "no buffer or length");
      return;
    }
    const SimPrinter& printer = w.bench.printers[static_cast<std::size_t>(w.selected)];
    std::optional<InfoField> field = InfoOf(printer, tag);
    if (!field) return;
    if (offered < field->size) {
      Violation(w, Op::LinkGetInfo, "length " + N(offered) + " under " + N(field->size));
      return;
    }
    std::memcpy(buffer, field->bytes, field->size);
    *length = field->size;
    answer.result = 1;
    if (tag == PINFTAG_DENSITY_LAMI) value = " value=" + N(printer.density);
  };
  return Serve(Op::LinkGetInfo, nullptr, work, [&](const Answer& answer) {
    std::uint32_t after = length != nullptr ? *length : 0;
    return "LinkGetInfo tag=" + I(tag) + " length=" + N(offered) + Returned(answer) +
           " length=" + N(after) + value;
  });
}

int VN_LINKCALL LinkSetInfo(int tag, unsigned char* buffer, unsigned int* length,
                            unsigned short* err) {
  std::uint32_t offered = length != nullptr ? *length : 0;
  std::uint32_t value = 0;
  bool hasValue = buffer != nullptr && offered >= 4;
  if (hasValue) std::memcpy(&value, buffer, 4);
  auto work = [&](const Call& call, Answer& answer) {
    World& w = call.w;
    answer.code = kErrParameter;
    if (!PrinterReady(w, Op::LinkSetInfo, false)) return;
    if (buffer == nullptr || length == nullptr) {
      Violation(w, Op::LinkSetInfo, "no buffer or length");
    } else if (tag == PINFTAG_DENSITY_LAMI && offered < 4) {
      Violation(w, Op::LinkSetInfo, "length " + N(offered) + " under 4");
    } else if (tag == PINFTAG_DENSITY_LAMI) {
      w.bench.printers[static_cast<std::size_t>(w.selected)].density = value;
      SaveState(w);
      answer = {1, 0};
    }
  };
  return Serve(Op::LinkSetInfo, err, work, [&](const Answer& answer) {
    return "LinkSetInfo tag=" + I(tag) + " length=" + N(offered) +
           (hasValue ? " value=" + N(value) : std::string()) + Coded(answer);
  });
}

int VN_LINKCALL LinkGetStatus(unsigned short* status) {
  std::string shown = "none";
  auto work = [&](const Call& call, Answer& answer) {
    // A silent fault writes nothing and leaves the readings where they are.
    if (call.fault != nullptr && call.fault->silent) return;
    if (status == nullptr) {
      Violation(call.w, Op::LinkGetStatus, "no status pointer");
      return;
    }
    if (!PrinterReady(call.w, Op::LinkGetStatus, true)) {
      *status = kStatusNoLink;
    } else {
      *status = NextReading(call.w);
      answer.result = 1;
    }
    shown = N(*status);
  };
  return Serve(Op::LinkGetStatus, nullptr, work, [&](const Answer& answer) {
    return "LinkGetStatus" + Returned(answer) + " status=" + shown;
  });
}

int VN_LINKCALL LinkBeginDownload(int target, unsigned int address, unsigned int size,
                                  unsigned short* err) {
  auto work = [&](const Call& call, Answer& answer) {
    answer.code = DownloadRefusal(call.w, target, address, size);
    if (answer.code != 0) return;
    Download d;
    try {
      d.data.assign(size, 0);
    } catch (const std::bad_alloc&) {
      answer.code = kErrMemory;
      return;
    }
    d.active = true;
    d.printer = call.w.selected;
    d.target = target;
    d.size = size;
    call.w.download = std::move(d);
    answer.result = 1;
  };
  return Serve(Op::LinkBeginDownload, err, work, [&](const Answer& answer) {
    return "LinkBeginDownload target=" + I(target) + " address=" + N(address) + " size=" + N(size) +
           Coded(answer);
  });
}

int VN_LINKCALL LinkSendBlock(unsigned char* buffer, unsigned int* count, unsigned short* err) {
  std::uint32_t offered = count != nullptr ? *count : 0;
  auto work = [&](const Call& call, Answer& answer) {
    if (BlockRefused(call.w, buffer, count)) {
      answer.code = kErrParameter;
      return;
    }
    TakeBlock(call, buffer, count);
    answer.result = 1;
  };
  return Serve(Op::LinkSendBlock, err, work, [&](const Answer& answer) {
    std::uint32_t after = count != nullptr ? *count : 0;
    return "LinkSendBlock count=" + N(offered) + Returned(answer) + " taken=" + N(after) +
           " place=" + N(TheWorld().download.place) + " err=" + N(answer.code);
  });
}

int VN_LINKCALL LinkEndDownload(unsigned short* err) {
  std::string note;
  auto work = [&](const Call& call, Answer& answer) {
    // Called after every download attempt, also when none was begun: harmless then.
    World& w = call.w;
    if (!w.download.active) return;
    note = " received=" + N(w.download.place) + "/" + N(w.download.size);
    if (w.download.place == w.download.size) note += Complete(w);
    w.download = Download{};
    answer.result = 1;
  };
  return Serve(Op::LinkEndDownload, err, work,
               [&](const Answer& answer) { return "LinkEndDownload" + Coded(answer) + note; });
}

// ---- In-process use ---------------------------------------------------------------------------

bool LoadBench(std::string_view text, const Options& options, std::string& error) {
  World& w = TheWorld();
  w = World{};
  w.options = options;
  Bench bench;
  bool ok = ParseBench(text, "bench", bench, error);
  Install(w, std::move(bench), ok, error, {"in-process", false});
  if (!w.benchError.empty()) error = w.benchError;
  return w.benchError.empty();
}

bool LoadReplay(std::string_view text, const Options& options, std::string& error) {
  World& w = TheWorld();
  w = World{};
  w.options = options;
  InstallReplay(w, text, true, {"capture", false}, 1);
  error = w.benchError;
  return w.benchError.empty();
}

Replay* ActiveReplay() {
  World& w = TheWorld();
  if (!w.loaded) LoadFromEnvironment(w);
  return w.replay ? &*w.replay : nullptr;
}

void JournalLine(const std::string& line) {
  Log(TheWorld(), [&] { return line; });
}

void Reset() {
  TheWorld() = World{};
}

const std::vector<std::string>& JournalLines() {
  return TheWorld().journal;
}

LinkEntryPoints EntryPoints() {
  LinkEntryPoints entry;
#define VN_SIM_ENTRY(name, ordinal, params, args) entry.name = &name;
  VN_LINK_OPERATIONS(VN_SIM_ENTRY)
#undef VN_SIM_ENTRY
  return entry;
}

}  // namespace vn::sim
