#include "link/packetron_messages.h"

#include <cstring>

#include "scenario/commands.h"
#include "scenario/param_fields.h"  // checks the table's wire sizes against the blocks

namespace orc::link {

using namespace orc::scenario;

namespace {

// The time-device arm is the one whose wire layout differs from the record: the device
// type is an int32 in the record and a 16-bit enumeration on the wire, so the address
// moves up by two bytes.
constexpr size_t kTimeDeviceTypeWire = offsetof(TimeDeviceParams, nDeviceType);
constexpr size_t kTimeDeviceAddressWire = kTimeDeviceTypeWire + sizeof(int16_t);
static_assert(kTimeDeviceAddressWire + sizeof(TimeDeviceParams::szNtpAddress) ==
              kCommands[G_SET_TIME_DEVICE].wireSize);

}  // namespace

size_t CommandMessageSize(int32_t code) {
  const CommandInfo* info = FindCommand(code);
  return info != nullptr ? info->wireSize : kDefaultArmWireSize;
}

RpcStatus EncodeCommandMessage(const CommandLine& line, std::vector<uint8_t>& out) {
  const auto* record = reinterpret_cast<const uint8_t*>(&line);
  const CommandInfo* info = FindCommand(line.nCommand);
  if (info == nullptr || info->arm != WireArm::TimeDevice) {
    // Every other arm travels as the record's own bytes up to its size: the image arms as
    // stored, the member arms because their members sit at their natural alignment there.
    const size_t size = CommandMessageSize(line.nCommand);
    out.assign(record, record + size);
    return kRpcOk;
  }
  const TimeDeviceParams p = line.Get<TimeDeviceParams>();
  // An NDR 16-bit enumeration carries 0..32767 only; the Windows stubs raise this status.
  if (p.nDeviceType < 0 || p.nDeviceType > 0x7FFF) return kRpcEnumValueOutOfRange;
  out.assign(record, record + kTimeDeviceTypeWire);
  const int16_t type = static_cast<int16_t>(p.nDeviceType);
  out.resize(info->wireSize);
  std::memcpy(out.data() + kTimeDeviceTypeWire, &type, sizeof type);
  std::memcpy(out.data() + kTimeDeviceAddressWire, p.szNtpAddress, sizeof p.szNtpAddress);
  return kRpcOk;
}

RpcStatus DecodeCommandReply(const std::vector<uint8_t>& body, CommandResult& result,
                             int32_t& status) {
  if (body.size() < kCommandReplySize) return kRpcBadStubData;
  std::memcpy(&result, body.data(), sizeof result);
  result.szText[sizeof result.szText - 1] = '\0';
  std::memcpy(&status, body.data() + kCommandReplyStatusOffset, sizeof status);
  return kRpcOk;
}

RpcStatus DecodeInt32Reply(const std::vector<uint8_t>& body, int32_t& value) {
  if (body.size() < sizeof value) return kRpcBadStubData;
  std::memcpy(&value, body.data(), sizeof value);
  return kRpcOk;
}

std::vector<uint8_t> EncodeInt32(int32_t value) {
  std::vector<uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

std::vector<uint8_t> EncodeTwoInt32(int32_t first, int32_t second) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &first, 4);
  std::memcpy(out.data() + 4, &second, 4);
  return out;
}

std::vector<uint8_t> EncodeCommandReply(const CommandResult& result, int32_t status) {
  std::vector<uint8_t> out(kCommandReplySize, 0);
  std::memcpy(out.data(), &result, sizeof result);
  std::memcpy(out.data() + kCommandReplyStatusOffset, &status, sizeof status);
  return out;
}

int32_t ResultCode(const CommandResult& result) {
  int32_t value = 0;
  for (char c : result.szCode) {  // bounded: the field need not be terminated on the wire
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

void FillResult(CommandResult& result, const char* code, const char* text) {
  std::memset(&result, 0, sizeof result);
  std::memcpy(result.szCode, code, strnlen(code, sizeof result.szCode - 1));
  std::memcpy(result.szText, text, strnlen(text, sizeof result.szText - 1));
}

}  // namespace orc::link
