// What the capture library adds to each call: the same calls to the simulator loaded directly
// and through the capture library (which loads it as the real library beside itself and
// writes a capture file). Not a test: it reports numbers.
//   vn818_capture_overhead [Google Benchmark options]
// run from the build's bin/ folder's parent or anywhere: it finds the libraries beside itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/link_loader.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

struct Libraries {
  fs::path folder;  // the capture library with the simulator beside it
  fs::path capture;
  vn::LinkApi direct;
  vn::LinkApi captured;
  bool ok = false;
};

Libraries& Loaded() {
  static Libraries libraries = [] {
    Libraries l;
    fs::path bin = vn::platform::ProgramFolder();
    l.folder = fs::temp_directory_path() / ("vn818-capture-overhead-" + std::to_string(getpid()));
    fs::create_directories(l.folder);
    fs::copy_file(bin / "capture" / "libVN818upgrade.so", l.folder / "libVN818upgrade.so",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(bin / "libVN818upgrade.so", l.folder / "libVN818upgrade.orig.so",
                  fs::copy_options::overwrite_existing);
    l.capture = l.folder / "capture.jsonl";
    setenv("VN818CAP_FILE", l.capture.c_str(), 1);
    vn::LinkLoad direct = vn::LoadLinkLibraryFile((bin / "libVN818upgrade.so").string());
    vn::LinkLoad captured = vn::LoadLinkLibraryFile((l.folder / "libVN818upgrade.so").string());
    if (!direct.link || !captured.link) {
      std::fprintf(stderr, "%s%s\n", direct.reason.c_str(), captured.reason.c_str());
      return l;
    }
    l.direct = *direct.link;
    l.captured = *captured.link;
    l.ok = true;
    return l;
  }();
  return libraries;
}

const vn::LinkApi* Pick(benchmark::State& state) {
  Libraries& l = Loaded();
  if (!l.ok) {
    state.SkipWithError("the libraries cannot be loaded");
    return nullptr;
  }
  state.SetLabel(state.range(0) == 0 ? "simulator" : "capture library + simulator");
  return state.range(0) == 0 ? &l.direct : &l.captured;
}

// Keeps the capture file small however long the benchmark runs; the library appends, so it
// goes on writing at the new end.
void Trim(std::uint64_t iteration) {
  if (iteration % 20000 == 0) {
    std::error_code ignored;
    fs::resize_file(Loaded().capture, 0, ignored);
  }
}

const unsigned char kSerial[] = "SN000001";

// One printer operation as the tool makes it: open, select, read the program record, close.
void BM_RecordRead(benchmark::State& state) {
  const vn::LinkApi* link = Pick(state);
  if (link == nullptr) return;
  std::vector<unsigned char> engine(267);
  std::uint64_t n = 0;
  for (auto _ : state) {
    vn::LinkError err = 0;
    std::uint32_t length = 267;
    link->LinkOpen(-1, &err);
    link->LinkSelectPrinter(kSerial, &err);
    link->LinkGetInfo(vn::PINFTAG_ENGID, engine.data(), &length);
    link->LinkClose();
    benchmark::DoNotOptimize(engine.data());
    Trim(++n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 4);
}
BENCHMARK(BM_RecordRead)->Arg(0)->Arg(1);

// A download of a 1 MiB image in one block: the capture library hashes every byte.
void BM_Download(benchmark::State& state) {
  const vn::LinkApi* link = Pick(state);
  if (link == nullptr) return;
  std::vector<unsigned char> image(1 << 20, 0x5A);
  auto size = static_cast<std::uint32_t>(image.size());
  std::uint64_t n = 0;
  for (auto _ : state) {
    vn::LinkError err = 0;
    std::uint32_t count = size;
    link->LinkOpen(-1, &err);
    link->LinkSelectPrinter(kSerial, &err);
    link->LinkBeginDownload(vn::kTargetDsp, 0, size, &err);
    link->LinkSendBlock(image.data(), &count, &err);
    link->LinkEndDownload(&err);
    link->LinkClose();
    Trim(++n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 6);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_Download)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Loaded().folder, ignored);
  return 0;
}
