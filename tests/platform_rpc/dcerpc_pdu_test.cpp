// The PDU coders against hand-assembled bytes of the connection-oriented protocol.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dcerpc_pdu.h"
#include "platform/dcerpc_status.h"

using namespace orc::platform;

namespace {

// Keeps only the hex digits and joins them in pairs, so spaces and line splits in a golden string
// are free layout: "0b 03" gives {0x0b, 0x03}. A lone digit left at the end is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

const char* kIfaceText = "5e905910-710f-4308-a8f4-79b80774f272";
// The same UUID as it travels: the first three fields are little-endian (5e905910 becomes 10 59 90
// 5e, 710f becomes 0f 71), while the last eight bytes keep the order of the text.
const char* kIfaceWire = "10 59 90 5e 0f 71 08 43 a8 f4 79 b8 07 74 f2 72";
// Sixteen UUID bytes, then the syntax version as four little-endian bytes, here 2.
const char* kNdrWire = "04 5d 88 8a eb 1c c9 11 9f e8 08 00 2b 10 48 60 02 00 00 00";

// Uses EXPECT because gtest's ASSERT macros need a function that returns void.
RpcUuid Iface() {
  RpcUuid u{};
  EXPECT_TRUE(ParseRpcUuid(kIfaceText, u));
  return u;
}

// Checks both directions against the same golden bytes. Decoding starts from golden, not from the
// encoder's output, so matching mistakes in the two coders cannot cancel out. A failed ASSERT
// leaves only this helper, and the caller goes on. A decoded stub points into golden, so the
// caller must keep that vector alive while it reads the stub.
template <typename Pdu>
void ExpectGolden(const Pdu& pdu, const std::vector<uint8_t>& golden, Pdu& decoded) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeRpcPdu(pdu, bytes));
  EXPECT_EQ(bytes, golden);
  ASSERT_EQ(DecodeRpcPdu(golden, decoded), RpcPduError::kOk);
}

}  // namespace

TEST(DceRpcPdu, UuidTextAndWireForm) {
  RpcUuid u = Iface();
  EXPECT_EQ(FormatRpcUuid(u), kIfaceText);
  std::vector<uint8_t> wire(16);
  // Compares the raw memory of the struct, so its layout must be the wire form itself, which needs
  // a little-endian host and no padding.
  std::memcpy(wire.data(), &u, 16);
  EXPECT_EQ(wire, Hex(kIfaceWire));
  // In turn: empty, one digit short, a wrong separator, and a last character that is not a hex
  // digit.
  for (const char* bad : {"", "5e905910-710f-4308-a8f4-79b80774f27", "5e905910x710f-4308-a8f4-79b80774f272",
                          "5e905910-710f-4308-a8f4-79b80774f27g"})
    EXPECT_FALSE(ParseRpcUuid(bad, u)) << bad;
}

TEST(DceRpcPdu, BindGoldenBytes) {
  RpcBindPdu bind;
  bind.call_id = 1;
  bind.contexts.push_back({0, {Iface(), 1, 0}, {kNdr20Syntax}});
  // Length 0x48 is 72: 16 of header, 12 up to and including the context count, 4 for the context's
  // own head, and 20 for each of the two syntaxes. The fragment sizes b8 10 are 4280, which the
  // bind carries by default.
  auto golden = Hex(std::string("05 00 0b 03 10 00 00 00 48 00 00 00 01 00 00 00"
                                "b8 10 b8 10 00 00 00 00 01 00 00 00"
                                "00 00 01 00") + kIfaceWire + "01 00 00 00" + kNdrWire);
  RpcBindPdu back;
  ExpectGolden(bind, golden, back);
  EXPECT_EQ(back.call_id, 1u);
  EXPECT_EQ(back.max_xmit_frag, 4280);
  ASSERT_EQ(back.contexts.size(), 1u);
  EXPECT_TRUE(back.contexts[0].abstract_syntax.uuid == Iface());
  EXPECT_EQ(back.contexts[0].abstract_syntax.major, 1);
  ASSERT_EQ(back.contexts[0].transfer_syntaxes.size(), 1u);
  EXPECT_TRUE(SameSyntax(back.contexts[0].transfer_syntaxes[0], kNdr20Syntax));
}

