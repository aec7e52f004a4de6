#include "recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "capture_file.h"
#include "link/link_loader.h"
#include "platform/platform.h"

namespace vn::capture {

namespace {

using Clock = std::chrono::steady_clock;

// The real library, looked for beside the capture library.
#if defined(_WIN32)
constexpr const char* kRealLibraryName = "VN818upgrade.orig.dll";
#else
constexpr const char* kRealLibraryName = "libVN818upgrade.orig.so";
#endif

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A download between its begin and its end: the bytes the library took, hashed and, when asked
// for, kept in a file.
struct Download {
  std::uint32_t size = 0;
  std::uint32_t place = 0;  // bytes taken so far; the next block starts here in the buffer
  std::unique_ptr<platform::Sha256> hash = std::make_unique<platform::Sha256>();
  std::string fileName;
  File file;
};

struct Recorder {
  bool started = false;
  Clock::time_point start;
  std::string stamp;  // the start in UTC, for the header and the names of kept images
  File capture;
  std::string captureName;
  std::optional<LinkEntryPoints> real;
  std::string imageFolder;
  std::uint64_t calls = 0;
  std::optional<Download> download;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

void Warn(const std::string& text) {
  std::fprintf(stderr, "vn818capture: %s\n", text.c_str());
  std::fflush(stderr);
}

void WriteLine(Recorder& r, const Json& line) {
  if (!r.capture) return;
  std::string text = LineText(line);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), r.capture.get()) != text.size() ||
      std::fflush(r.capture.get()) != 0) {
    Warn("cannot write to the capture file " + r.captureName + "; capturing stops here");
    r.capture.reset();
  }
}

std::string UtcStamp(const char* format) {
  std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, format, utc);
  return text;
}

// Binds every operation of the real library, or says why it cannot be used.
std::optional<LinkEntryPoints> Load(const std::string& path, std::string& reason) {
  platform::Library library;
  const platform::Status opened = platform::OpenLibrary(path, library);
  if (!opened.ok()) {
    reason = "cannot load the real link library " + path + ": " + opened.reason();
    return std::nullopt;
  }
  LinkEntryPoints entry;
  if (std::optional<MissingOperation> missing = FindOperations(library, entry)) {
    reason = "the real link library " + path + " has no operation " + missing->name + " (number " +
             std::to_string(missing->ordinal) + "): " + missing->why;
    return std::nullopt;
  }
  library.release();  // stays loaded until the process ends
  // Forwarding to itself would call itself without end.
  if (entry.LinkOpen == OwnEntryPoints().LinkOpen) {
    reason = path + " is the capture library itself, not the real link library";
    return std::nullopt;
  }
  return entry;
}

void Start(Recorder& r) {
  r.started = true;
  r.start = Clock::now();
  r.stamp = UtcStamp("%Y-%m-%dT%H:%M:%SZ");
  r.imageFolder = Env("VN818CAP_IMAGES");
  r.captureName = Env("VN818CAP_FILE");
  if (r.captureName.empty()) r.captureName = "vn818-capture.jsonl";
  r.capture.reset(std::fopen(r.captureName.c_str(), "ab"));
  if (!r.capture) {
    Warn("cannot open the capture file " + r.captureName + ": " + std::strerror(errno) +
         "; the calls are forwarded but not captured");
  }

  std::string path = Env("VN818CAP_LIBRARY");
  if (path.empty()) path = platform::OwnFolder() + platform::kPathSeparator + kRealLibraryName;
  Json header = {{"format", kFormatName},
                 {"version", kFormatVersion},
                 {"date", r.stamp},
                 {"program", platform::ProgramPath()},
                 {"library", path}};
  std::string reason;
  r.real = Load(path, reason);
  if (r.real) {
    std::string version = platform::FileVersion(path);
    if (!version.empty()) header["fileVersion"] = version;
  } else {
    header["error"] = reason;
    Warn(reason + "; every call fails with LinkError " + std::to_string(kErrNoLibrary));
  }
  WriteLine(r, header);
}

Recorder& Started() {
  Recorder& r = TheRecorder();
  if (!r.started) Start(r);
  return r;
}

// ---- Downloads --------------------------------------------------------------------------------

void BeginDownload(Recorder& r, const LinkCall& call) {
  Download d;
  d.size = call.size;
  if (!r.imageFolder.empty()) {
    std::string stamp = r.stamp;
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    d.fileName = stamp + "-" + std::to_string(r.calls) + "-" + std::to_string(call.target) + ".bin";
    std::string path = r.imageFolder + platform::kPathSeparator + d.fileName;
    d.file.reset(std::fopen(path.c_str(), "wb"));
    if (!d.file) Warn("cannot keep the image in " + path + ": " + std::strerror(errno));
  }
  r.download = std::move(d);
}

// The bytes the library took in this block: it keeps its place in the image, and every block
// is offered from the image's start.
void TakeBlock(Recorder& r, const LinkCall& call) {
  Download& d = *r.download;
  if (call.buffer == nullptr || call.count == nullptr) return;
  std::uint32_t taken = std::min(*call.count, d.size - d.place);
  const unsigned char* bytes = call.buffer + d.place;
  // A hash that fails gives no digest at the end: Finish says so again.
  (void)d.hash->Update(bytes, taken);
  if (d.file && std::fwrite(bytes, 1, taken, d.file.get()) != taken) {
    Warn("cannot write the kept image " + d.fileName);
    d.file.reset();
  }
  d.place += taken;
}

// The digest in lower-case hexadecimal; empty when the system could not compute it.
std::string Digest(platform::Sha256& hash) {
  platform::Sha256Digest digest{};
  return hash.Finish(digest).ok() ? Hex(digest.data(), digest.size()) : std::string();
}

Json EndDownload(Recorder& r) {
  Download& d = *r.download;
  Json image = {{"bytes", d.place}, {"size", d.size}, {"sha256", Digest(*d.hash)}};
  if (d.file) {
    bool ok = std::fclose(d.file.release()) == 0;
    if (ok) image["file"] = d.fileName;
  }
  r.download.reset();
  return image;
}

}  // namespace

const LinkEntryPoints* RealLibrary() {
  Recorder& r = Started();
  return r.real ? &*r.real : nullptr;
}

std::int64_t Elapsed() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Started().start)
      .count();
}

void RecordCall(const LinkCall& call, const Json& in, int result, std::int64_t start) {
  Recorder& r = Started();
  std::int64_t took = Elapsed() - start;
  Json line = {
      {"n", ++r.calls}, {"op", OpName(call.op)}, {"in", in}, {"out", Outputs(call, in, result)}};
  bool ends = call.op == Op::LinkEndDownload || call.op == Op::LinkClose ||
              call.op == Op::LinkBeginDownload;
  if (r.download && ends) line["image"] = EndDownload(r);
  if (call.op == Op::LinkBeginDownload && result != 0) BeginDownload(r, call);
  if (call.op == Op::LinkSendBlock && result != 0 && r.download) TakeBlock(r, call);
  line["t"] = start;
  line["us"] = took;
  WriteLine(r, line);
}

}  // namespace vn::capture
