/*
 * Translates between PDU structs in host memory and the packed little-endian bytes of
 * connection-oriented DCE RPC. An encoder fills a zeroed wire struct, appends it and its variable
 * tail to the caller's vector, and lets FinishPdu patch in frag_length last, when the length is
 * known. A decoder passes its bytes through CheckPdu, which builds on DecodeRpcHeader, then
 * bounds-checks the variable parts before loading them. The functions share no mutable state.
 * After a decode error the output may be partly filled, so it is meaningful only on kOk.
 */
#include "platform/dcerpc_pdu.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace orc::platform {

const RpcSyntaxId kNdr20Syntax = {
    {0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}}, 2, 0};

namespace {

// Expands the same list as the RpcPduError enum, so the text at index i belongs to the enumerator
// with value i; an error added to ORC_RPC_PDU_ERRORS extends both.
constexpr const char* kPduErrorTexts[] = {
#define ORC_X(name, text) text,
    ORC_RPC_PDU_ERRORS(ORC_X)
#undef ORC_X
};

constexpr size_t kMaxPdu = 0xFFFF;

// Copies the object's raw bytes, which equal the wire form only for packed structs on a
// little-endian host; T must be trivially copyable and free of padding.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// Does no bounds check: the caller must have established that offset + sizeof(T) lies within
// bytes. The memcpy is needed because wire offsets need not suit T's alignment.
template <typename T>
T Load(std::span<const uint8_t> bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

RpcCommonHeader MakeHeader(uint8_t ptype, uint8_t flags, uint32_t call_id) {
  RpcCommonHeader h{};
  h.rpc_vers = 5;
  h.rpc_vers_minor = 0;
  h.ptype = ptype;
  h.pfc_flags = flags;
  h.drep[0] = 0x10;  // little-endian integers, ASCII characters
  h.call_id = call_id;
  return h;
}

// Writes frag_length into a PDU appended at `start`; false (and the PDU removed) if too long.
bool FinishPdu(std::vector<uint8_t>& out, size_t start) {
  // Measured from start, not from the front of the vector, because out may already hold earlier
  // PDUs, and these must survive the resize that drops an oversized one.
  size_t length = out.size() - start;
  if (length > kMaxPdu) {
    out.resize(start);
    return false;
  }
  uint16_t frag_length = static_cast<uint16_t>(length);
  std::memcpy(out.data() + start + offsetof(RpcCommonHeader, frag_length), &frag_length,
              sizeof(frag_length));
  return true;
}

// Header check shared by all decoders: a valid header of the expected type, and the buffer
// holding exactly frag_length bytes of at least min_size.
RpcPduError CheckPdu(std::span<const uint8_t> bytes, uint8_t ptype, size_t min_size,
                     RpcCommonHeader& h) {
  // The order matters: frag_length means nothing until the header has passed. After kOk,
  // bytes.size() is at least min_size, so the decoders can subtract their fixed head size from it
  // without wrapping below zero.
  RpcPduError e = DecodeRpcHeader(bytes, h);
  if (e != RpcPduError::kOk) return e;
  if (h.ptype != ptype) return RpcPduError::kWrongType;
  if (h.frag_length != bytes.size()) return RpcPduError::kBadLength;
  if (bytes.size() < min_size) return RpcPduError::kTruncated;
  return RpcPduError::kOk;
}

}  // namespace

const char* RpcPduErrorText(RpcPduError error) {
  auto i = static_cast<size_t>(error);
  return i < std::size(kPduErrorTexts) ? kPduErrorTexts[i] : "unknown PDU error";
}

bool ParseRpcUuid(std::string_view text, RpcUuid& out) {
  // 8-4-4-4-12 hex digits
  if (text.size() != 36) return false;
  uint8_t raw[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    // The dashes sit at fixed indexes, and the groups between them have an even number of digits.
    // So the pair read at i and i + 1 never straddles a dash, and the last pair is at 34 and 35,
    // inside the 36 characters.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = HexDigitValue(text[i]);
    int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0 || n >= 16) return false;
    raw[n++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  if (n != 16) return false;
  // The text gives the most significant digit first, so the integers are assembled by shifting:
  // "5e905910" yields raw bytes 5e 90 59 10 and data1 = 0x5e905910, which lies in memory as 10 59
  // 90 5e. The last eight bytes are copied in text order.
  out.data1 = static_cast<uint32_t>(raw[0]) << 24 | static_cast<uint32_t>(raw[1]) << 16 |
              static_cast<uint32_t>(raw[2]) << 8 | raw[3];
  out.data2 = static_cast<uint16_t>(raw[4] << 8 | raw[5]);
  out.data3 = static_cast<uint16_t>(raw[6] << 8 | raw[7]);
  std::memcpy(out.data4, raw + 8, 8);
  return true;
}

std::string FormatRpcUuid(const RpcUuid& u) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.data1,
                u.data2, u.data3, u.data4[0], u.data4[1], u.data4[2], u.data4[3], u.data4[4],
                u.data4[5], u.data4[6], u.data4[7]);
  return buf;
}

