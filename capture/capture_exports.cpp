// The capture library's exports: the ten operations under the maker's names (and, on Windows,
// the maker's export numbers, from the export file the build makes from the same table), each
// forwarded to the real library and recorded.
#include "recorder.h"

#if defined(_WIN32)
#define VN818CAP_EXPORT
#else
#define VN818CAP_EXPORT __attribute__((visibility("default")))
#endif

using vn::LinkError;
using vn::PrinterStatus;

extern "C" {

#define VN_CAPTURE_EXPORT(name, ordinal, params, args)                                            \
  VN818CAP_EXPORT int VN_LINKCALL name params {                                                   \
    return vn::capture::Forward(VN_CAPTURE_CALL(name, args),                                      \
                                [&](const vn::LinkEntryPoints& real) { return real.name args; }); \
  }
VN_LINK_OPERATIONS(VN_CAPTURE_EXPORT)
#undef VN_CAPTURE_EXPORT

}  // extern "C"

vn::LinkEntryPoints vn::capture::OwnEntryPoints() {
  LinkEntryPoints entry;
#define VN_CAPTURE_OWN(name, ordinal, params, args) entry.name = &::name;
  VN_LINK_OPERATIONS(VN_CAPTURE_OWN)
#undef VN_CAPTURE_OWN
  return entry;
}
