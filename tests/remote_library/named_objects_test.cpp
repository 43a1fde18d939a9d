// The named-object stand-ins on their own: marker, counting semaphore, message pipe.
#include <sys/socket.h>

#include "platform/local_pipe.h"
#include "platform/named_marker.h"
#include "platform/named_semaphore.h"
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

using orc::platform::NamedMarker;
using orc::platform::NamedSemaphore;

class NamedObjectsTest : public PacketronTest {};

TEST_F(NamedObjectsTest, MarkerExistsWhileHeldAndIsHeldOnce) {
  int err = 0;
  EXPECT_FALSE(NamedMarker::Exists("Solo"));
  auto held = NamedMarker::Create("Solo", &err);
  ASSERT_TRUE(held);
  EXPECT_TRUE(NamedMarker::Exists("Solo"));
  EXPECT_FALSE(NamedMarker::Create("Solo", &err));
  EXPECT_EQ(err, EEXIST) << "a second hold fails, in the holding process too";
  EXPECT_FALSE(NamedMarker::Exists("Other"));
  held.reset();
  EXPECT_FALSE(NamedMarker::Exists("Solo"));
  EXPECT_TRUE(NamedMarker::Create("Solo", &err));
  for (const char* bad : {"", "../x", "a/b", ".hidden"}) {
    EXPECT_FALSE(NamedMarker::Create(bad, &err)) << bad;
    EXPECT_EQ(err, EINVAL) << bad;
  }
}

TEST_F(NamedObjectsTest, SemaphoreCountsUpToItsMaximum) {
  int err = 0;
  EXPECT_FALSE(NamedSemaphore::Open("Count", &err));
  EXPECT_EQ(err, ENOENT);
  auto owner = NamedSemaphore::Create("Count", 0, 2, &err);
  ASSERT_TRUE(owner);
  auto user = NamedSemaphore::Open("Count", &err);
  ASSERT_TRUE(user);
  EXPECT_FALSE(owner->Wait(20)) << "times out at zero";
  EXPECT_TRUE(user->Release(&err));
  EXPECT_TRUE(user->Release(&err));
  EXPECT_FALSE(user->Release(&err));
  EXPECT_EQ(err, EOVERFLOW);
  EXPECT_TRUE(owner->Wait(1000));
  EXPECT_TRUE(owner->TryWait());
  EXPECT_FALSE(owner->TryWait());
  // A file that is not a semaphore is refused, not mapped.
  std::ofstream(dir_ + "/run/sem.Junk") << "x";
  EXPECT_FALSE(NamedSemaphore::Open("Junk", &err));
  EXPECT_EQ(err, EINVAL);
}

TEST_F(NamedObjectsTest, PipeKeepsMessageBoundaries) {
  int err = 0;
  int server = orc::platform::PipeListen("Msg", &err);
  ASSERT_GE(server, 0) << err;
  int client = orc::platform::PipeOpen("Msg", &err);
  ASSERT_GE(client, 0) << err;
  int peer = orc::platform::PipeAccept(server, &err);
  ASSERT_GE(peer, 0) << err;
  char big[16] = "0123456789abcde";
  ASSERT_EQ(orc::platform::PipeWrite(client, big, 16, &err), 16);
  ASSERT_EQ(orc::platform::PipeWrite(client, big, 3, &err), 3);
  char buf[8];
  EXPECT_EQ(orc::platform::PipeRead(peer, buf, 8, &err), 8);
  EXPECT_EQ(err, EMSGSIZE) << "an oversized message is reported";
  EXPECT_EQ(orc::platform::PipeRead(peer, buf, 8, &err), 3);
  EXPECT_EQ(err, 0) << "the next message is whole";
  ::close(peer);
  EXPECT_EQ(orc::platform::PipeRead(client, buf, 8, &err), 0);
  EXPECT_EQ(err, EPIPE);
  EXPECT_EQ(orc::platform::PipeWrite(client, big, 4, &err), -1) << "and no SIGPIPE";
  EXPECT_EQ(err, EPIPE);
  ::close(client);
  ::close(server);
  EXPECT_LT(orc::platform::PipeOpen("Msg", &err), 0);
}

TEST_F(NamedObjectsTest, PipeNameOfALiveServerIsNotTakenOver) {
  int err = 0;
  int first = orc::platform::PipeListen("Live", &err);
  ASSERT_GE(first, 0) << err;
  EXPECT_EQ(orc::platform::PipeListen("Live", &err), -1);
  EXPECT_EQ(err, EADDRINUSE);
  int client = orc::platform::PipeOpen("Live", &err);
  EXPECT_GE(client, 0) << "the name still leads to the first server";
  if (client >= 0) ::close(client);
  ::close(first);  // its socket file stays behind, as after a crash
  int second = orc::platform::PipeListen("Live", &err);
  EXPECT_GE(second, 0) << "a name nobody serves is taken over";
  if (second >= 0) ::close(second);
}

}  // namespace
}  // namespace pktest