TEST(DceRpcPdu, BindAckGoldenBytesPadsSecondaryAddress) {
  RpcBindAckPdu ack;
  ack.call_id = 1;
  ack.assoc_group_id = 0x12345678;
  ack.sec_addr = "1001";  // 26 + 5 bytes: one byte of padding before the result list
  ack.results.push_back({kResultAcceptance, 0, kNdr20Syntax});
  // The address length 05 00 counts the terminating zero after "1001". With the padding byte the
  // address ends at 32, then come 4 bytes of result count and one 24-byte result: 60, or 0x3c.
  auto golden = Hex(std::string("05 00 0c 03 10 00 00 00 3c 00 00 00 01 00 00 00"
                                "b8 10 b8 10 78 56 34 12 05 00 31 30 30 31 00 00"
                                "01 00 00 00 00 00 00 00") + kNdrWire);
  RpcBindAckPdu back;
  ExpectGolden(ack, golden, back);
  EXPECT_EQ(back.sec_addr, "1001");
  EXPECT_EQ(back.assoc_group_id, 0x12345678u);
  ASSERT_EQ(back.results.size(), 1u);
  EXPECT_EQ(back.results[0].result, kResultAcceptance);
}

TEST(DceRpcPdu, BindNakRequestResponseFaultGoldenBytes) {
  RpcBindNakPdu nak;
  nak.call_id = 1;
  // One major and minor pair, flattened. On the wire the count before it is 1, the number of pairs
  // and not of bytes.
  nak.versions = {5, 0};
  RpcBindNakPdu nak_back;
  ExpectGolden(nak, Hex("05 00 0d 03 10 00 00 00 15 00 00 00 01 00 00 00 00 00 01 05 00"), nak_back);
  EXPECT_EQ(nak_back.versions, (std::vector<uint8_t>{5, 0}));

  const std::vector<uint8_t> args = {1, 0, 0, 0, 0, 0, 0, 0};
  RpcRequestPdu req;
  req.call_id = 2;
  req.alloc_hint = 8;
  req.opnum = 4;
  req.stub = args;
  RpcRequestPdu req_back;  // its stub points into the golden bytes: keep them
  // Length 0x20 is 32: a 24-byte request header and the 8 stub bytes.
  const auto req_golden = Hex("05 00 00 03 10 00 00 00 20 00 00 00 02 00 00 00 08 00 00 00 00 00 04 00"
                              "01 00 00 00 00 00 00 00");
  ExpectGolden(req, req_golden, req_back);
  EXPECT_EQ(req_back.opnum, 4);
  EXPECT_EQ(std::vector<uint8_t>(req_back.stub.begin(), req_back.stub.end()), args);

  const std::vector<uint8_t> version = {0x60, 0x02, 0, 0};  // 608
  RpcResponsePdu resp;
  // The golden flags byte is therefore 02 and not 03: the encoder must write the flags it was
  // given.
  resp.flags = kPfcLastFrag;  // a later fragment
  resp.call_id = 2;
  resp.alloc_hint = 4;
  resp.stub = version;
  RpcResponsePdu resp_back;
  const auto resp_golden = Hex("05 00 02 02 10 00 00 00 1c 00 00 00 02 00 00 00 04 00 00 00 00 00 00 00"
                               "60 02 00 00");
  ExpectGolden(resp, resp_golden, resp_back);
  EXPECT_EQ(resp_back.flags, kPfcLastFrag);
  EXPECT_EQ(resp_back.stub.size(), 4u);

  RpcFaultPdu fault;
  fault.call_id = 2;
  fault.status = kNcaOpRangeError;
  RpcFaultPdu fault_back;
  ExpectGolden(fault, Hex("05 00 03 03 10 00 00 00 20 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"
                          "02 00 01 1c 00 00 00 00"), fault_back);
  EXPECT_EQ(fault_back.status, kNcaOpRangeError);
  // The short form without the trailing reserved word is still a fault with its status.
  auto short_fault = Hex("05 00 03 03 10 00 00 00 1c 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"
                         "e4 06 00 00");
  // This form is 28 bytes long and ends right after the status; e4 06 00 00 is 0x06e4, or 1764.
  ASSERT_EQ(DecodeRpcPdu(short_fault, fault_back), RpcPduError::kOk);
  EXPECT_EQ(fault_back.status, 1764u);
}

TEST(DceRpcPdu, RequestWithObjectUuidSkipsIt) {
  // Flags 0x83 are first and last fragment plus 0x80, which announces an object UUID between
  // header and stub. Length 0x2c is 44: 24 + 16 + 4. If the UUID were not skipped, the stub would
  // come out as 20 bytes instead of 4.
  auto bytes = Hex(std::string("05 00 00 83 10 00 00 00 2c 00 00 00 07 00 00 00 04 00 00 00 00 00 02 00") +
                   kIfaceWire + "aa bb cc dd");
  RpcRequestPdu req;
  ASSERT_EQ(DecodeRpcPdu(bytes, req), RpcPduError::kOk);
  EXPECT_EQ(req.opnum, 2);
  EXPECT_EQ(std::vector<uint8_t>(req.stub.begin(), req.stub.end()),
            (std::vector<uint8_t>{0xaa, 0xbb, 0xcc, 0xdd}));
}

