// The simulator as a link library: the ten operations under the maker's names (and, on
// Windows, the maker's export numbers, given by the export file the build makes from the same
// table), answered from the bench or, in replay, from a capture.
#include "replay.h"

#if defined(_WIN32)
#define VN818SIM_EXPORT
#else
#define VN818SIM_EXPORT __attribute__((visibility("default")))
#endif

using vn::LinkError;
using vn::PrinterStatus;

extern "C" {

#define VN_SIM_EXPORT(name, ordinal, params, args) \
  VN818SIM_EXPORT int VN_LINKCALL name params {    \
    return vn::sim::library::name args;            \
  }
VN_LINK_OPERATIONS(VN_SIM_EXPORT)
#undef VN_SIM_EXPORT

}  // extern "C"
