// One call of the link library as a capture holds it: what the caller offered ("in") and what
// the library returned and wrote back ("out"), as JSON. The capture library writes calls in
// this form and the simulator's replay reads them back, so both share this one description.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_api.h"

namespace vn::capture {

using Json = nlohmann::ordered_json;  // keeps the fields in the order written

// The ten operations, in the order of the table.
enum class Op {
#define VN_CAPTURE_OP(name, ...) name,
  VN_LINK_OPERATIONS(VN_CAPTURE_OP)
#undef VN_CAPTURE_OP
};
const char* OpName(Op op);
std::optional<Op> FindOp(std::string_view name);

// The arguments of one call, each in the field named as the parameter is in the table; the
// parameters an operation does not have stay empty.
struct LinkCall {
  Op op = Op::LinkOpen;
  int port = 0;
  LinkError* err = nullptr;
  unsigned char* list = nullptr;
  const unsigned char* serial = nullptr;
  int tag = 0;
  unsigned char* buffer = nullptr;
  std::uint32_t* length = nullptr;
  PrinterStatus* status = nullptr;
  int target = 0;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t* count = nullptr;
};

// Most serials an enumeration list holds: as many as its 16-bit count can name, the room the
// tool gives it. Fewer would cut the list of a large bus, and its replay would then select
// printers the capture never saw. Also the most bytes of an information buffer a capture keeps.
constexpr std::size_t kListEntries = 65535;
constexpr std::size_t kMaxInfoBytes = 4096;

// What the caller offers: the arguments that matter, read before the call.
Json Inputs(const LinkCall& call);
// What the library returned and wrote back, read after the call; `in` is what Inputs said
// before it.
Json Outputs(const LinkCall& call, const Json& in, int result);
// Writes recorded outputs back through the call's pointers and returns the recorded result.
// The outputs must have passed CheckOutputs.
int Answer(const LinkCall& call, const Json& out);
// Whether two "in" objects name the same call, whatever the order of their fields.
bool SameInputs(const Json& a, const Json& b);
// Fails a call the way a failed LinkOpen fails: result 0, the code where there is a LinkError.
int Refuse(const LinkCall& call, LinkError code);

// Empty when a recorded "out" object has every field Answer needs for `op` in a usable form;
// otherwise what is wrong.
std::string CheckOutputs(Op op, const Json& out);

// Bytes as lower-case hexadecimal, and back (false on anything but pairs of hex digits).
std::string Hex(const unsigned char* bytes, std::size_t size);
bool FromHex(std::string_view text, std::string& bytes);

}  // namespace vn::capture

// Fills a LinkCall from the argument list of one row of the operations table:
//   vn::capture::LinkCall call = VN_CAPTURE_CALL(LinkOpen, (port, err));
// sets call.op, call.port and call.err. An operation has at most four parameters.
#define VN_CAPTURE_CALL(name, args)         \
  [&] {                                     \
    ::vn::capture::LinkCall vn_call;        \
    vn_call.op = ::vn::capture::Op::name;   \
    VN_CAPTURE_SET_ALL args return vn_call; \
  }()
#define VN_CAPTURE_SET_ALL(...)                                                                 \
  VN_CAPTURE_PICK(__VA_ARGS__ __VA_OPT__(, ) VN_CAPTURE_SET4, VN_CAPTURE_SET3, VN_CAPTURE_SET2, \
                  VN_CAPTURE_SET1, VN_CAPTURE_SET0)                                             \
  (__VA_ARGS__)
#define VN_CAPTURE_PICK(a, b, c, d, which, ...) which
#define VN_CAPTURE_SET0()
#define VN_CAPTURE_SET1(a) vn_call.a = a;
#define VN_CAPTURE_SET2(a, b) VN_CAPTURE_SET1(a) VN_CAPTURE_SET1(b)
#define VN_CAPTURE_SET3(a, b, c) VN_CAPTURE_SET2(a, b) VN_CAPTURE_SET1(c)
#define VN_CAPTURE_SET4(a, b, c, d) VN_CAPTURE_SET3(a, b, c) VN_CAPTURE_SET1(d)
