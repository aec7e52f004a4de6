#include "bench_from_capture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "bench.h"

namespace vn::capture {

namespace {

struct SeenPrinter {
  sim::SimPrinter printer;
  bool engineSeen = false;
  bool densitySeen = false;
  std::vector<std::uint16_t> statuses;
  std::uint32_t take = sim::kTakeAll;  // most bytes a block took when it took less than offered
  std::vector<std::string> downloads;  // counts taken per block, one line per download
};

std::string Bytes(const Json& hex) {
  std::string bytes;
  if (hex.is_string()) FromHex(hex.get<std::string>(), bytes);
  return bytes;
}

std::uint64_t Number(const Json& object, const char* key, std::uint64_t otherwise = 0) {
  const Json& value = object.value(key, Json());
  return value.is_number_unsigned() ? value.get<std::uint64_t>() : otherwise;
}

class Collector {
 public:
  void Run(const CaptureRun& run, std::size_t runNumber) {
    selected_ = -1;
    std::map<Op, std::uint64_t> counts;
    for (const RecordedCall& call : run.calls) {
      std::uint64_t nth = ++counts[call.op];
      Call(call);
      NoteFailure(call, nth, runNumber);
    }
    EndDownload();
  }

  std::string Text(std::string_view source, const std::vector<CaptureRun>& runs) const {
    std::size_t calls = 0;
    for (const CaptureRun& run : runs) calls += run.calls.size();
    std::string text = "# A bench made by vn818capture-bench from " + std::string(source) + ": " +
                       std::to_string(runs.size()) + " run(s), " + std::to_string(calls) + " calls";
    const Json& date = runs.front().header.value("date", Json());
    if (date.is_string()) text += ", captured " + date.get<std::string>();
    text +=
        ".\n# The printers as the capture first saw them, the status readings it saw in order"
        "\n# (after every download too) and the most bytes a block took.\n";
    if (enumCount_) text += "enum-count " + std::to_string(*enumCount_) + "\n";
    for (const SeenPrinter& seen : printers_) {
      std::string state = sim::FormatState({seen.printer});
      text += state.substr(state.find('\n') + 1);  // without the state file's own comment
      if (!seen.engineSeen) text += "# (no program record was read: the entries are defaults)\n";
      if (!seen.densitySeen) text += "# (no density was read: the default)\n";
      Unkept(seen, text);
      if (!seen.statuses.empty()) {
        text += "status";
        for (std::uint16_t status : seen.statuses) text += " " + std::to_string(status);
        text += "\nbusy-after-download 0\n";
      }
      if (seen.take != sim::kTakeAll) text += "take " + std::to_string(seen.take) + "\n";
      for (const std::string& download : seen.downloads) text += download;
    }
    if (!faults_.empty()) {
      text += "# Failures the capture saw, as faults at the same call numbers:\n";
      for (const std::string& fault : faults_) text += fault;
    }
    return text;
  }

 private:
  int Find(const std::string& serial) {
    for (std::size_t i = 0; i < printers_.size(); ++i) {
      if (std::memcmp(printers_[i].printer.serial.data(), serial.data(), sim::kSerialSize) == 0) {
        return static_cast<int>(i);
      }
    }
    SeenPrinter seen;
    seen.printer = sim::DefaultPrinter(serial);
    printers_.push_back(seen);
    return static_cast<int>(printers_.size() - 1);
  }

  void Call(const RecordedCall& call) {
    int result = call.out["result"].get<int>();
    switch (call.op) {
      case Op::LinkOpen:
      case Op::LinkClose:
        EndDownload();
        selected_ = -1;
        break;
      case Op::LinkEnumPrinters:
        Listed(call.out, result);
        break;
      case Op::LinkSelectPrinter:
        Selected(call);
        break;
      case Op::LinkGetInfo:
        if (selected_ >= 0 && result != 0) InfoRead(call);
        break;
      case Op::LinkGetStatus:
        if (selected_ >= 0 && call.out.contains("status")) {
          printers_[static_cast<std::size_t>(selected_)].statuses.push_back(
              call.out["status"].get<std::uint16_t>());
        }
        break;
      case Op::LinkBeginDownload:
        EndDownload();
        if (result != 0 && selected_ >= 0) {
          download_ = "# taken per block of a download of " +
                      std::to_string(Number(call.in, "size")) + " bytes to target " +
                      std::to_string(call.in.value("target", 0)) + ":";
        }
        break;
      case Op::LinkSendBlock:
        if (!download_.empty() && result != 0) BlockTaken(call);
        break;
      case Op::LinkEndDownload:
        EndDownload();
        break;
      case Op::LinkSetInfo:
        break;
    }
  }

