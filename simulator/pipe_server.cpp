#include "simulator/pipe_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_pipe.h"
#include "platform/descriptors.h"
#include "platform/runtime_dir.h"

namespace sim {
namespace {

constexpr const char* kPipeName = "PacketronPipe";
constexpr const char* kSemaphoreName = "PacketronExternalName";
constexpr const char* kInstanceName = "PacketronPipeServer";
constexpr size_t kMaxMessage = 3272;
constexpr size_t kMaxClients = 64;
constexpr int kIdleMs = 100;
// Idle rounds a request must wait through without any count before it is served anyway.
constexpr int kUncountedRounds = 2;
constexpr int32_t kStatusInvalid = 6;
constexpr size_t kRecordBytes = 1480;  // what a get request carries after its 12-byte head

int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

size_t PipeServer::MessageSize(int32_t code) {
  static const size_t kSizes[] = {0,   8,    12,   268, 268, 1492, 1492, 1492, 1760,
                                  16,  16,   20,   3272, 8,  8,    272,  12,   12};
  if (code < 1 || code > 17) return 0;
  return kSizes[code];
}

std::unique_ptr<PipeServer> PipeServer::Create(const Config& config, CallLog* log,
                                               std::string* error) {
  std::unique_ptr<PipeServer> server(new PipeServer(log));
  int64_t value = 0;
  if (!config.GetInt("pipe.state", 0, INT32_MIN, INT32_MAX, &value, error)) return nullptr;
  server->state_ = static_cast<int32_t>(value);
  for (const std::string& key : config.KeysWithPrefix("pipe.")) {
    std::string name = key.substr(5);
    if (name == "state") continue;
    bool is_status = name.rfind("status.", 0) == 0;
    bool is_short = name.rfind("short_reply.", 0) == 0;
    std::string code_text = name.substr(name.find('.') + 1);
    char* end = nullptr;
    errno = 0;
    long long code = std::strtoll(code_text.c_str(), &end, 10);
    // The range is checked before the narrowing, so 4294967297 is not taken for 1.
    if ((!is_status && !is_short) || code_text.empty() || *end != '\0' || errno != 0 ||
        code < 1 || code > 17) {
      *error = "unknown setting " + key + " (expected pipe.state, pipe.status.<1-17> or "
               "pipe.short_reply.<1-17>)";
      return nullptr;
    }
    if (is_status) {
      if (!config.GetInt(key, 0, INT32_MIN, INT32_MAX, &value, error)) return nullptr;
      server->status_[static_cast<int32_t>(code)] = static_cast<int32_t>(value);
    } else {
      int64_t size = MessageSize(static_cast<int32_t>(code));
      if (!config.GetInt(key, 0, 0, size, &value, error)) return nullptr;
      server->short_reply_[static_cast<int32_t>(code)] = static_cast<size_t>(value);
    }
  }
  return server;
}

PipeServer::~PipeServer() { Stop(); }

bool PipeServer::Start(std::string* error) {
  int err = 0;
  // Before any name is touched: a second server would replace the first one's semaphore
  // and pipe under the feet of its clients.
  instance_ = orc::platform::NamedMarker::Create(kInstanceName, &err);
  if (!instance_) {
    *error = err == EEXIST ? std::string("another pipe server already serves this runtime folder")
                           : std::string("cannot hold ") + kInstanceName + ": " + orc::platform::RuntimeErrorText(err);
    return false;
  }
  // The semaphore first: a client that finds the pipe also finds the semaphore.
  semaphore_ = orc::platform::NamedSemaphore::Create(kSemaphoreName, 0, 0x7fffffff, &err);
  if (!semaphore_) {
    *error = std::string("cannot create semaphore ") + kSemaphoreName + ": " + orc::platform::RuntimeErrorText(err);
    instance_.reset();
    return false;
  }
  listen_fd_ = orc::platform::PipeListen(kPipeName, &err);
  if (listen_fd_ < 0) {
    *error = std::string("cannot serve pipe ") + kPipeName + ": " + orc::platform::RuntimeErrorText(err);
    semaphore_->Unlink();
    semaphore_.reset();
    instance_.reset();
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PipeServer::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  for (int fd : clients_) ::close(fd);
  clients_.clear();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(orc::platform::PipePath(kPipeName).c_str());
    listen_fd_ = -1;
  }
  // Only names this server created: a server that could not start has none.
  if (semaphore_) {
    semaphore_->Unlink();
    semaphore_.reset();
  }
  instance_.reset();
}

void PipeServer::Run() {
  while (!stop_.load()) {
    bool signalled = semaphore_->Wait(kIdleMs);
    // A count is one request. Without one, a request that keeps waiting is served anyway:
    // another client draining the semaphore may have taken the count that belonged to it.
    ServeReadable(signalled);
  }
}

void PipeServer::AcceptClients() {
  for (;;) {
    int err = 0;
    int fd = orc::platform::PipeAccept(listen_fd_, &err);
    if (fd < 0) return;
    if (clients_.size() >= kMaxClients) {
      log_->Event("pipe", "client refused: too many clients");
      ::close(fd);
      continue;
    }
    if (!orc::platform::HasSpareDescriptors(fd)) {
      log_->Event("pipe", "client refused: out of descriptors");
      ::close(fd);
      continue;
    }
    // Replies never wait: a client that does not read them must not stall the others.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      ::close(fd);
      continue;
    }
    clients_.push_back(fd);
  }
}

void PipeServer::ServeReadable(bool signalled) {
  if (signalled) uncounted_.clear();
  // One poll for new clients and waiting requests; the listening socket comes last.
  polls_.clear();
  for (int fd : clients_) polls_.push_back(pollfd{fd, POLLIN, 0});
  polls_.push_back(pollfd{listen_fd_, POLLIN, 0});
  int ready = ::poll(polls_.data(), polls_.size(), 0);
  if (ready > 0 && polls_.back().revents != 0) {
    AcceptClients();
    // A client accepted just now may already have written its request.
    polls_.clear();
    for (int fd : clients_) polls_.push_back(pollfd{fd, POLLIN, 0});
    ready = ::poll(polls_.data(), polls_.size(), 0);
  }
  if (ready <= 0) {
    uncounted_.clear();
    return;
  }
  auto& polls = polls_;
  std::vector<int> gone;
  std::map<int, int> still_uncounted;
  size_t n = clients_.size();
  for (size_t k = 0; k < n; ++k) {
    size_t i = (next_client_ + k) % n;
    if (polls[i].revents == 0) continue;
    int fd = clients_[i];
    if (!signalled) {
      // A client that has hung up has no request: it goes without waiting any longer.
      uint8_t first = 0;
      ssize_t peeked = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        gone.push_back(fd);
        continue;
      }
      if (peeked < 0) continue;
      auto it = uncounted_.find(fd);
      int rounds = (it == uncounted_.end() ? 0 : it->second) + 1;
      if (rounds <= kUncountedRounds) {
        still_uncounted[fd] = rounds;
        continue;
      }
      log_->Event("pipe", "request served without a count");
    }
    bool served = Serve(fd);
    if (!served) gone.push_back(fd);
    if (signalled && served) {
      next_client_ = i + 1;
      break;
    }
  }
  if (!signalled) uncounted_ = std::move(still_uncounted);
  for (int fd : gone) {
    ::close(fd);
    std::erase(clients_, fd);
    uncounted_.erase(fd);
  }
  if (!clients_.empty()) next_client_ %= clients_.size();
}

