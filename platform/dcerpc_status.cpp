#include "platform/dcerpc_status.h"

namespace orc::platform {
namespace {

struct StatusEntry {
  RpcStatus status;
  const char* name;
  const char* text;
};

// Which failure gets which number:
//   nothing listens / connect refused or timed out ............ RPC_S_SERVER_UNAVAILABLE
//   connection lost or silent before the request was sent ..... RPC_S_CALL_FAILED_DNE
//     (during the bind, or a failed send of the request)
//   connection lost or silent after the request was sent ...... RPC_S_CALL_FAILED
//     (truncated PDU included)
//   malformed / oversized PDU, wrong call id or type .......... RPC_S_PROTOCOL_ERROR
//   bind_nak, or the interface rejected in the bind_ack ....... RPC_S_UNKNOWN_IF
//   transfer syntax rejected in the bind_ack .................. RPC_S_UNSUPPORTED_TRANS_SYN
//   fault PDU .................................................. its status, as sent
//   reply stub not matching its procedure (callers' check) ..... RPC_X_BAD_STUB_DATA
constexpr StatusEntry kStatusTable[] = {
    {kRpcOk, "RPC_S_OK", "The operation completed successfully."},
    {kRpcInvalidStringBinding, "RPC_S_INVALID_STRING_BINDING", "The string binding is invalid."},
    {kRpcInvalidBinding, "RPC_S_INVALID_BINDING", "The binding handle is invalid."},
    {kRpcProtseqNotSupported, "RPC_S_PROTSEQ_NOT_SUPPORTED",
     "The RPC protocol sequence is not supported."},
    {kRpcInvalidEndpointFormat, "RPC_S_INVALID_ENDPOINT_FORMAT", "The endpoint format is invalid."},
    {kRpcInvalidNetAddr, "RPC_S_INVALID_NET_ADDR", "The network address is invalid."},
    {kRpcDuplicateEndpoint, "RPC_S_DUPLICATE_ENDPOINT", "The endpoint is a duplicate."},
    {kRpcUnknownIf, "RPC_S_UNKNOWN_IF", "The interface is unknown."},
    {kRpcCantCreateEndpoint, "RPC_S_CANT_CREATE_ENDPOINT", "The endpoint cannot be created."},
    {kRpcServerUnavailable, "RPC_S_SERVER_UNAVAILABLE", "The RPC server is unavailable."},
    {kRpcCallFailed, "RPC_S_CALL_FAILED", "The remote procedure call failed."},
    {kRpcCallFailedDne, "RPC_S_CALL_FAILED_DNE", "The remote procedure call failed and did not execute."},
    {kRpcProtocolError, "RPC_S_PROTOCOL_ERROR", "A remote procedure call (RPC) protocol error occurred."},
    {kRpcUnsupportedTransSyn, "RPC_S_UNSUPPORTED_TRANS_SYN",
     "The transfer syntax is not supported by the RPC server."},
    {kRpcProcnumOutOfRange, "RPC_S_PROCNUM_OUT_OF_RANGE", "The procedure number is out of range."},
    {kRpcEnumValueOutOfRange, "RPC_X_ENUM_VALUE_OUT_OF_RANGE", "The enumeration value is out of range."},
    {kRpcBadStubData, "RPC_X_BAD_STUB_DATA", "The stub received bad data."},
    {kNcaOpRangeError, "nca_s_op_rng_error", "The procedure number is out of range."},
    {kNcaUnknownIf, "nca_s_unk_if", "The interface is unknown."},
    {kNcaProtoError, "nca_s_proto_error", "A remote procedure call (RPC) protocol error occurred."},
};

const StatusEntry* Find(RpcStatus status) {
  for (const auto& e : kStatusTable) {
    if (e.status == status) return &e;
  }
  return nullptr;
}

}  // namespace

const char* RpcStatusName(RpcStatus status) {
  const StatusEntry* e = Find(status);
  return e ? e->name : "";
}

const char* RpcStatusText(RpcStatus status) {
  const StatusEntry* e = Find(status);
  return e ? e->text : "Unknown RPC status.";
}

}  // namespace orc::platform
