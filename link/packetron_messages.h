#pragma once
// Byte-exact request and reply bodies of Packetron's RPC interface (NDR 2.0, little-endian).
// The tool encodes the procedure bodies itself and hands them to the DCE RPC runtime as
// octet stubs; the simulator decodes them with the same definitions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/packetron_link.h"
#include "scenario/command_line.h"

namespace orc::link {

inline constexpr const char* kPacketronInterfaceUuid = "5e905910-710f-4308-a8f4-79b80774f272";
inline constexpr uint16_t kPacketronInterfaceMajor = 1;
inline constexpr uint16_t kPacketronInterfaceMinor = 0;

enum PacketronOpnum : uint16_t {
  OP_SEND_GENERATOR_COMMAND = 0,
  OP_SEND_ANSWERING_COMMAND = 1,
  OP_GET_SERVER_VERSION = 2,
  OP_GET_SERVER_STATE = 3,
  OP_SET_AUTOMATION_STATE = 4,
  OP_KEEP_ALIVE = 5,
  OP_EXCHANGE_WINDOW_HANDLES = 6,
};
inline constexpr uint16_t kPacketronOpnumCount = 7;

// Statuses the stubs raise themselves.
using platform::kRpcEnumValueOutOfRange;  // a 16-bit enumeration outside 0..32767
using platform::kRpcBadStubData;          // a reply too short for its procedure

// Size of the reply body of opnums 0 and 1: the result record, one alignment byte, the status.
inline constexpr size_t kCommandReplySize = 1032;
inline constexpr size_t kCommandReplyStatusOffset = 1028;

// Bytes of the request for a command code: 4 for the code plus its union arm.
size_t CommandMessageSize(int32_t code);

// Encodes the CommandMessage of a line (its first 776 bytes) arm by arm. Fails, sending
// nothing, with kRpcEnumValueOutOfRange when the time-device type cannot travel as the
// 16-bit enumeration of its arm.
RpcStatus EncodeCommandMessage(const scenario::CommandLine& line, std::vector<uint8_t>& out);

// Reply of opnums 0 and 1. A body shorter than 1032 bytes is kRpcBadStubData. The text of
// the record is forced to end inside its field, so a reply can never make a reader run on.
RpcStatus DecodeCommandReply(const std::vector<uint8_t>& body, CommandResult& result,
                             int32_t& status);

// Reply of opnums 2 to 6: one int32. Shorter: kRpcBadStubData.
RpcStatus DecodeInt32Reply(const std::vector<uint8_t>& body, int32_t& value);

// Request body of opnums 4 and 6: the two int32 arguments in order.
std::vector<uint8_t> EncodeTwoInt32(int32_t first, int32_t second);

// Server side (the simulator, tests): the reply body of opnums 0 and 1.
std::vector<uint8_t> EncodeCommandReply(const CommandResult& result, int32_t status);
std::vector<uint8_t> EncodeInt32(int32_t value);

// Fills a result record the way the tool fills its own working records: zeroed, then both
// texts bounded and terminated.
void FillResult(CommandResult& result, const char* code, const char* text);

}  // namespace orc::link
