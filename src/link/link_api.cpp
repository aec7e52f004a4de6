#include "link/link_api.h"

namespace vn {

LinkApi BindLinkApi(const LinkEntryPoints& entry) {
  LinkApi api;
#define VN_LINK_BIND(name, number, params, args) api.name = entry.name;
  VN_LINK_OPERATIONS(VN_LINK_BIND)
#undef VN_LINK_BIND
  return api;
}

}  // namespace vn
