#pragma once
// Connection-oriented DCE RPC 5.0 PDUs: wire layouts and one two-way coder per PDU type.
// Only the NDR 2.0 little-endian / ASCII / IEEE data representation is spoken, and no
// authentication: a PDU announcing another representation or an auth trailer is malformed.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orc::platform {

static_assert(std::endian::native == std::endian::little,
              "the PDU structs are laid over little-endian wire bytes");

#pragma pack(push, 1)
struct RpcUuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
struct RpcSyntaxId {
  RpcUuid uuid;
  uint16_t major;
  uint16_t minor;
};
struct RpcCommonHeader {
  uint8_t rpc_vers;
  uint8_t rpc_vers_minor;
  uint8_t ptype;
  uint8_t pfc_flags;
  uint8_t drep[4];
  uint16_t frag_length;
  uint16_t auth_length;
  uint32_t call_id;
};
struct RpcBindHead {  // followed by n_context_elem context elements
  RpcCommonHeader hdr;
  uint16_t max_xmit_frag;
  uint16_t max_recv_frag;
  uint32_t assoc_group_id;
  uint8_t n_context_elem;
  uint8_t reserved;
  uint16_t reserved2;
};
struct RpcContextElemHead {  // followed by n_transfer_syn syntax ids
  uint16_t p_cont_id;
  uint8_t n_transfer_syn;
  uint8_t reserved;
  RpcSyntaxId abstract_syntax;
};
struct RpcBindAckHead {  // followed by the secondary address, padding to 4, the result list
  RpcCommonHeader hdr;
  uint16_t max_xmit_frag;
  uint16_t max_recv_frag;
  uint32_t assoc_group_id;
  uint16_t sec_addr_length;
};
struct RpcResultListHead {
  uint8_t n_results;
  uint8_t reserved;
  uint16_t reserved2;
};
struct RpcContextResult {
  uint16_t result;
  uint16_t reason;
  RpcSyntaxId transfer_syntax;
};
struct RpcBindNakHead {  // followed by n_protocols (major, minor) byte pairs
  RpcCommonHeader hdr;
  uint16_t provider_reject_reason;
  uint8_t n_protocols;
};
struct RpcRequestHead {  // followed by the object uuid when PFC_OBJECT_UUID, then the stub
  RpcCommonHeader hdr;
  uint32_t alloc_hint;
  uint16_t p_cont_id;
  uint16_t opnum;
};
struct RpcResponseHead {  // followed by the stub
  RpcCommonHeader hdr;
  uint32_t alloc_hint;
  uint16_t p_cont_id;
  uint8_t cancel_count;
  uint8_t reserved;
};
struct RpcFaultBody {
  RpcCommonHeader hdr;
  uint32_t alloc_hint;
  uint16_t p_cont_id;
  uint8_t cancel_count;
  uint8_t reserved;
  uint32_t status;
  uint32_t reserved2;
};
#pragma pack(pop)

static_assert(sizeof(RpcUuid) == 16 && sizeof(RpcSyntaxId) == 20);
static_assert(sizeof(RpcCommonHeader) == 16);
static_assert(offsetof(RpcCommonHeader, drep) == 4 && offsetof(RpcCommonHeader, frag_length) == 8 &&
              offsetof(RpcCommonHeader, call_id) == 12);
static_assert(sizeof(RpcBindHead) == 28 && offsetof(RpcBindHead, n_context_elem) == 24);
static_assert(sizeof(RpcContextElemHead) == 24 && offsetof(RpcContextElemHead, abstract_syntax) == 4);
static_assert(sizeof(RpcBindAckHead) == 26 && offsetof(RpcBindAckHead, sec_addr_length) == 24);
static_assert(sizeof(RpcResultListHead) == 4 && sizeof(RpcContextResult) == 24);
static_assert(sizeof(RpcBindNakHead) == 19 && offsetof(RpcBindNakHead, n_protocols) == 18);
static_assert(sizeof(RpcRequestHead) == 24 && offsetof(RpcRequestHead, opnum) == 22);
static_assert(sizeof(RpcResponseHead) == 24 && offsetof(RpcResponseHead, cancel_count) == 22);
static_assert(sizeof(RpcFaultBody) == 32 && offsetof(RpcFaultBody, status) == 24);

enum RpcPacketType : uint8_t {
  kPtypeRequest = 0,
  kPtypeResponse = 2,
  kPtypeFault = 3,
  kPtypeBind = 11,
  kPtypeBindAck = 12,
  kPtypeBindNak = 13,
};

inline constexpr uint8_t kPfcFirstFrag = 0x01;
inline constexpr uint8_t kPfcLastFrag = 0x02;
inline constexpr uint8_t kPfcObjectUuid = 0x80;

inline constexpr uint16_t kResultAcceptance = 0;
inline constexpr uint16_t kResultProviderRejection = 2;
inline constexpr uint16_t kReasonAbstractSyntaxNotSupported = 1;
inline constexpr uint16_t kReasonTransferSyntaxesNotSupported = 2;

