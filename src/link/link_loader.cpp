#include "link/link_loader.h"

#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vn {

namespace {

#if defined(_WIN32)
constexpr const char* kLibraryFile = "VN818upgrade.dll";

// The operations are bound by their export numbers, so a missing one is named with its number.
std::string OperationText(const char* name, int ordinal) {
  return std::string(name) + " (ordinal " + std::to_string(ordinal) + ")";
}
#else
constexpr const char* kLibraryFile = "libVN818upgrade.so";

std::string OperationText(const char* name, int) {
  return name;
}
#endif

// `where` is " from <folder>" when the library was looked for in a folder: that folder is where
// the technician has to put it.
LinkLoad NotLoaded(const std::string& why, const std::string& where = {}) {
  return {std::nullopt,
          std::string("Cannot load the printer link library ") + kLibraryFile + where + ": " + why};
}

LinkLoad Missing(const char* name, int ordinal, const std::string& why) {
  return {std::nullopt, std::string("The printer link library ") + kLibraryFile +
                            " has no operation " + OperationText(name, ordinal) + ": " + why};
}

template <typename Fn>
platform::Status Find(const platform::Library& library, const char* name, int ordinal, Fn& slot) {
  platform::EntryPoint entry = nullptr;
  platform::Status found = platform::FindEntry(library, name, ordinal, entry);
  if (found.ok()) slot = reinterpret_cast<Fn>(entry);
  return found;
}

// Binds every operation of an opened library. When one is missing the library closes again
// with the handle, and no pointer into it is handed out.
LinkLoad Bind(platform::Library library) {
  LinkEntryPoints entry;
  if (std::optional<MissingOperation> missing = FindOperations(library, entry)) {
    return Missing(missing->name, missing->ordinal, missing->why);
  }
  library.release();  // stays loaded until the process ends
  return {BindLinkApi(entry), {}};
}

}  // namespace

std::optional<MissingOperation> FindOperations(const platform::Library& library,
                                               LinkEntryPoints& entry) {
#define VN_LINK_FIND(name, ordinal, params, args)                                        \
  if (platform::Status found = Find(library, #name, ordinal, entry.name); !found.ok()) { \
    return MissingOperation{#name, ordinal, found.reason()};                             \
  }
  VN_LINK_OPERATIONS(VN_LINK_FIND)
#undef VN_LINK_FIND
  return std::nullopt;
}

std::vector<std::string> SearchOrder(const std::string& programFolder) {
  // A library of this name elsewhere, in the current directory of a command prompt opened on
  // someone's USB stick or in a rehearsal folder beside the simulator, is never picked up. The
  // library's own imports, and the DLLs it loads later, are still found by the system's search.
  if (programFolder.empty()) return {};
  return {programFolder + platform::kPathSeparator + kLibraryFile};
}

LinkLoad LoadLinkLibrary() {
  return LoadLinkLibraryFrom(platform::ProgramFolder());
}

LinkLoad LoadLinkLibraryFrom(const std::string& programFolder) {
  const std::vector<std::string> files = SearchOrder(programFolder);
  if (files.empty()) return NotLoaded("the program's own folder is not known");
  std::string why;
  for (const std::string& file : files) {
    platform::Library library;
    const platform::Status opened = platform::OpenLibrary(file, library);
    if (opened.ok()) return Bind(std::move(library));
    why = opened.reason();
  }
  return NotLoaded(why, " from " + programFolder);
}

LinkLoad LoadLinkLibraryFile(const std::string& file) {
  platform::Library library;
  const platform::Status opened = platform::OpenLibrary(file, library);
  if (!opened.ok()) return NotLoaded(opened.reason());
  return Bind(std::move(library));
}

}  // namespace vn
