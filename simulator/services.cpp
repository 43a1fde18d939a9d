// The services of the full simulator.
#include "simulator/pipe_server.h"
#include "simulator/rpc_server.h"
#include "simulator/service.h"

namespace sim {

// The RPC server comes last, so main's reverse order stops it first. On failure, services added
// earlier stay in the list and *error comes from the failing Create.
bool MakeServices(const Options& options, const Config& config, CallLog* log,
                  std::vector<std::unique_ptr<Service>>* services, std::string* error) {
  auto pipe = PipeServer::Create(config, log, error);
  if (!pipe) return false;
  services->push_back(std::move(pipe));
  auto rpc = RpcService::Create(options, config, log, error);
  if (!rpc) return false;
  services->push_back(std::move(rpc));
  return true;
}

}  // namespace sim
