// The printer maker's link library as the tool calls it, made from the table of its operations
// (link_operations.h). The raw function types are the library's binary interface; LinkApi is
// the table the tool's logic calls through, bound once to the loaded library or, in tests, to a
// fake printer.
#pragma once

#include <cstdint>
#include <functional>

#include "link/link_operations.h"

// Calling convention of the maker's library: __stdcall on 32-bit Windows, the platform's
// default everywhere else. Change it here and nowhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define VN_LINKCALL __stdcall
#else
#define VN_LINKCALL
#endif

namespace vn {

using LinkError = std::uint16_t;      // written through a pointer; 0 is success
using PrinterStatus = std::uint16_t;  // written by LinkGetStatus

constexpr int kPrinterSerialSize = 8;  // a printer's serial: 8 bytes, no terminator
constexpr int kLinkPort = -1;          // what every LinkOpen is given

// Information tags.
constexpr int PINFTAG_ENGID = 3;
constexpr int PINFTAG_DENSITY_LAMI = 74;

// Download targets.
constexpr int kTargetDsp = 0;
constexpr int kTargetMain = 1;
constexpr int kTargetTable = 2;
constexpr int kTargetUsb = 6;

// The raw function types: LinkOpenFn and so on.
extern "C" {
#define VN_LINK_FN_TYPE(name, number, params, args) using name##Fn = int(VN_LINKCALL*) params;
VN_LINK_OPERATIONS(VN_LINK_FN_TYPE)
#undef VN_LINK_FN_TYPE
}

#define VN_LINK_COUNT(...) +1
constexpr int kLinkOperationCount = 0 VN_LINK_OPERATIONS(VN_LINK_COUNT);
#undef VN_LINK_COUNT

// The table of operations the tool's logic calls. Field names are the operations' own names.
struct LinkApi {
#define VN_LINK_FIELD(name, number, params, args) std::function<int params> name;
  VN_LINK_OPERATIONS(VN_LINK_FIELD)
#undef VN_LINK_FIELD
};

// The raw entry points of one loaded library (or of the simulator linked in-process).
struct LinkEntryPoints {
#define VN_LINK_ENTRY(name, number, params, args) name##Fn name = nullptr;
  VN_LINK_OPERATIONS(VN_LINK_ENTRY)
#undef VN_LINK_ENTRY
};

// The table the logic calls, bound to raw entry points (all of them set).
LinkApi BindLinkApi(const LinkEntryPoints& entry);

// `link` with the operations that write to a printer (LinkBeginDownload, LinkSendBlock,
// LinkEndDownload, LinkSetInfo) replaced: each calls `refuse` with its name instead, which must
// not return (a call is a programming error); should it return, the call fails with result 0.
// A plan is handed such a table, so that no fault of its logic can write.
LinkApi WithoutWriteOperations(LinkApi link, const std::function<void(const char*)>& refuse);

}  // namespace vn
