// Loading the printer maker's link library and binding its operations into the tool's table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/link_api.h"
#include "platform/platform.h"

namespace vn {

// A loaded library with every operation bound, or the one line that says why there is none.
struct LinkLoad {
  std::optional<LinkApi> link;
  std::string reason;  // set when there is no link
};

// An operation that an opened library lacks: its name, its export number, the system's reason.
struct MissingOperation {
  const char* name;
  int ordinal;
  std::string why;
};

// Finds every operation of the opened `library` into `entry` (by export number on Windows, by
// name elsewhere). The first one missing, when one is.
std::optional<MissingOperation> FindOperations(const platform::Library& library,
                                               LinkEntryPoints& entry);

// Where the library of a program in `programFolder` is looked for, in order: the one file of
// the library's name in that folder (VN818upgrade.dll on Windows, libVN818upgrade.so
// elsewhere). Nothing else: not the current directory, not PATH, not the system's folders.
// Empty when the folder is not known.
std::vector<std::string> SearchOrder(const std::string& programFolder);

// The library from the tool's own folder, by the search above. The reason names the file and
// the folder it was looked for in, or, for a missing operation, the operation. A library that
// loads stays loaded until the process ends.
LinkLoad LoadLinkLibrary();

// The same for a program in `programFolder`; lets tests search a folder of their choosing.
LinkLoad LoadLinkLibraryFrom(const std::string& programFolder);

// The same from one given file, without the search; lets tests load a library kept in a folder
// of its own.
LinkLoad LoadLinkLibraryFile(const std::string& file);

}  // namespace vn
