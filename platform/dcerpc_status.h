#pragma once
#include <cstdint>

namespace orc::platform {

// Status of an RPC call or binding operation, the one status type of the runtime and of the
// tool's link with Packetron. The numbers are the Windows RPC runtime's (a signed 32-bit
// value there too), so callers and traces can show them unchanged; a fault PDU's status is
// passed on as sent, its 32 bits read as this type.
using RpcStatus = int32_t;

inline constexpr RpcStatus kRpcOk = 0;
inline constexpr RpcStatus kRpcInvalidStringBinding = 1700;  // RPC_S_INVALID_STRING_BINDING
inline constexpr RpcStatus kRpcInvalidBinding = 1702;        // RPC_S_INVALID_BINDING
inline constexpr RpcStatus kRpcProtseqNotSupported = 1703;   // RPC_S_PROTSEQ_NOT_SUPPORTED
inline constexpr RpcStatus kRpcInvalidEndpointFormat = 1706; // RPC_S_INVALID_ENDPOINT_FORMAT
inline constexpr RpcStatus kRpcInvalidNetAddr = 1707;        // RPC_S_INVALID_NET_ADDR
inline constexpr RpcStatus kRpcUnknownIf = 1717;             // RPC_S_UNKNOWN_IF
inline constexpr RpcStatus kRpcServerUnavailable = 1722;     // RPC_S_SERVER_UNAVAILABLE
inline constexpr RpcStatus kRpcCallFailed = 1726;            // RPC_S_CALL_FAILED
inline constexpr RpcStatus kRpcCallFailedDne = 1727;         // RPC_S_CALL_FAILED_DNE
inline constexpr RpcStatus kRpcProtocolError = 1728;         // RPC_S_PROTOCOL_ERROR
inline constexpr RpcStatus kRpcUnsupportedTransSyn = 1730;   // RPC_S_UNSUPPORTED_TRANS_SYN
inline constexpr RpcStatus kRpcProcnumOutOfRange = 1745;     // RPC_S_PROCNUM_OUT_OF_RANGE
inline constexpr RpcStatus kRpcEnumValueOutOfRange = 1781;   // RPC_X_ENUM_VALUE_OUT_OF_RANGE
inline constexpr RpcStatus kRpcBadStubData = 1783;           // RPC_X_BAD_STUB_DATA
inline constexpr RpcStatus kRpcDuplicateEndpoint = 1740;     // RPC_S_DUPLICATE_ENDPOINT
inline constexpr RpcStatus kRpcCantCreateEndpoint = 1720;    // RPC_S_CANT_CREATE_ENDPOINT

// Fault statuses of the connection-oriented protocol (nca_s_*), sent by the server side.
inline constexpr RpcStatus kNcaOpRangeError = 0x1c010002;    // nca_s_op_rng_error
inline constexpr RpcStatus kNcaUnknownIf = 0x1c010003;       // nca_s_unk_if
inline constexpr RpcStatus kNcaProtoError = 0x1c01000b;      // nca_s_proto_error

// Symbolic name and text of a status ("RPC_S_CALL_FAILED", "The remote procedure call
// failed."); unknown numbers give "" and "Unknown RPC status.".
const char* RpcStatusName(RpcStatus status);
const char* RpcStatusText(RpcStatus status);

}  // namespace orc::platform
