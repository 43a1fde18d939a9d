// The named-object stand-ins on their own: marker, counting semaphore, message pipe.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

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
  // Destroying the handle is what releases the name.
  held.reset();
  EXPECT_FALSE(NamedMarker::Exists("Solo"));
  // The returned handle is a temporary and is gone at the end of this statement.
  EXPECT_TRUE(NamedMarker::Create("Solo", &err));
  // Names with a slash or a leading dot are refused, as is an empty one; the objects live as files
  // in the runtime folder, so a name must not lead out of it.
  for (const char* bad : {"", "../x", "a/b", ".hidden"}) {
    EXPECT_FALSE(NamedMarker::Create(bad, &err)) << bad;
    EXPECT_EQ(err, EINVAL) << bad;
  }
}

TEST_F(NamedObjectsTest, SemaphoreCountsUpToItsMaximum) {
  int err = 0;
  EXPECT_FALSE(NamedSemaphore::Open("Count", &err));
  EXPECT_EQ(err, ENOENT);
  // Starts at 0 with a maximum of 2.
  auto owner = NamedSemaphore::Create("Count", 0, 2, &err);
  ASSERT_TRUE(owner);
  auto user = NamedSemaphore::Open("Count", &err);
  ASSERT_TRUE(user);
  EXPECT_FALSE(owner->Wait(20)) << "times out at zero";
  EXPECT_TRUE(user->Release(&err));
  EXPECT_TRUE(user->Release(&err));
  // A third release would exceed the maximum. It must fail without changing the count: the Wait
  // and TryWait below take exactly two, and the next try finds nothing.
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
  // Connects before anyone accepts. The connection waits in the listener's queue, which lets a
  // single thread play both sides.
  int client = orc::platform::PipeOpen("Msg", &err);
  ASSERT_GE(client, 0) << err;
  int peer = orc::platform::PipeAccept(server, &err);
  ASSERT_GE(peer, 0) << err;
  // Fifteen characters and the terminating zero, 16 bytes in all.
  char big[16] = "0123456789abcde";
  ASSERT_EQ(orc::platform::PipeWrite(client, big, 16, &err), 16);
  ASSERT_EQ(orc::platform::PipeWrite(client, big, 3, &err), 3);
  char buf[8];
  // The 16-byte message fills the 8-byte buffer and its rest is discarded. The next read therefore
  // returns the 3-byte message and not the leftover 8 bytes.
  EXPECT_EQ(orc::platform::PipeRead(peer, buf, 8, &err), 8);
  EXPECT_EQ(err, EMSGSIZE) << "an oversized message is reported";
  EXPECT_EQ(orc::platform::PipeRead(peer, buf, 8, &err), 3);
  EXPECT_EQ(err, 0) << "the next message is whole";
  ::close(peer);
  // The end of the connection reads as 0 bytes, and err is set to EPIPE to mark it.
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
  // The leftover socket file alone must not block the name. What counts is whether a server still
  // answers behind it, as the refusal above and the success here show together.
  int second = orc::platform::PipeListen("Live", &err);
  EXPECT_GE(second, 0) << "a name nobody serves is taken over";
  if (second >= 0) ::close(second);
}

// Servers and clients racing for one name: a client that finds the name can always connect,
// and exactly one of the servers that start together gets it.
TEST_F(NamedObjectsTest, PipeNameAppearsOnlyWhenItCanBeServedAndOnlyOnce) {
  // Repeated because the outcome depends on thread timing. The name is unlinked at the end of each
  // round, so every round starts without a socket file.
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> go{false};
    std::atomic<int> refused{0};
    std::thread prober([&] {
      // Spinning on the flag releases the prober and the servers at nearly the same moment.
      while (!go.load()) {
      }
      // A bounded number of tries, ended by the first connection. Not finding the name yet is
      // fine; only ECONNREFUSED is counted, since it would mean the name was visible before anyone
      // listened behind it.
      for (int i = 0; i < 2000; ++i) {
        int e = 0;
        int c = orc::platform::PipeOpen("Race", &e);
        if (c >= 0) {
          ::close(c);
          break;
        }
        if (e == ECONNREFUSED) refused.fetch_add(1);
      }
    });
    int fds[3];
    int errs[3] = {0, 0, 0};
    std::vector<std::thread> servers;
    for (int i = 0; i < 3; ++i)
      servers.emplace_back([&, i] {
        while (!go.load()) {
        }
        // Each thread writes only its own slot, and the slots are read after the joins, so no lock
        // is needed.
        fds[i] = orc::platform::PipeListen("Race", &errs[i]);
      });
    go = true;
    for (auto& t : servers) t.join();
    // Must come before the descriptors are closed: closing the winner while the prober still runs
    // would itself cause refused connections.
    prober.join();
    int served = 0;
    for (int i = 0; i < 3; ++i) {
      if (fds[i] >= 0) {
        ++served;
        ::close(fds[i]);
      } else {
        EXPECT_EQ(errs[i], EADDRINUSE);
      }
    }
    EXPECT_EQ(served, 1) << "round " << round;
    EXPECT_EQ(refused.load(), 0) << "round " << round;
    ::unlink(orc::platform::PipePath("Race").c_str());
  }
}


