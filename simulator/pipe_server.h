#pragma once
// Packetron's pipe server for the remote-control library: serves "\\.\pipe\PacketronPipe"
// (platform/local_pipe.h) and owns the request semaphore "PacketronExternalName". Each
// count released on the semaphore lets it read one fixed-size request from a client; it
// answers with a reply of the same size whose status (offset 4) follows the library's
// conventions: 1 = success, 0 for a mode switch (message 2), the state for a state query
// (message 1). Set requests are kept per connection and returned by the get requests.
// Configuration, section [pipe]: state, status.<code>, short_reply.<code> (config.h).
// One server per runtime folder: a second one refuses to start and leaves the first alone.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_marker.h"
#include "platform/named_semaphore.h"
#include "simulator/service.h"

namespace sim {

class PipeServer : public Service {
 public:
  // Reads the [pipe] settings; null with a message when one is wrong or unknown.
  static std::unique_ptr<PipeServer> Create(const Config& config, CallLog* log, std::string* error);
  ~PipeServer() override;

  const char* Name() const override { return "pipe"; }
  bool Start(std::string* error) override;
  void Stop() override;

  // The fixed size of each message code, 0 for an unknown code.
  static size_t MessageSize(int32_t code);

 private:
  PipeServer(CallLog* log) : log_(log) {}
  void Run();
  void AcceptClients();
  // Serves one readable client when a count was taken; without one, serves only requests
  // that have waited through earlier idle rounds with no count at all.
  void ServeReadable(bool signalled);
  // Reads and answers one request; false when the client is gone or misbehaved.
  bool Serve(int fd);
  int32_t Answer(uint8_t* message, size_t size);

  CallLog* log_;
  int32_t state_ = 0;
  std::map<int32_t, int32_t> status_;
  std::map<int32_t, size_t> short_reply_;

  std::unique_ptr<orc::platform::NamedMarker> instance_;
  std::unique_ptr<orc::platform::NamedSemaphore> semaphore_;
  int listen_fd_ = -1;
  std::vector<int> clients_;
  std::vector<pollfd> polls_;
  size_t next_client_ = 0;
  // Clients readable at consecutive idle rounds with no count in between, and for how many.
  std::map<int, int> uncounted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  // Records kept between set and get requests, per connection number 1 to 16.
  std::vector<uint8_t> senders_[17];
  std::vector<uint8_t> receivers_[17];
};

}  // namespace sim