bool PipeServer::Serve(int fd) {
  uint8_t message[kMaxMessage];
  int err = 0;
  long got = orc::platform::PipeRead(fd, message, sizeof(message), &err);
  if (got <= 0) return false;  // closed or broken
  if (err == EMSGSIZE || got < 8) {
    log_->Event("pipe", "client dropped: request of a size no message has");
    return false;
  }
  size_t size = static_cast<size_t>(got);
  int32_t code = ReadI32(message);
  log_->Record("pipe", code, message, size);
  WriteI32(message + 4, Answer(message, size));
  size_t reply = size;
  if (auto it = short_reply_.find(code); it != short_reply_.end() && it->second < size) {
    reply = it->second;
  }
  if (orc::platform::PipeWrite(fd, message, reply, &err) == static_cast<long>(reply)) return true;
  if (err == EAGAIN || err == EWOULDBLOCK) {
    log_->Event("pipe", "client dropped: it does not read its replies");
  }
  return false;
}

int32_t PipeServer::Answer(uint8_t* message, size_t size) {
  int32_t code = ReadI32(message);
  if (MessageSize(code) != size) return kStatusInvalid;
  int32_t status = code == 2 ? 0 : (code == 1 ? state_ : 1);
  if (auto it = status_.find(code); it != status_.end()) status = it->second;
  if (code >= 5 && code <= 8) {
    int32_t cnx = ReadI32(message + 8);
    if (cnx < 1 || cnx > 16) return kStatusInvalid;
    if (code == 7) senders_[cnx].assign(message + 12, message + size);
    if (code == 8) receivers_[cnx].assign(message + 12, message + size);
    if (code == 5 || code == 6) {
      const std::vector<uint8_t>& kept = code == 5 ? senders_[cnx] : receivers_[cnx];
      std::memset(message + 12, 0, kRecordBytes);
      if (!kept.empty()) std::memcpy(message + 12, kept.data(), std::min(kept.size(), kRecordBytes));
    }
  }
  return status;
}

}  // namespace sim
