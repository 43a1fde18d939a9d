// packetron-sim's pipe server against raw clients that break the protocol, its
// configuration errors and its clean end.
#include <fcntl.h>
#include <sys/socket.h>

#include "platform/local_pipe.h"
#include "platform/named_semaphore.h"
#include "simulator/config.h"
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

// Talks to packetron-sim's pipe server directly through the platform pipe and semaphore calls,
// without the client library. A test starts the simulator, opens "PacketronPipe", writes a
// request, normally releases "PacketronExternalName" once for it, and waits up to ten seconds
// before reading the reply. After a client misbehaves, a well-formed exchange on a new connection
// shows that the server still works. The configuration checks need no pipe: one calls the parser
// in this process, the other runs the simulator until it exits.
class SimPipeTest : public PacketronTest {};

TEST_F(SimPipeTest, MalformedRequestsAreAnsweredOrDroppedAndServingGoesOn) {
  StartSim();
  int err = 0;
  auto sem = orc::platform::NamedSemaphore::Open("PacketronExternalName", &err);
  ASSERT_TRUE(sem) << err;
  // The ASSERT macros return from the lambda only, so after a failure here the test goes on with
  // whatever is in `reply`. The semaphore is released after the write, one count for one request.
  auto exchange = [&](int fd, const std::vector<uint8_t>& req, std::vector<uint8_t>* reply) {
    ASSERT_EQ(orc::platform::PipeWrite(fd, req.data(), req.size(), &err), static_cast<long>(req.size()));
    ASSERT_TRUE(sem->Release(&err));
    // The dropped cases must pass this wait too: a connection closed by the server has to count as
    // readable, and the read after it then yields nothing.
    ASSERT_EQ(orc::platform::PipeWaitReadable(fd, 10000, &err), 1);
    reply->assign(4096, 0);
    long n = orc::platform::PipeRead(fd, reply->data(), reply->size(), &err);
    // A read error and an end of stream both leave the reply empty, which is what the dropped
    // cases look for.
    reply->resize(n < 0 ? 0 : static_cast<size_t>(n));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> request;
    bool dropped;
    int32_t status;
  };
  // Byte 0 carries the code and the other bytes stay zero. Code 13 is wrong here only by its
  // length: the next test sends it in 8 bytes and gets an answer, while this one has 10.
  std::vector<uint8_t> unknown(8, 0), wrong_size(10, 0), huge(4000, 0), get_cnx0(1492, 0);
  unknown[0] = 99;
  wrong_size[0] = 13;
  huge[0] = 12;
  get_cnx0[0] = 5;
  const Case cases[] = {
      {"three bytes", {1, 0, 0}, true, 0},
      {"larger than any message", huge, true, 0},
      {"unknown code", unknown, false, 6},
      {"size not the code's", wrong_size, false, 6},
      {"get connection 0", get_cnx0, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = orc::platform::PipeOpen("PacketronPipe", &err);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> reply;
    exchange(fd, c.request, &reply);
    if (c.dropped) {
      EXPECT_TRUE(reply.empty()) << "connection closed";
    } else {
      // An answer has the length of its request, even when it refuses it, with the status in bytes
      // 4 to 7.
      ASSERT_EQ(reply.size(), c.request.size());
      int32_t status;
      std::memcpy(&status, reply.data() + 4, 4);
      EXPECT_EQ(status, c.status);
    }
    ::close(fd);
  }
  // Still serving.
  int fd = orc::platform::PipeOpen("PacketronPipe", &err);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> reply;
  exchange(fd, {1, 0, 0, 0, 0, 0, 0, 0}, &reply);
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(reply[4], 4) << "the configured state";
  ::close(fd);

  StopSim();
  EXPECT_NE(::access((dir_ + "/run/pipe.PacketronPipe").c_str(), F_OK), 0);
  EXPECT_NE(::access((dir_ + "/run/sem.PacketronExternalName").c_str(), F_OK), 0);
}

TEST_F(SimPipeTest, RequestWhoseCountWasTakenIsStillServed) {
  // A client that drains the semaphore may take another client's count.
  expect_counted_ = false;
  StartSim();
  int err = 0;
  int fd = orc::platform::PipeOpen("PacketronPipe", &err);
  ASSERT_GE(fd, 0);
  // The other seven bytes are zero. No Release follows the write, so the server has a request to
  // read but no count to take for it.
  uint8_t req[8] = {13};
  ASSERT_EQ(orc::platform::PipeWrite(fd, req, 8, &err), 8);
  ASSERT_EQ(orc::platform::PipeWaitReadable(fd, 10000, &err), 1);
  uint8_t reply[8];
  EXPECT_EQ(orc::platform::PipeRead(fd, reply, 8, &err), 8);
  EXPECT_EQ(reply[4], 1);
  ::close(fd);
  EXPECT_TRUE(LogHas("served without a count"));
}

TEST_F(SimPipeTest, ClientThatNeverReadsItsRepliesIsDroppedAndOthersAreServed) {
  StartSim();
  int err = 0;
  auto sem = orc::platform::NamedSemaphore::Open("PacketronExternalName", &err);
  ASSERT_TRUE(sem) << err;
  int hog = orc::platform::PipeOpen("PacketronPipe", &err);
  ASSERT_GE(hog, 0);
  // Without O_NONBLOCK the write below would block the test for good once the server stops reading
  // and the buffers fill.
  ASSERT_EQ(::fcntl(hog, F_SETFL, ::fcntl(hog, F_GETFL) | O_NONBLOCK), 0);
  // Requests, each signalled, until the server gives up on the replies piling up here.
  uint8_t req[8] = {1};
  bool dropped = false;
  // The bound ends the test if the server never gives up. A full pipe costs one attempt and a
  // millisecond, so 20000 attempts allow some twenty seconds of waiting.
  for (int i = 0; i < 20000 && !dropped; ++i) {
    if (orc::platform::PipeWrite(hog, req, sizeof(req), &err) == 8) {
      ASSERT_TRUE(sem->Release(&err));
    } else if (err == EAGAIN) {
      ::usleep(1000);
    } else {
      // An error other than EAGAIN means the server's end is gone.
      dropped = true;
    }
  }
  EXPECT_TRUE(dropped) << "the server never dropped a client that does not read";
  ::close(hog);

  int fd = orc::platform::PipeOpen("PacketronPipe", &err);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(orc::platform::PipeWrite(fd, req, sizeof(req), &err), 8);
  ASSERT_TRUE(sem->Release(&err));
  ASSERT_EQ(orc::platform::PipeWaitReadable(fd, 10000, &err), 1) << "the server is stuck";
  uint8_t reply[8] = {};
  EXPECT_EQ(orc::platform::PipeRead(fd, reply, sizeof(reply), &err), 8);
  EXPECT_EQ(reply[4], 4);
  ::close(fd);
  EXPECT_TRUE(LogHas("client dropped: it does not read its replies"));
}

TEST(SimConfigTest, NumbersAreDecimalOrExplicitHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  // A leading zero does not mean octal: "010" is 10 and "08" is valid. The last digit of
  // 9223372036854775808 takes it one past INT64_MAX, so it must fail rather than wrap or clamp.
  const Case cases[] = {
      {"10", true, 10},
      {"010", true, 10},
      {"08", true, 8},
      {"0x10", true, 16},
      {"0X1f", true, 31},
      {"-0x10", true, -16},
      {"-5", true, -5},
      {"+7", true, 7},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"0x", false, 0},
      {"0b1", false, 0},
      {"1 2", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
      {"0x-1", false, 0},
      {"", false, 0},
      {"busy", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sim::Config config;
    config.Set("k", c.text);
    int64_t value = 0;
    std::string error;
    // The limits span the whole int64_t range, so a refusal comes from the text itself and not
    // from a setting's own range.
    EXPECT_EQ(config.GetInt("k", 0, INT64_MIN, INT64_MAX, &value, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(SimPipeTest, BadConfigurationIsRefusedWithItsReason) {
  struct Case {
    const char* config;
    const char* reason;
  };
  // The long codes catch a cut to 32 bits: 4294967297 would become 1 and -4294967283 would become
  // 13, both accepted codes. A short reply of 9 bytes is refused because code 13's message has
  // only 8.
  const Case cases[] = {
      {"[pipe]\nstatus.99 = 1\n", "unknown setting pipe.status.99"},
      {"[pipe]\nstatus.4294967297 = 1\n", "unknown setting pipe.status.4294967297"},
      {"[pipe]\nshort_reply.-4294967283 = 1\n", "unknown setting pipe.short_reply.-4294967283"},
      {"[pipe]\nstate = 0x\n", "pipe.state"},
      {"[pipe]\nstate = busy\n", "pipe.state"},
      {"[pipe]\nshort_reply.13 = 9\n", "pipe.short_reply.13"},
      {"[pipe\n", "malformed section"},
      {"state\n", "expected \"key = value\""},
  };
  auto refused = [&](const std::string& config_path, const char* reason) {
    // Bounded: a simulator that wrongly starts would otherwise serve for ever.
    std::string cmd = "timeout 10 " + std::string(PACKETRON_SIM) + " --port " +
                      std::to_string(FreePort()) + " --config '" + config_path + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), p) != nullptr) out += buf;
    int status = ::pclose(p);
    // `timeout` exits with 124 when it has to end the command, so a simulator that wrongly keeps
    // running cannot pass for a refusal.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find(reason), std::string::npos) << out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator reads it, and opening it again empties it of the previous case.
    std::ofstream(dir_ + "/bad.conf") << c.config;
    refused(dir_ + "/bad.conf", c.reason);
  }
  refused(dir_, "is a folder");
  refused(dir_ + "/missing.conf", "cannot read configuration file");
}

}  // namespace
}  // namespace pktest
