// The platform files' own helper for the machine lock: a lock name made safe to be a file name
// here and a mutex name on Windows.
#pragma once

#include <string>

namespace vn::platform {

// `name` with every character other than letters, digits, '.', '-' and '_' made '_'; an empty
// name, ".", and ".." get a '_' in front, so that the result never names a folder.
inline std::string PlainName(const std::string& name) {
  std::string plain = name;
  for (char& c : plain) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) c = '_';
  }
  if (plain.empty() || plain == "." || plain == "..") plain = "_" + plain;
  return plain;
}

}  // namespace vn::platform