  void Listed(const Json& out, int result) {
    std::size_t listed = 0;
    for (const Json& serial : out.value("serials", Json::array())) {
      Find(Bytes(serial));
      ++listed;
    }
    if (!enumCount_ && static_cast<std::size_t>(result) != listed && result >= 0) {
      enumCount_ = result;
    }
  }

  void Selected(const RecordedCall& call) {
    std::string serial = Bytes(call.in.value("serial", Json()));
    bool selected = serial.size() == sim::kSerialSize && Number(call.out, "err", 1) == 0;
    selected_ = selected ? Find(serial) : -1;
  }

  // The first program record and density read of a printer are the printer as it was.
  void InfoRead(const RecordedCall& call) {
    SeenPrinter& seen = printers_[static_cast<std::size_t>(selected_)];
    std::string data = Bytes(call.out.value("data", Json()));
    int tag = call.in.value("tag", 0);
    if (tag == PINFTAG_ENGID && data.size() == sim::kEngineSize && !seen.engineSeen) {
      std::memcpy(seen.printer.engine.data(), data.data(), sim::kEngineSize);
      seen.engineSeen = true;
    } else if (tag == PINFTAG_DENSITY_LAMI && data.size() == 4 && !seen.densitySeen) {
      std::memcpy(&seen.printer.density, data.data(), 4);
      seen.densitySeen = true;
    }
  }

  void BlockTaken(const RecordedCall& call) {
    std::uint64_t offered = Number(call.in, "count");
    std::uint64_t taken = Number(call.out, "count");
    download_ += " " + std::to_string(taken);
    SeenPrinter& seen = printers_[static_cast<std::size_t>(selected_)];
    if (taken > 0 && taken < offered && (seen.take == sim::kTakeAll || taken > seen.take)) {
      seen.take = static_cast<std::uint32_t>(taken);
    }
  }

  void EndDownload() {
    if (!download_.empty() && selected_ >= 0) {
      printers_[static_cast<std::size_t>(selected_)].downloads.push_back(download_ + "\n");
    }
    download_.clear();
  }

  // A failure of an operation whose outcome the tool looks at, as the fault line that repeats
  // it. Commented out: a new package makes other calls, so the numbers may not fit it.
  void NoteFailure(const RecordedCall& call, std::uint64_t nth, std::size_t runNumber) {
    const Json& out = call.out;
    int result = out["result"].get<int>();
    bool failed = false;
    switch (call.op) {
      case Op::LinkOpen:
      case Op::LinkBeginDownload:
      case Op::LinkSendBlock:
        failed = result == 0;
        break;
      case Op::LinkSelectPrinter:
        failed = Number(out, "err") != 0;
        break;
      case Op::LinkGetInfo:
      case Op::LinkSetInfo:
        failed = result != 1;
        break;
      default:
        break;
    }
    if (!failed) return;
    std::string line = "# fault " + std::string(OpName(call.op)) + " " + std::to_string(nth) +
                       " result=" + std::to_string(result);
    if (out.contains("err")) line += " err=" + std::to_string(Number(out, "err"));
    faults_.push_back(line + "   (run " + std::to_string(runNumber) + ", line " +
                      std::to_string(call.line) + ")\n");
  }

  // The bytes of the program record that bench lines cannot give: the head byte and the two
  // bytes after each entry's version.
  static void Unkept(const SeenPrinter& seen, std::string& text) {
    const auto& engine = seen.printer.engine;
    std::string lost;
    if (engine[0] != 0) lost += " 0=" + std::to_string(engine[0]);
    for (std::size_t entry = 0; entry < static_cast<std::size_t>(sim::kEntryCount); ++entry) {
      for (std::size_t offset : {std::size_t{36}, std::size_t{37}}) {
        std::size_t at = 1 + sim::kEntrySize * entry + offset;
        if (engine[at] != 0) lost += " " + std::to_string(at) + "=" + std::to_string(engine[at]);
      }
    }
    if (!lost.empty()) text += "# record bytes a bench cannot give (offset=value):" + lost + "\n";
  }

  std::vector<SeenPrinter> printers_;
  std::optional<std::int64_t> enumCount_;
  int selected_ = -1;
  std::string download_;
  std::vector<std::string> faults_;
};

}  // namespace

std::string BenchFromCapture(const std::vector<CaptureRun>& runs, std::string_view source) {
  Collector collector;
  for (std::size_t i = 0; i < runs.size(); ++i) collector.Run(runs[i], i + 1);
  return collector.Text(source, runs);
}

}  // namespace vn::capture
