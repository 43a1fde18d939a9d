#pragma once
// One server inside packetron-sim (the library's pipe, the RPC server, ...). main starts
// every service MakeServices returns, waits for SIGTERM or SIGINT and stops them in
// reverse order.
#include <memory>
#include <string>
#include <vector>

#include "simulator/call_log.h"
#include "simulator/config.h"

namespace sim {

struct Options {
  int port = 1001;             // --port: the RPC endpoint
  std::string config_path;     // --config
  std::string log_path;        // --log
  bool from_automation = false;  // -FROMAUTOMATION: started by the automation tool
};

class Service {
 public:
  virtual ~Service() = default;
  virtual const char* Name() const = 0;
  // Creates the service's named objects and starts serving on its own thread.
  virtual bool Start(std::string* error) = 0;
  // Stops serving and removes the named objects; safe to call when Start failed.
  virtual void Stop() = 0;
};

// The services of this build, configured from `config`; null entries never appear.
// False with a message when the configuration is wrong for one of them.
bool MakeServices(const Options& options, const Config& config, CallLog* log,
                  std::vector<std::unique_ptr<Service>>* services, std::string* error);

}  // namespace sim
