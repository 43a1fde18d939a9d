// What orchelon-cli run tells besides the trace, as a real process against packetron-sim:
// the trace file checked before the run and never left empty, how to get Packetron found,
// that the run started Packetron, and the summary line of each part.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <map>
#include <regex>

#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "link/window_exchange.h"
#include "scenario/scenario_file.h"
#include "tests/execution/execution_test_util.h"
#include "tests/link/link_test_support.h"

namespace orc::cli {
namespace {

using namespace orc::scenario;
using orc::execution::testing::Add;
using orc::execution::testing::Line;
using orc::execution::testing::RepeatLine;
using linktest::ReadFile;
namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliReportTest : public linktest::LinkEnvTest {
 protected:
  void SetUp() override {
    LinkEnvTest::SetUp();
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000\n\"UseLocalTime\"=dword:00000000");
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    LinkEnvTest::TearDown();
  }
  std::string Save(const Scenario& sc, const std::string& name = "run.scn") {
    std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  // orchelon-cli run SCENARIO ARGS...; stdout in *out, stderr in *err.
  int Cli(const std::string& scenario, std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR\"", ORC_CLI_PATH, "run", scenario});
    ::setenv("ERR", (dir_ / "cli.err").c_str(), 1);
    linktest::Child cli(args, (dir_ / "cli.out").string());
    int status = cli.Wait(60000);
    *out = ReadFile(dir_ / "cli.out");
    *err = ReadFile(dir_ / "cli.err");
    return status;
  }
  // A small file system of its own that is full but for `free_bytes`; empty when it cannot
  // be had (not root, or no mount allowed).
  fs::path FullDisk(size_t free_bytes) {
    fs::path at = dir_ / "disk";
    fs::create_directory(at);
    if (::geteuid() != 0 || ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) return {};
    mounted_ = at.string();
    linktest::WriteFile(at / "old.txt", "the previous trace\n");
    linktest::WriteFile(at / "filler", std::string(64 * 1024 - 4096 - free_bytes, 'x'));
    return at;
  }
  std::string mounted_;
};

