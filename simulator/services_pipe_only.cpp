// The services of the 32-bit test build: only the library's pipe server.
#include "simulator/pipe_server.h"
#include "simulator/service.h"

namespace sim {

bool MakeServices(const Options& /*options*/, const Config& config, CallLog* log,
                  std::vector<std::unique_ptr<Service>>* services, std::string* error) {
  auto pipe = PipeServer::Create(config, log, error);
  if (!pipe) return false;
  services->push_back(std::move(pipe));
  return true;
}

}  // namespace sim
