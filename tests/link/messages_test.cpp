// Request and reply bodies of Packetron's interface, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/packetron_messages.h"

using namespace orc::link;
using namespace orc::scenario;

namespace {

// High half first and bytes in memory order, so a little-endian 32-bit 1 reads "01000000" in the
// strings compared below.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// A record whose parameter bytes are all non-zero and distinct from their neighbours, so a
// byte sent from the wrong place or a byte too many shows.
CommandLine PatternLine(int32_t code) {
  CommandLine line{};
  line.nCommand = code;
  // Values run from 0x40 to 0xD6, so none is zero or overflows a byte. The cycle of 151 fits no
  // power of two, so a shift by 256 bytes shows too.
  for (size_t i = 0; i < kParamsSize; ++i) line.Params[i] = static_cast<uint8_t>(0x40 + (i % 151));
  line.bGenerator = 0xAA;
  return line;
}

// Uses EXPECT because gtest's ASSERT macros do not compile in a function that returns a value.
// After a refusal the caller still gets the vector, whatever it holds.
std::vector<uint8_t> Encode(const CommandLine& line) {
  std::vector<uint8_t> out;
  EXPECT_EQ(EncodeCommandMessage(line, out), kRpcOk);
  return out;
}

}  // namespace

// Every code and the size of its message; all arms but the time device's travel as the
// record's own first bytes.
TEST(CommandMessage, EveryArmSendsItsSizeOfTheRecord) {
  struct Arm {
    std::vector<int32_t> codes;
    size_t bytes;
  };
  // Sizes include the 4-byte code, so 6 means the code and two parameter bytes. Codes 9 and 35 are
  // left out because the time device has its own layout. Codes outside 0 to 47, such as 99 and -1,
  // are not refused but sent with four bytes.
  const std::vector<Arm> arms = {
      {{1, 26}, 776}, {{3, 28}, 263}, {{4, 29}, 388}, {{5, 30, 12, 38}, 8},  {{6, 31}, 32},
      {{7, 32}, 328}, {{8, 34}, 6},   {{10, 36}, 261}, {{11, 37}, 12},      {{13}, 360},
      {{19}, 68},     {{23, 46}, 32}, {{24, 47}, 259}, {{33}, 604},
      {{0, 2, 14, 15, 16, 17, 18, 20, 21, 22, 25, 27, 39, 40, 41, 42, 43, 44, 45, 99, -1}, 8},
  };
  for (const Arm& arm : arms) {
    for (int32_t code : arm.codes) {
      SCOPED_TRACE("code " + std::to_string(code));
      const CommandLine line = PatternLine(code);
      const std::vector<uint8_t> out = Encode(line);
      // Fatal, since the comparison below would read past the end of a shorter vector.
      ASSERT_EQ(out.size(), arm.bytes);
      EXPECT_EQ(CommandMessageSize(code), arm.bytes);
      EXPECT_EQ(0, std::memcmp(out.data(), &line, arm.bytes));
    }
  }
}

TEST(CommandMessage, StopAllConnectionsIsCodeAndFourZeroBytes) {
  CommandLine line{};
  line.nCommand = G_STOP_ALL_CONNECTIONS;
  EXPECT_EQ(Hex(Encode(line)), "1200000000000000");
}

TEST(CommandMessage, TimeDeviceTypeTravelsAs16BitsAndTheAddressMoves) {
  for (int32_t code : {G_SET_TIME_DEVICE, A_SET_TIME_DEVICE}) {
    CommandLine line = PatternLine(code);
    TimeDeviceParams p{};
    p.nComPort = 2;
    p.wSavePosition = 1;
    p.wWaitSynchro = 1;
    p.nSynchroTimeout = 30;
    p.nPositionPeriod = 0x01020304;
    p.nDeviceType = TIME_DEVICE_TYKA3_NTP;
    CopyText(p.szNtpAddress, "127.0.0.1");
    line.Set(p);
    const std::vector<uint8_t> out = Encode(line);
    // The sum is 4 of code, 4 of port, two 16-bit fields, 4 of timeout, 4 of period, 2 of type and
    // 20 of address. The address thus starts at offset 22, straight after the shortened type.
    ASSERT_EQ(out.size(), 42u);
    std::string code_hex = code == G_SET_TIME_DEVICE ? "09000000" : "23000000";
    EXPECT_EQ(Hex(out), code_hex +
                            "02000000" "0100" "0100" "1e000000" "04030201"  // com .. period
                            "0300"                                          // 16-bit type
                            "3132372e302e302e31" "0000000000000000000000");  // address, 20 bytes
  }
}

TEST(CommandMessage, TimeDeviceTypeThatCannotTravelIsRefused) {
  // 0x8000 is the first value above the signed 16-bit maximum. 0x10003 cut to 16 bits would be 3,
  // the type sent as valid in the test above, so it must be refused and not shortened.
  for (int32_t type : {-1, 0x8000, 0x10003}) {
    CommandLine line{};
    line.nCommand = G_SET_TIME_DEVICE;
    TimeDeviceParams p{};
    p.nDeviceType = type;
    line.Set(p);
    std::vector<uint8_t> out;
    EXPECT_EQ(EncodeCommandMessage(line, out), kRpcEnumValueOutOfRange) << type;
  }
}

