// Loading the printer maker's link library and binding its operations into the tool's table.
#pragma once

#include <optional>
#include <string>

#include "link/link_api.h"

namespace vn {

// A loaded library with every operation bound, or the one line that says why there is none.
struct LinkLoad {
  std::optional<LinkApi> link;
  std::string reason;  // set when there is no link
};

// The library by the tool's search: VN818upgrade.dll by the normal DLL search on Windows;
// libVN818upgrade.so from the tool's own folder first, then by the loader's search, elsewhere.
// The reason names the file and, for a missing operation, the operation. A library that loads
// stays loaded until the process ends.
LinkLoad LoadLinkLibrary();

// The same from one given file, without the search; lets tests load a library kept in a folder
// of its own.
LinkLoad LoadLinkLibraryFile(const std::string& file);

}  // namespace vn
