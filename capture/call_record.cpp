#include "call_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vn::capture {

namespace {

constexpr const char* kOpNames[] = {
#define VN_CAPTURE_OP_NAME(name, ...) #name,
    VN_LINK_OPERATIONS(VN_CAPTURE_OP_NAME)
#undef VN_CAPTURE_OP_NAME
};

// How many serials an enumeration result lists: its low 16 bits, as many as the list holds.
std::size_t ListedCount(int result) {
  return std::min<std::size_t>(static_cast<std::uint16_t>(result), kListEntries);
}

// The information bytes a call shows: as many as the length says, never more than were
// offered nor more than a capture keeps.
std::size_t InfoBytes(std::uint32_t offered, std::uint32_t length) {
  return std::min<std::size_t>({offered, length, kMaxInfoBytes});
}

bool IsUnsigned(const Json& value, std::uint64_t most) {
  return value.is_number_unsigned() && value.get<std::uint64_t>() <= most;
}

bool IsHexOf(const Json& value, std::size_t most) {
  std::string bytes;
  return value.is_string() && FromHex(value.get<std::string>(), bytes) && bytes.size() <= most;
}

}  // namespace

const char* OpName(Op op) {
  return kOpNames[static_cast<int>(op)];
}

std::optional<Op> FindOp(std::string_view name) {
  for (int i = 0; i < kLinkOperationCount; ++i) {
    if (name == kOpNames[i]) return static_cast<Op>(i);
  }
  return std::nullopt;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

bool FromHex(std::string_view text, std::string& bytes) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = digit(text[i]);
    int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

Json Inputs(const LinkCall& call) {
  Json in = Json::object();
  switch (call.op) {
    case Op::LinkOpen:
      in["port"] = call.port;
      break;
    case Op::LinkSelectPrinter:
      if (call.serial != nullptr) in["serial"] = Hex(call.serial, kPrinterSerialSize);
      break;
    case Op::LinkGetInfo:
    case Op::LinkSetInfo:
      in["tag"] = call.tag;
      if (call.length != nullptr) in["length"] = *call.length;
      // What is written is part of the call; what is read is part of the answer.
      if (call.op == Op::LinkSetInfo && call.buffer != nullptr && call.length != nullptr) {
        in["data"] = Hex(call.buffer, InfoBytes(*call.length, *call.length));
      }
      break;
    case Op::LinkBeginDownload:
      in["target"] = call.target;
      in["address"] = call.address;
      in["size"] = call.size;
      break;
    case Op::LinkSendBlock:
      if (call.count != nullptr) in["count"] = *call.count;
      break;
    case Op::LinkClose:
    case Op::LinkEnumPrinters:
    case Op::LinkGetStatus:
    case Op::LinkEndDownload:
      break;
  }
  return in;
}

Json Outputs(const LinkCall& call, const Json& in, int result) {
  Json out = {{"result", result}};
  if (call.err != nullptr) out["err"] = *call.err;
  if (call.length != nullptr) out["length"] = *call.length;
  if (call.count != nullptr) out["count"] = *call.count;
  if (call.status != nullptr) out["status"] = *call.status;
  if (call.list != nullptr) {
    Json serials = Json::array();
    for (std::size_t i = 0; i < ListedCount(result); ++i) {
      serials.push_back(Hex(call.list + kPrinterSerialSize * i, kPrinterSerialSize));
    }
    out["serials"] = serials;
  }
  if (call.op == Op::LinkGetInfo && call.buffer != nullptr && call.length != nullptr) {
    out["data"] = Hex(call.buffer, InfoBytes(in.value("length", 0u), *call.length));
  }
  return out;
}

int Answer(const LinkCall& call, const Json& out) {
  auto put = [&out](const char* key, auto* pointer) {
    using Value = std::remove_pointer_t<decltype(pointer)>;
    if (pointer != nullptr && out.contains(key)) *pointer = out[key].get<Value>();
  };
  std::uint32_t offered = call.length != nullptr ? *call.length : 0;
  put("err", call.err);
  put("length", call.length);
  put("count", call.count);
  put("status", call.status);
  if (call.list != nullptr && out.contains("serials")) {
    std::size_t i = 0;
    for (const Json& serial : out["serials"]) {
      std::string bytes;
      FromHex(serial.get<std::string>(), bytes);
      std::memcpy(call.list + kPrinterSerialSize * i++, bytes.data(), kPrinterSerialSize);
    }
  }
  if (call.op == Op::LinkGetInfo && call.buffer != nullptr && out.contains("data")) {
    std::string bytes;
    FromHex(out["data"].get<std::string>(), bytes);
    std::memcpy(call.buffer, bytes.data(), std::min<std::size_t>(bytes.size(), offered));
  }
  return out["result"].get<int>();
}

bool SameInputs(const Json& a, const Json& b) {
  return nlohmann::json(a) == nlohmann::json(b);
}

int Refuse(const LinkCall& call, LinkError code) {
  if (call.err != nullptr) *call.err = code;
  return 0;
}

std::string CheckOutputs(Op op, const Json& out) {
  if (!out.is_object()) return "\"out\" is not an object";
  const Json& result = out.value("result", Json());
  if (!result.is_number_integer() || result.get<std::int64_t>() < std::numeric_limits<int>::min() ||
      result.get<std::int64_t>() > std::numeric_limits<int>::max()) {
    return "no result that is a number";
  }
  struct Field {
    const char* key;
    std::uint64_t most;
  };
  static constexpr Field kNumbers[] = {
      {"err", 0xFFFF}, {"status", 0xFFFF}, {"length", 0xFFFFFFFF}, {"count", 0xFFFFFFFF}};
  for (const Field& field : kNumbers) {
    if (out.contains(field.key) && !IsUnsigned(out[field.key], field.most)) {
      return std::string("\"") + field.key + "\" is not a number from 0 to " +
             std::to_string(field.most);
    }
  }
  if (out.contains("data") && (op != Op::LinkGetInfo || !IsHexOf(out["data"], kMaxInfoBytes))) {
    return "\"data\" is not hexadecimal bytes of an information read";
  }
  if (out.contains("serials")) {
    const Json& serials = out["serials"];
    if (op != Op::LinkEnumPrinters || !serials.is_array() || serials.size() > kListEntries) {
      return "\"serials\" is not a list of at most 65535 serials";
    }
    for (const Json& serial : serials) {
      std::string bytes;
      if (!serial.is_string() || !FromHex(serial.get<std::string>(), bytes) ||
          bytes.size() != static_cast<std::size_t>(kPrinterSerialSize)) {
        return "a serial is not 8 bytes in hexadecimal";
      }
    }
  }
  return {};
}

}  // namespace vn::capture
