#include "link/link_loader.h"

#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vn {

namespace {

#if defined(_WIN32)
constexpr const char* kLibraryFile = "VN818upgrade.dll";

// Where the library is looked for, in order: the normal DLL search, which looks in the tool's
// own folder first.
std::vector<std::string> SearchOrder() {
  return {kLibraryFile};
}

// The operations are bound by their export numbers, so a missing one is named with its number.
std::string OperationText(const char* name, int ordinal) {
  return std::string(name) + " (ordinal " + std::to_string(ordinal) + ")";
}
#else
constexpr const char* kLibraryFile = "libVN818upgrade.so";

// The library next to the tool comes first, as the Windows DLL search would have it.
std::vector<std::string> SearchOrder() {
  return {platform::ProgramFolder() + "/" + kLibraryFile, kLibraryFile};
}

std::string OperationText(const char* name, int) {
  return name;
}
#endif

LinkLoad NotLoaded(const std::string& why) {
  return {std::nullopt,
          std::string("Cannot load the printer link library ") + kLibraryFile + ": " + why};
}

LinkLoad Missing(const char* name, int ordinal, const std::string& why) {
  return {std::nullopt, std::string("The printer link library ") + kLibraryFile +
                            " has no operation " + OperationText(name, ordinal) + ": " + why};
}

template <typename Fn>
bool Find(const platform::Library& library, const char* name, int ordinal, Fn& slot,
          std::string& why) {
  platform::EntryPoint entry = platform::FindEntry(library, name, ordinal, why);
  if (entry == nullptr) return false;
  slot = reinterpret_cast<Fn>(entry);
  return true;
}

// Binds every operation of an opened library. When one is missing the library closes again
// with the handle, and no pointer into it is handed out.
LinkLoad Bind(platform::Library library) {
  LinkEntryPoints entry;
  std::string why;
#define VN_LINK_FIND(name, ordinal, params, args) \
  if (!Find(library, #name, ordinal, entry.name, why)) return Missing(#name, ordinal, why);
  VN_LINK_OPERATIONS(VN_LINK_FIND)
#undef VN_LINK_FIND
  library.release();  // stays loaded until the process ends
  return {BindLinkApi(entry), {}};
}

}  // namespace

LinkLoad LoadLinkLibrary() {
  std::string why;
  for (const std::string& file : SearchOrder()) {
    platform::Library library = platform::OpenLibrary(file, why);
    if (library) return Bind(std::move(library));
  }
  return NotLoaded(why);
}

LinkLoad LoadLinkLibraryFile(const std::string& file) {
  std::string why;
  platform::Library library = platform::OpenLibrary(file, why);
  if (!library) return NotLoaded(why);
  return Bind(std::move(library));
}

}  // namespace vn