// Comparing raw memory works because the struct is packed and has no padding bytes with undefined
// contents.
bool operator==(const RpcUuid& a, const RpcUuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameSyntax(const RpcSyntaxId& a, const RpcSyntaxId& b) {
  return a.uuid == b.uuid && a.major == b.major && a.minor == b.minor;
}

// out is overwritten as soon as 16 bytes are present, even if a later check fails. The drep test
// must come before frag_length is used: a big-endian sender's length 28 (bytes 00 1c) would read
// here as 0x1c00, or 7168.
RpcPduError DecodeRpcHeader(std::span<const uint8_t> bytes, RpcCommonHeader& out) {
  if (bytes.size() < sizeof(RpcCommonHeader)) return RpcPduError::kTruncated;
  std::memcpy(&out, bytes.data(), sizeof out);
  if (out.rpc_vers != 5 || out.rpc_vers_minor != 0) return RpcPduError::kBadVersion;
  // Integer and character representation live in drep[0]; only little-endian ASCII is
  // spoken. The float representation (drep[1]) is irrelevant to octet stubs.
  if (out.drep[0] != 0x10) return RpcPduError::kBadDataRep;
  if (out.frag_length < sizeof(RpcCommonHeader)) return RpcPduError::kBadLength;
  if (out.auth_length != 0) return RpcPduError::kAuthUnsupported;
  return RpcPduError::kOk;
}

// ---- bind ----
bool EncodeRpcPdu(const RpcBindPdu& pdu, std::vector<uint8_t>& out) {
  // The encoder is bounded by the 8-bit count, whereas the bind decoder takes at most
  // kMaxContextElems contexts. A bind with 17 contexts can be encoded here yet is refused there
  // with kBadBody.
  if (pdu.contexts.size() > 0xFF) return false;
  size_t start = out.size();
  RpcBindHead head{};
  head.hdr = MakeHeader(kPtypeBind, kPfcFirstFrag | kPfcLastFrag, pdu.call_id);
  head.max_xmit_frag = pdu.max_xmit_frag;
  head.max_recv_frag = pdu.max_recv_frag;
  head.assoc_group_id = pdu.assoc_group_id;
  head.n_context_elem = static_cast<uint8_t>(pdu.contexts.size());
  Append(out, head);
  for (const RpcContextElem& c : pdu.contexts) {
    if (c.transfer_syntaxes.size() > 0xFF) {
      // Earlier contexts are already in out, so the whole PDU is cut off again.
      out.resize(start);
      return false;
    }
    RpcContextElemHead ch{};
    ch.p_cont_id = c.context_id;
    ch.n_transfer_syn = static_cast<uint8_t>(c.transfer_syntaxes.size());
    ch.abstract_syntax = c.abstract_syntax;
    Append(out, ch);
    for (const RpcSyntaxId& t : c.transfer_syntaxes) Append(out, t);
  }
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindPdu& out) {
  RpcCommonHeader h;
  RpcPduError e = CheckPdu(bytes, kPtypeBind, sizeof(RpcBindHead), h);
  if (e != RpcPduError::kOk) return e;
  auto head = Load<RpcBindHead>(bytes, 0);
  out.call_id = h.call_id;
  out.max_xmit_frag = head.max_xmit_frag;
  out.max_recv_frag = head.max_recv_frag;
  out.assoc_group_id = head.assoc_group_id;
  out.contexts.clear();
  if (head.n_context_elem > kMaxContextElems) return RpcPduError::kBadBody;
  size_t off = sizeof(RpcBindHead);
  for (unsigned i = 0; i < head.n_context_elem; ++i) {
    // off advances only past data already checked and so never exceeds bytes.size(); the
    // subtraction can't wrap.
    if (bytes.size() - off < sizeof(RpcContextElemHead)) return RpcPduError::kTruncated;
    auto ch = Load<RpcContextElemHead>(bytes, off);
    off += sizeof ch;
    if (ch.n_transfer_syn > kMaxTransferSyntaxes) return RpcPduError::kBadBody;
    RpcContextElem c;
    c.context_id = ch.p_cont_id;
    c.abstract_syntax = ch.abstract_syntax;
    for (unsigned t = 0; t < ch.n_transfer_syn; ++t) {
      if (bytes.size() - off < sizeof(RpcSyntaxId)) return RpcPduError::kTruncated;
      c.transfer_syntaxes.push_back(Load<RpcSyntaxId>(bytes, off));
      off += sizeof(RpcSyntaxId);
    }
    out.contexts.push_back(std::move(c));
  }
  return RpcPduError::kOk;
}

// ---- bind_ack ----
bool EncodeRpcPdu(const RpcBindAckPdu& pdu, std::vector<uint8_t>& out) {
  if (pdu.results.size() > 0xFF || pdu.sec_addr.size() >= 0xFFFF) return false;
  size_t start = out.size();
  RpcBindAckHead head{};
  head.hdr = MakeHeader(kPtypeBindAck, kPfcFirstFrag | kPfcLastFrag, pdu.call_id);
  head.max_xmit_frag = pdu.max_xmit_frag;
  head.max_recv_frag = pdu.max_recv_frag;
  head.assoc_group_id = pdu.assoc_group_id;
  // An empty secondary address is sent as length 0, otherwise with its terminating zero.
  head.sec_addr_length =
      pdu.sec_addr.empty() ? 0 : static_cast<uint16_t>(pdu.sec_addr.size() + 1);
  Append(out, head);
  out.insert(out.end(), pdu.sec_addr.begin(), pdu.sec_addr.end());
  if (head.sec_addr_length != 0) out.push_back(0);
  // The padding is counted from the start of the PDU, not of the vector. Address "135" takes 4
  // bytes with its zero, so 26 + 4 = 30 is padded to 32; an empty address goes from 26 to 28.
  out.resize(start + AlignUp(out.size() - start, 4), 0);
  RpcResultListHead list{};
  list.n_results = static_cast<uint8_t>(pdu.results.size());
  Append(out, list);
  for (const RpcContextResult& r : pdu.results) Append(out, r);
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindAckPdu& out) {
  RpcCommonHeader h;
  RpcPduError e = CheckPdu(bytes, kPtypeBindAck, sizeof(RpcBindAckHead), h);
  if (e != RpcPduError::kOk) return e;
  auto head = Load<RpcBindAckHead>(bytes, 0);
  out.call_id = h.call_id;
  out.max_xmit_frag = head.max_xmit_frag;
  out.max_recv_frag = head.max_recv_frag;
  out.assoc_group_id = head.assoc_group_id;
  out.sec_addr.clear();
  out.results.clear();
  size_t off = sizeof head;
  if (bytes.size() - off < head.sec_addr_length) return RpcPduError::kTruncated;
  const char* addr = reinterpret_cast<const char*>(bytes.data() + off);
  // Stops at the first zero byte or at the announced length, so an address sent without a
  // terminator is accepted and not read past its end.
  out.sec_addr.assign(addr, strnlen(addr, head.sec_addr_length));
  off = AlignUp(off + head.sec_addr_length, 4);
  // Rounding up can move off beyond the buffer: a 30-byte PDU with a 4-byte address gives 32. That
  // is tested first, or the subtraction would wrap to a huge value.
  if (off > bytes.size() || bytes.size() - off < sizeof(RpcResultListHead))
    return RpcPduError::kTruncated;
  auto list = Load<RpcResultListHead>(bytes, off);
  off += sizeof list;
  // One check covers the whole loop; with an 8-bit count the product is at most 255 * 24 = 6120.
  if (bytes.size() - off < list.n_results * sizeof(RpcContextResult)) return RpcPduError::kTruncated;
  for (unsigned i = 0; i < list.n_results; ++i) {
    out.results.push_back(Load<RpcContextResult>(bytes, off));
    off += sizeof(RpcContextResult);
  }
  return RpcPduError::kOk;
}

// ---- bind_nak ----
bool EncodeRpcPdu(const RpcBindNakPdu& pdu, std::vector<uint8_t>& out) {
  if (pdu.versions.size() % 2 != 0 || pdu.versions.size() / 2 > 0xFF) return false;
  size_t start = out.size();
  RpcBindNakHead head{};
  head.hdr = MakeHeader(kPtypeBindNak, kPfcFirstFrag | kPfcLastFrag, pdu.call_id);
  head.provider_reject_reason = pdu.reject_reason;
  head.n_protocols = static_cast<uint8_t>(pdu.versions.size() / 2);
  Append(out, head);
  out.insert(out.end(), pdu.versions.begin(), pdu.versions.end());
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcBindNakPdu& out) {
  RpcCommonHeader h;
  // Only the reject reason is required; the version list is optional in practice.
  RpcPduError e = CheckPdu(bytes, kPtypeBindNak, offsetof(RpcBindNakHead, n_protocols), h);
  if (e != RpcPduError::kOk) return e;
  out.call_id = h.call_id;
  out.reject_reason = Load<uint16_t>(bytes, offsetof(RpcBindNakHead, provider_reject_reason));
  out.versions.clear();
  // An 18-byte nak ends after the reason and leaves versions empty. From 19 bytes on the count is
  // present, and the pairs it announces must be there as well.
  if (bytes.size() >= sizeof(RpcBindNakHead)) {
    size_t n = bytes[offsetof(RpcBindNakHead, n_protocols)];
    if (bytes.size() - sizeof(RpcBindNakHead) < 2 * n) return RpcPduError::kTruncated;
    out.versions.assign(bytes.begin() + sizeof(RpcBindNakHead),
                        bytes.begin() + static_cast<std::ptrdiff_t>(sizeof(RpcBindNakHead) + 2 * n));
  }
  return RpcPduError::kOk;
}

// ---- request ----
bool EncodeRpcPdu(const RpcRequestPdu& pdu, std::vector<uint8_t>& out) {
  if (sizeof(RpcRequestHead) + pdu.stub.size() > kMaxPdu) return false;
  size_t start = out.size();
  RpcRequestHead head{};
  // No object uuid is written, so the flag is cleared; if it were sent, the decoder would skip the
  // first 16 stub bytes as the uuid.
  head.hdr = MakeHeader(kPtypeRequest, pdu.flags & ~kPfcObjectUuid, pdu.call_id);
  head.alloc_hint = pdu.alloc_hint;
  head.p_cont_id = pdu.context_id;
  head.opnum = pdu.opnum;
  Append(out, head);
  out.insert(out.end(), pdu.stub.begin(), pdu.stub.end());
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcRequestPdu& out) {
  RpcCommonHeader h;
  RpcPduError e = CheckPdu(bytes, kPtypeRequest, sizeof(RpcRequestHead), h);
  if (e != RpcPduError::kOk) return e;
  auto head = Load<RpcRequestHead>(bytes, 0);
  size_t off = sizeof head;
  if (h.pfc_flags & kPfcObjectUuid) {
    if (bytes.size() - off < sizeof(RpcUuid)) return RpcPduError::kTruncated;
    off += sizeof(RpcUuid);  // the object uuid selects nothing here
  }
  out.flags = h.pfc_flags;
  out.call_id = h.call_id;
  out.alloc_hint = head.alloc_hint;
  out.context_id = head.p_cont_id;
  out.opnum = head.opnum;
  // A view, not a copy: it is valid only while the buffer behind bytes lives unchanged, so the
  // caller must consume the stub before reusing that buffer.
  out.stub = bytes.subspan(off);
  return RpcPduError::kOk;
}

// ---- response ----
bool EncodeRpcPdu(const RpcResponsePdu& pdu, std::vector<uint8_t>& out) {
  if (sizeof(RpcResponseHead) + pdu.stub.size() > kMaxPdu) return false;
  size_t start = out.size();
  RpcResponseHead head{};
  head.hdr = MakeHeader(kPtypeResponse, pdu.flags, pdu.call_id);
  head.alloc_hint = pdu.alloc_hint;
  head.p_cont_id = pdu.context_id;
  head.cancel_count = pdu.cancel_count;
  Append(out, head);
  out.insert(out.end(), pdu.stub.begin(), pdu.stub.end());
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcResponsePdu& out) {
  RpcCommonHeader h;
  RpcPduError e = CheckPdu(bytes, kPtypeResponse, sizeof(RpcResponseHead), h);
  if (e != RpcPduError::kOk) return e;
  auto head = Load<RpcResponseHead>(bytes, 0);
  out.flags = h.pfc_flags;
  out.call_id = h.call_id;
  out.alloc_hint = head.alloc_hint;
  out.context_id = head.p_cont_id;
  out.cancel_count = head.cancel_count;
  out.stub = bytes.subspan(sizeof head);
  return RpcPduError::kOk;
}

// ---- fault ----
bool EncodeRpcPdu(const RpcFaultPdu& pdu, std::vector<uint8_t>& out) {
  size_t start = out.size();
  RpcFaultBody body{};
  body.hdr = MakeHeader(kPtypeFault, pdu.flags, pdu.call_id);
  body.alloc_hint = pdu.alloc_hint;
  body.p_cont_id = pdu.context_id;
  body.cancel_count = pdu.cancel_count;
  body.status = pdu.status;
  Append(out, body);
  return FinishPdu(out, start);
}

RpcPduError DecodeRpcPdu(std::span<const uint8_t> bytes, RpcFaultPdu& out) {
  RpcCommonHeader h;
  RpcPduError e = CheckPdu(bytes, kPtypeFault, offsetof(RpcFaultBody, reserved2), h);
  if (e != RpcPduError::kOk) return e;
  out.flags = h.pfc_flags;
  out.call_id = h.call_id;
  // Fields are loaded one by one because a short fault has just 28 bytes, and loading the whole
  // 32-byte RpcFaultBody would read past the end.
  out.alloc_hint = Load<uint32_t>(bytes, offsetof(RpcFaultBody, alloc_hint));
  out.context_id = Load<uint16_t>(bytes, offsetof(RpcFaultBody, p_cont_id));
  out.cancel_count = bytes[offsetof(RpcFaultBody, cancel_count)];
  out.status = Load<uint32_t>(bytes, offsetof(RpcFaultBody, status));
  return RpcPduError::kOk;
}

}  // namespace orc::platform