TEST_F(CliReportTest, TraceTargetIsCheckedBeforeTheRunAndNeverLeftEmpty) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string scenario = Save(sc);
  linktest::WriteFile(dir_ / "ro.txt", "kept\n");
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(dir_ / "folder" / "run.txt");
  struct Case {
    std::string target;
    std::string reason;
    std::string named = "";  // the file the message names, when not the target
  } cases[] = {
      {(dir_ / "missing" / "t.txt").string(), "No such file or directory"},
      {(dir_ / "ro.txt").string(), "the file is read-only"},
      // A folder takes one trace file per scenario, NAME.txt: one it cannot take is refused.
      {(dir_ / "folder").string(), "Is a directory", (dir_ / "folder" / "run.txt").string()},
  };
  // Nothing listens on the port: a run that got under way would wait for minutes.
  const std::string port = std::to_string(linktest::UnusedPort());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string out, err;
    EXPECT_EQ(Cli(scenario, {"--attach", "--port", port, "--trace", c.target}, &out, &err), 2);
    EXPECT_EQ(err, "orchelon-cli: cannot write the trace file " + (c.named.empty() ? c.target : c.named) + ": " +
                       c.reason + "\n");
    EXPECT_EQ(out, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(ReadFile(dir_ / "ro.txt"), "kept\n");

  const fs::path disk = FullDisk(0);
  if (disk.empty()) GTEST_SKIP() << "no full disk to try: a small tmpfs needs root and the right to mount";
  std::string out, err;
  const std::string full = (disk / "t.txt").string();
  EXPECT_EQ(Cli(scenario, {"--attach", "--port", port, "--trace", full}, &out, &err), 2);
  EXPECT_EQ(err, "orchelon-cli: cannot write the trace file " + full + ": No space left on device\n");
  EXPECT_FALSE(fs::exists(full));

  // Room for the check but not for the trace: the write at the end fails, and neither a new
  // file nor a cut old one stays behind.
  ::umount2(mounted_.c_str(), MNT_DETACH);
  mounted_.clear();
  const fs::path small = FullDisk(4096);
  ASSERT_FALSE(small.empty());
  uint16_t sim_port = 0;
  StartSim("[rpc]\n", &sim_port);
  Scenario many;
  Add(many.generator, RepeatLine(200, true));
  Add(many.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(many.generator, Line(G_END_REPEAT, true));
  const std::string old = (small / "old.txt").string();
  EXPECT_EQ(Cli(Save(many, "many.scn"), {"--attach", "--port", std::to_string(sim_port), "--trace", old}, &out, &err), 2)
      << err;
  EXPECT_TRUE(Has(err, "orchelon-cli: cannot write the trace file " + old + ": No space left on device\n")) << err;
  EXPECT_EQ(ReadFile(old), "the previous trace\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(small)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "old.txt"}));
}

TEST_F(CliReportTest, NotInstalledSaysWhereThePathIsReadAndLaunchIsNamedAtTheEnd) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string scenario = Save(sc);
  std::string out, err;
  // The trace file of an earlier run is not emptied by a run that never started.
  const std::string earlier = (dir_ / "earlier.txt").string();
  linktest::WriteFile(earlier, "earlier run\n");
  EXPECT_EQ(Cli(scenario, {"--trace", earlier}, &out, &err), 4);
  EXPECT_EQ(ReadFile(earlier), "earlier run\n");
  EXPECT_TRUE(Has(err, "orchelon-cli: the run left no trace: " + earlier + " was not written\n")) << err;
  EXPECT_TRUE(Has(err, "orchelon-cli: Error: can't find the Packetron software on your computer. Please verify that "
                       "this software is installed.\norchelon-cli: Packetron's program is the value \"PACKETRONPATH\" of "
                       "the settings key HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings (file " +
                           (dir_ / "reg" / "HKEY_CURRENT_USER.reg").string()))
      << err;
  EXPECT_TRUE(Has(err, "orchelon-cli: To use a Packetron that is already running, give --attach")) << err;

  // Installed and not running: the run starts it, and says so.
  const uint16_t port = linktest::UnusedPort();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", port);
  PutUserSettings(std::string("\"OrchelonDebugLevel\"=dword:00000000\n\"RPCPORT\"=dword:") + hex +
                  "\n\"PACKETRONPATH\"=\"" + RegText(ORC_SIM_PATH) + "\"");
  const std::string started =
      std::string("orchelon-cli: this run started Packetron (") + ORC_SIM_PATH + "); it keeps running after the run\n";
  EXPECT_EQ(Cli(scenario, {}, &out, &err), 0) << err;
  EXPECT_TRUE(Has(err, started)) << err;
  // Running already: nothing to say.
  EXPECT_EQ(Cli(scenario, {}, &out, &err), 0) << err;
  EXPECT_FALSE(Has(err, "this run started Packetron")) << err;
  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  ASSERT_TRUE(session.Register(0));
  EXPECT_TRUE(link::ClosePacketron(session.Window()));
  EXPECT_TRUE(linktest::WaitFor([&] { return !fs::exists(dir_ / "run" / "pipe.Packetronnamedpipe"); }));
}

TEST_F(CliReportTest, EachPartEndsWithASummaryLine) {
  uint16_t port = 0;
  // Answering requests lose their connection; a warning in the Generator part.
  StartSim("[rpc]\ndrop_opnum = 1\nresult.18 = 1|0|Connections still closing\n", &port);
  Scenario sc;
  Add(sc.generator, RepeatLine(2, true));
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, Line(G_END_REPEAT, true));
  Add(sc.answering, Line(A_COMMENT, false));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  Add(sc.answering, Line(A_STOP_SNIFFER, false));
  std::string out, err;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port)}, &out, &err), 1) << err;
  EXPECT_TRUE(Has(err, "orchelon-cli: IP Generator Part: finished, 5 lines run, 2 warnings, 0 errors\n")) << err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, std::regex("orchelon-cli: IP Answering Part: failed on line 2 \\(STOP "
                                                   "RECEIVER\\), RPC status (\\d+): ([^,]+), 1 line run, 0 warnings, "
                                                   "1 error\n")))
      << err;
  const std::string status = m[1], words = m[2];
  const std::map<std::string, std::string> expected = {{"1722", "nothing listens on the port"},
                                                       {"1726", "Packetron stopped answering"},
                                                       {"1727", "the connection was lost"}};
  ASSERT_TRUE(expected.count(status)) << status;
  EXPECT_EQ(words, expected.at(status));
  // The trace texts themselves are as before.
  EXPECT_TRUE(Has(out, "STOP RECEIVER: Data link failed with Packetron. (RPC error code is " + std::string(m[1]))) << out;
}

}  // namespace
}  // namespace orc::cli