TEST(CommandMessage, VolumeUnitSendsItsFourBytesAndNothingAfter) {
  struct Case {
    const char* unit;
    const char* tail_hex;
  };
  // Four letters fill the field and leave no terminator. Shorter units are padded with zeros,
  // although the pattern had put non-zero bytes there.
  for (const Case& c : {Case{"Pkts", "506b7473"}, Case{"MB", "4d420000"}, Case{"B", "42000000"}}) {
    CommandLine line = PatternLine(G_SET_AND_START);
    StartCnxParams p = line.Get<StartCnxParams>();
    CopyUnterminated(p.szVolumeUnit, c.unit);
    line.Set(p);
    const std::vector<uint8_t> out = Encode(line);
    ASSERT_EQ(out.size(), 360u);
    EXPECT_EQ(Hex(std::vector<uint8_t>(out.begin() + 356, out.end())), c.tail_hex) << c.unit;
  }
}

TEST(CommandMessage, TextFieldsTravelWholeWithWhatFollowsTheirTerminator) {
  CommandLine line{};
  line.nCommand = G_LOAD_CONTEXT;
  LoadContextParams p{};
  p.nContextMode = 1;
  CopyText(p.szContextFile, "ctx");
  p.szContextFile[200] = 'Z';  // left over from an earlier, longer text
  p.reserved = 0x77;          // the record's 256th byte of the field: not sent
  line.Set(p);
  const std::vector<uint8_t> out = Encode(line);
  ASSERT_EQ(out.size(), 263u);
  EXPECT_EQ(out[8 + 200], 'Z');
  // The text starts at offset 8, so this is its index 254, the last byte sent. The reserved 0x77
  // would come next, at 263.
  EXPECT_EQ(out[262], 0);
}

TEST(CommandReply, StatusAtOffset1028AndRecordBeforeIt) {
  // The layout is 3 bytes of code, 1024 of text, one alignment byte at 1027 and the status in 1028
  // to 1031, 1032 in all.
  std::vector<uint8_t> body(kCommandReplySize, 0);
  std::memcpy(body.data(), "1", 1);
  std::memcpy(body.data() + 3, "Connection 3 busy", 17);
  body[1027] = 0xEE;  // alignment byte: whatever it holds
  const int32_t minus_one = -1;
  std::memcpy(body.data() + 1028, &minus_one, 4);
  CommandResult result;
  int32_t status = 0;
  ASSERT_EQ(DecodeCommandReply(body, result, status), kRpcOk);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(ResultCode(result), 1);
  EXPECT_STREQ(result.szText, "Connection 3 busy");
  // Decoding ignores the alignment byte but encoding writes it as zero, so the expected body is
  // cleared there first.
  EXPECT_EQ(EncodeCommandReply(result, -1), [&] { body[1027] = 0; return body; }());
}

TEST(CommandReply, TooShortOrUnterminatedReplies) {
  CommandResult result;
  int32_t status = 0;
  EXPECT_EQ(DecodeCommandReply(std::vector<uint8_t>(1031, 0), result, status), kRpcBadStubData);
  EXPECT_EQ(DecodeCommandReply({}, result, status), kRpcBadStubData);

  // With no zero anywhere in the body, the decoder itself must end the text, which costs the last
  // of its 1024 bytes.
  std::vector<uint8_t> body(kCommandReplySize, 'A');
  ASSERT_EQ(DecodeCommandReply(body, result, status), kRpcOk);
  EXPECT_EQ(std::strlen(result.szText), 1023u);  // never runs past its field

  int32_t value = 0;
  EXPECT_EQ(DecodeInt32Reply({1, 2, 3}, value), kRpcBadStubData);
  ASSERT_EQ(DecodeInt32Reply({0x60, 0x02, 0, 0}, value), kRpcOk);
  EXPECT_EQ(value, 608);
}

TEST(CommandReply, ResultCodeReadsLeadingDigitsOnly) {
  struct Case {
    const char code[3];
    int32_t value;
  };
  // Unlike atoi, no space or sign is skipped, so " 1" and "-1" give 0. Three digits fill the field
  // without a terminator and still read as 123.
  const Case cases[] = {{"", 0},   {"0", 0},  {"1", 1},      {"2", 2},       {"12", 12},
                        {"7x", 7}, {"x1", 0}, {" 1", 0},     {{'1', '2', '3'}, 123},
                        {"-1", 0}};
  for (const Case& c : cases) {
    CommandResult r{};
    std::memcpy(r.szCode, c.code, 3);
    std::memcpy(r.szText, "x", 2);
    EXPECT_EQ(ResultCode(r), c.value) << std::string(c.code, 3);
  }
}

TEST(Requests, TwoArgumentsInOrder) {
  EXPECT_EQ(Hex(EncodeTwoInt32(1, 0)), "0100000000000000");
  EXPECT_EQ(Hex(EncodeTwoInt32(0x12345678, -1)), "78563412ffffffff");
}