// The simulator's stderr with the environment changed for it only.
std::string SimRefusal(const std::string& dir, const std::string& env, int* status) {
  std::string err_path = dir + "/sim.err";
  // The shell applies the assignment and the redirection to this child alone. Through exec the
  // simulator takes over the shell's process, so pid and the reaped status are its own.
  pid_t pid = Spawn({"/bin/sh", "-c",
                     env + " exec '" + std::string(PACKETRON_SIM) + "' --port " + std::to_string(FreePort()) +
                         " 2>'" + err_path + "'"});
  *status = Reap(pid);
  // Read after the process has been reaped, so the text is complete.
  return ReadFile(err_path);
}

TEST_F(NamedObjectsTest, RuntimeFolderThatIsNotPrivateIsNamedWithItsFault) {
  struct Case {
    const char* what;
    std::string folder;
    std::string fault;
  };
  // The link's target is itself a private folder, so being a link is the only fault in that case.
  ASSERT_EQ(::mkdir((dir_ + "/real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir_ + "/real").c_str(), (dir_ + "/link").c_str()), 0);
  std::ofstream(dir_ + "/plain") << "x";
  std::vector<Case> cases = {
      {"symbolic link", dir_ + "/link", "is a symbolic link"},
      {"plain file", dir_ + "/plain", "is not a folder"},
  };
  // Only root can give a folder to another user. Any other user takes "/", which belongs to user 0
  // and so needs no preparation.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir((dir_ + "/theirs").c_str(), 0700), 0);
    ASSERT_EQ(::chown((dir_ + "/theirs").c_str(), 65534, 65534), 0);
    cases.push_back({"another owner", dir_ + "/theirs", "belongs to user 65534, not to you (user 0)"});
  } else {
    cases.push_back({"another owner", "/", "belongs to user 0, not to you"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = 0;
    std::string said = SimRefusal(dir_, "ORCHELON_RUNTIME_DIR='" + c.folder + "'", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(said.find("runtime folder " + c.folder + " " + c.fault), std::string::npos) << said;
    EXPECT_NE(said.find("set ORCHELON_RUNTIME_DIR to a private folder of your own"), std::string::npos) << said;
    // The generic errno text must not appear in the message.
    EXPECT_EQ(said.find("Invalid argument"), std::string::npos) << said;
  }
}

TEST_F(NamedObjectsTest, WithoutXdgRuntimeDirTheFolderIsInTheUsersHome) {
  const std::string home = dir_ + "/home";
  // The home folder is open to others at 0755, so the 0700 checked at the end must come from the
  // simulator.
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  std::string err_path = dir_ + "/sim.err";
  // env removes both variables and then becomes the simulator, so the SIGTERM sent to pid reaches
  // the simulator directly.
  pid_t pid = Spawn({"/usr/bin/env", "-u", "ORCHELON_RUNTIME_DIR", "-u", "XDG_RUNTIME_DIR", "HOME=" + home,
                     PACKETRON_SIM, "--port", std::to_string(FreePort())});
  char host[256] = {};
  // One byte is held back, so the zero-filled buffer stays terminated even for a long host name.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string folder = home + "/.cache/orchelon-run-" + host;
  // The pipe file is the sign that startup got through. The result is only stored here and
  // asserted after the process is stopped and reaped, so a failure leaves no simulator running.
  const bool served = WaitFor(folder + "/pipe.PacketronPipe", 10000);
  ::kill(pid, SIGTERM);
  int status = Reap(pid);
  ASSERT_TRUE(served) << "no pipe in " << folder;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of the folder would fail the next
  // check.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace pktest