// Fragment sizes every peer must accept, and the largest a 16-bit frag_length allows.
inline constexpr uint16_t kMinFragSize = 1432;
inline constexpr uint16_t kDefaultFragSize = 4280;
// Largest counts a decoder takes from a peer (bounds the work done on hostile input).
inline constexpr size_t kMaxContextElems = 16;
inline constexpr size_t kMaxTransferSyntaxes = 8;

// NDR 2.0: 8a885d04-1ceb-11c9-9fe8-08002b104860 version 2.0.
extern const RpcSyntaxId kNdr20Syntax;

// Rounds offset up to the next multiple of alignment (a power of two).
constexpr size_t AlignUp(size_t offset, size_t alignment) {
  return (offset + alignment - 1) & ~(alignment - 1);
}

// "5e905910-710f-4308-a8f4-79b80774f272" <-> RpcUuid. Parse returns false on bad text.
bool ParseRpcUuid(std::string_view text, RpcUuid& out);
std::string FormatRpcUuid(const RpcUuid& uuid);
bool operator==(const RpcUuid& a, const RpcUuid& b);
bool SameSyntax(const RpcSyntaxId& a, const RpcSyntaxId& b);

#define ORC_RPC_PDU_ERRORS(X)                                          \
  X(kOk, "no error")                                                   \
  X(kTruncated, "PDU shorter than its header or body requires")        \
  X(kBadVersion, "PDU version is not 5.0")                             \
  X(kBadDataRep, "PDU data representation is not little-endian ASCII") \
  X(kBadLength, "frag_length does not match the PDU")                  \
  X(kAuthUnsupported, "PDU carries an authentication trailer")         \
  X(kWrongType, "PDU type is not the one expected")                    \
  X(kBadBody, "PDU body is inconsistent")

enum class RpcPduError {
#define ORC_X(name, text) name,
  ORC_RPC_PDU_ERRORS(ORC_X)
#undef ORC_X
};
const char* RpcPduErrorText(RpcPduError error);

struct RpcContextElem {
  uint16_t context_id = 0;
  RpcSyntaxId abstract_syntax{};
  std::vector<RpcSyntaxId> transfer_syntaxes;
};
struct RpcBindPdu {
  uint32_t call_id = 0;
  uint16_t max_xmit_frag = kDefaultFragSize;
  uint16_t max_recv_frag = kDefaultFragSize;
  uint32_t assoc_group_id = 0;
  std::vector<RpcContextElem> contexts;
};
struct RpcBindAckPdu {
  uint32_t call_id = 0;
  uint16_t max_xmit_frag = kDefaultFragSize;
  uint16_t max_recv_frag = kDefaultFragSize;
  uint32_t assoc_group_id = 0;
  std::string sec_addr;  // without its terminating zero
  std::vector<RpcContextResult> results;
};
struct RpcBindNakPdu {
  uint32_t call_id = 0;
  uint16_t reject_reason = 0;
  std::vector<uint8_t> versions;  // (major, minor) pairs
};
struct RpcRequestPdu {
  uint8_t flags = kPfcFirstFrag | kPfcLastFrag;
  uint32_t call_id = 0;
  uint32_t alloc_hint = 0;
  uint16_t context_id = 0;
  uint16_t opnum = 0;
  std::span<const uint8_t> stub;  // points into the decoded buffer / the caller's data
};
struct RpcResponsePdu {
  uint8_t flags = kPfcFirstFrag | kPfcLastFrag;
  uint32_t call_id = 0;
  uint32_t alloc_hint = 0;
  uint16_t context_id = 0;
  uint8_t cancel_count = 0;
  std::span<const uint8_t> stub;
};
struct RpcFaultPdu {
  uint8_t flags = kPfcFirstFrag | kPfcLastFrag;
  uint32_t call_id = 0;
  uint32_t alloc_hint = 0;
  uint16_t context_id = 0;
  uint8_t cancel_count = 0;
  uint32_t status = 0;
};

// Checks the 16 header bytes: version 5.0, little-endian ASCII, no auth trailer,
// frag_length at least 16. Everything else (type, sizes against limits) is the caller's.
RpcPduError DecodeRpcHeader(std::span<const uint8_t> bytes, RpcCommonHeader& out);

// Encoders append one complete PDU to out; false (out unchanged) when it would not fit in
// a 16-bit frag_length. Decoders take exactly one PDU (frag_length bytes).
bool EncodeRpcPdu(const RpcBindPdu& pdu, std::vector<uint8_t>& out);
bool EncodeRpcPdu(const RpcBindAckPdu& pdu, std::vector<uint8_t>& out);
bool EncodeRpcPdu(const RpcBindNakPdu& pdu, std::vector<uint8_t>& out);
bool EncodeRpcPdu(const RpcRequestPdu& pdu, std::vector<uint8_t>& out);
bool EncodeRpcPdu(const RpcResponsePdu& pdu, std::vector<uint8_t>& out);
bool EncodeRpcPdu(const RpcFaultPdu& pdu, std::vector<uint8_t>& out);

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindPdu& out);
RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindAckPdu& out);
RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindNakPdu& out);
RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcRequestPdu& out);
RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcResponsePdu& out);
// Accepts the short fault (status without the trailing reserved word) some servers send.
RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcFaultPdu& out);

}  // namespace orc::platform
