#pragma once
// Packetron's RPC server and the named objects of a running Packetron: serves interface
// 5e905910-710f-4308-a8f4-79b80774f272 v1.0 on 127.0.0.1, holds the presence pipe
// "Packetronnamedpipe" and the marker "PacketronInternalSemaphore", and serves its main
// window as the pipe "PacketronWindow.<handle>" (link/packetron_window.h), whose close
// request ends the simulator as SIGTERM does.
//
// Configuration, section [rpc] (config.h); with none it is a compatible, idle Packetron:
//   version = 608                  GetServerVersion
//   states = 3, 3, 0               successive GetServerState values, the last one repeats
//   result.13 = 2|-1|No route      per command code: szCode|status|szText
//   delay_ms = 0                   wait before answering every call
//   drop_call = N                  close the connection instead of answering the Nth call
//   drop_opnum = K                 close the connection instead of answering opnum K
//   freeze_opnum = K               from the first call of opnum K on, answer no call at all
//   fault_call.N = S               answer the Nth call with a fault PDU of status S
//   fault_opnum.K = S              answer every call of opnum K with a fault of status S
//   window = H                     the main window handle handed out (default: process id)
// Calls are counted from 1 over all connections. Every call is logged (channel "rpc",
// code = opnum, request = the request stub).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dcerpc_server.h"
#include "platform/named_marker.h"
#include "simulator/service.h"

namespace sim {

// The port the RPC server takes when --port is not given: "RPCPORT" of the settings key
// in the tool's registry store, else 1001.
int DefaultRpcPort();

class RpcService : public Service {
 public:
  struct Result {
    std::string code = "0";
    int32_t status = 0;
    std::string text;
  };

  static std::unique_ptr<RpcService> Create(const Options& options, const Config& config,
                                            CallLog* log, std::string* error);
  ~RpcService() override;

  const char* Name() const override { return "rpc"; }
  bool Start(std::string* error) override;
  void Stop() override;

 private:
  RpcService(CallLog* log) : log_(log) {}
  orc::platform::RpcReply Handle(uint16_t opnum, const std::vector<uint8_t>& stub);
  orc::platform::RpcReply Answer(uint16_t opnum, const std::vector<uint8_t>& stub);
  void ServePipes();
  // Reads and acts on one window request; false when the client is done (closed, or a
  // request that is not whole).
  bool ServeWindowClient(int fd);

  CallLog* log_;
  int port_ = 1001;
  int32_t version_ = 608;
  std::vector<int32_t> states_{0};
  std::map<int32_t, Result> results_;
  int64_t delay_ms_ = 0;
  int64_t drop_call_ = 0;
  int64_t drop_opnum_ = -1;
  int64_t freeze_opnum_ = -1;
  std::atomic<bool> frozen_{false};
  std::map<int64_t, uint32_t> fault_call_;
  std::map<int64_t, uint32_t> fault_opnum_;
  int32_t window_ = 0;

  std::atomic<uint64_t> calls_{0};
  std::atomic<size_t> state_index_{0};
  std::unique_ptr<orc::platform::RpcServer> server_;
  std::unique_ptr<orc::platform::NamedMarker> marker_;
  int presence_fd_ = -1;
  int window_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread pipe_thread_;
};

}  // namespace sim
