/*
 * Fills the callable operation table from a library's raw entry points, one field per listed
 * operation, and can make a copy whose four writing operations report their name and fail.
 */
#include "link/link_api.h"

namespace vn {

LinkApi BindLinkApi(const LinkEntryPoints& entry) {
  LinkApi api;
#define VN_LINK_BIND(name, number, params, args) api.name = entry.name;
  VN_LINK_OPERATIONS(VN_LINK_BIND)
#undef VN_LINK_BIND
  return api;
}

LinkApi WithoutWriteOperations(LinkApi link, const std::function<void(const char*)>& refuse) {
  auto refused = [refuse](const char* name) {
    // Taking any arguments lets one lambda fit each operation's signature.
    return [refuse, name](auto...) {
      refuse(name);
      return 0;
    };
  };
  link.LinkBeginDownload = refused("LinkBeginDownload");
  link.LinkSendBlock = refused("LinkSendBlock");
  link.LinkEndDownload = refused("LinkEndDownload");
  link.LinkSetInfo = refused("LinkSetInfo");
  return link;
}

}  // namespace vn