TEST(DceRpcPdu, MalformedInputIsRejectedNotTrusted) {
  struct Case {
    const char* what;
    std::string hex;
    RpcPduError expected;
  };
  // The expected codes separate two kinds of short input. A frag_length of 0x40 with 24 bytes
  // present is a bad length; a frag_length of 0x14 that matches its 20 bytes, but is too small for
  // the 24-byte response header, is truncation.
  const Case cases[] = {
      {"short header", "05 00 02 03 10 00 00", RpcPduError::kTruncated},
      {"version 4", "04 00 02 03 10 00 00 00 18 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kBadVersion},
      {"big-endian", "05 00 02 03 00 00 00 00 18 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kBadDataRep},
      {"frag_length 0", "05 00 02 03 10 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kBadLength},
      {"frag_length beyond data",
       "05 00 02 03 10 00 00 00 40 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kBadLength},
      {"auth trailer", "05 00 02 03 10 00 00 00 18 00 08 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kAuthUnsupported},
      {"response body cut", "05 00 02 03 10 00 00 00 14 00 00 00 01 00 00 00 00 00 00 00",
       RpcPduError::kTruncated},
      {"bind is not a response", "05 00 0b 03 10 00 00 00 18 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
       RpcPduError::kWrongType},
  };
  for (const Case& c : cases) {
    RpcResponsePdu resp;
    EXPECT_EQ(DecodeRpcPdu(Hex(c.hex), resp), c.expected) << c.what;
  }

  // Counts taken from the peer are bounded and checked against the bytes present.
  RpcBindPdu bind;
  // The count byte c8 asks for 200 contexts in a 28-byte PDU. The error is kBadBody and not
  // kTruncated, so the count itself is refused before any context is read.
  EXPECT_EQ(DecodeRpcPdu(Hex("05 00 0b 03 10 00 00 00 1c 00 00 00 01 00 00 00 b8 10 b8 10 00 00 00 00 "
                             "c8 00 00 00"), bind),
            RpcPduError::kBadBody);
  // Here the count of 1 is acceptable, but the 32 bytes end where the abstract syntax should
  // begin.
  EXPECT_EQ(DecodeRpcPdu(Hex("05 00 0b 03 10 00 00 00 20 00 00 00 01 00 00 00 b8 10 b8 10 00 00 00 00 "
                             "01 00 00 00 00 00 01 00"), bind),
            RpcPduError::kTruncated);
  RpcBindAckPdu ack;
  // The secondary address claims 0x7fff bytes, yet the PDU ends right after that length.
  EXPECT_EQ(DecodeRpcPdu(Hex("05 00 0c 03 10 00 00 00 1a 00 00 00 01 00 00 00 b8 10 b8 10 00 00 00 00 "
                             "ff 7f"), ack),
            RpcPduError::kTruncated);
  RpcFaultPdu fault;
  // At 24 bytes even the short form's status is absent, so there is nothing to report.
  EXPECT_EQ(DecodeRpcPdu(Hex("05 00 03 03 10 00 00 00 18 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"),
                         fault),
            RpcPduError::kTruncated);
}

TEST(DceRpcPdu, EncoderRefusesWhatFragLengthCannotHold) {
  std::vector<uint8_t> big(70000);
  RpcResponsePdu resp;
  resp.stub = big;
  // Filled beforehand to show that a refusal leaves the caller's buffer as it was. The 70000 stub
  // bytes alone exceed 65535, the most a 16-bit frag_length can hold.
  std::vector<uint8_t> out = {1, 2};
  EXPECT_FALSE(EncodeRpcPdu(resp, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
}

// Small decimal codes and 32-bit nca codes go through the same lookups. An unknown code yields a
// fixed text, so callers can print the result without checking the code first.
TEST(DceRpcStatus, OneTableOfNamesAndTexts) {
  EXPECT_STREQ(RpcStatusName(1722), "RPC_S_SERVER_UNAVAILABLE");
  EXPECT_STREQ(RpcStatusText(1727), "The remote procedure call failed and did not execute.");
  EXPECT_STREQ(RpcStatusText(1726), "The remote procedure call failed.");
  EXPECT_STREQ(RpcStatusName(0x1c010002), "nca_s_op_rng_error");
  EXPECT_STREQ(RpcStatusText(123456), "Unknown RPC status.");
}
