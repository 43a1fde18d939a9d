#include "simulator/pipe_server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_pipe.h"

namespace sim {
namespace {

constexpr const char* kPipeName = "PacketronPipe";
constexpr const char* kSemaphoreName = "PacketronExternalName";
constexpr size_t kMaxMessage = 3272;
constexpr size_t kMaxClients = 64;
constexpr int kIdleMs = 100;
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
    long code = std::strtol(code_text.c_str(), &end, 10);
    if ((!is_status && !is_short) || code_text.empty() || *end != '\0' ||
        MessageSize(static_cast<int32_t>(code)) == 0) {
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
  // The semaphore first: a client that finds the pipe also finds the semaphore.
  semaphore_ = orc::platform::NamedSemaphore::Create(kSemaphoreName, 0, 0x7fffffff, &err);
  if (!semaphore_) {
    *error = std::string("cannot create semaphore ") + kSemaphoreName + ": " + std::strerror(err);
    return false;
  }
  listen_fd_ = orc::platform::PipeListen(kPipeName, &err);
  if (listen_fd_ < 0) {
    *error = std::string("cannot serve pipe ") + kPipeName + ": " + std::strerror(err);
    semaphore_->Unlink();
    semaphore_.reset();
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
  if (semaphore_) {
    semaphore_->Unlink();
    semaphore_.reset();
  }
}

void PipeServer::Run() {
  while (!stop_.load()) {
    bool signalled = semaphore_->Wait(kIdleMs);
    // A count is one request. Without one, serve whatever waits anyway: another client
    // draining the semaphore may have taken the count that belonged to it.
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
    clients_.push_back(fd);
  }
}

bool PipeServer::ServeReadable(bool one_only) {
  // One poll for new clients and waiting requests; the listening socket comes last.
  polls_.clear();
  for (int fd : clients_) polls_.push_back(pollfd{fd, POLLIN, 0});
  polls_.push_back(pollfd{listen_fd_, POLLIN, 0});
  if (::poll(polls_.data(), polls_.size(), 0) <= 0) return false;
  if (polls_.back().revents != 0) {
    AcceptClients();
    // A client accepted just now may already have written its request.
    polls_.clear();
    for (int fd : clients_) polls_.push_back(pollfd{fd, POLLIN, 0});
    if (::poll(polls_.data(), polls_.size(), 0) <= 0) return false;
  }
  auto& polls = polls_;
  bool served = false;
  std::vector<int> gone;
  size_t n = clients_.size();
  for (size_t k = 0; k < n; ++k) {
    size_t i = (next_client_ + k) % n;
    if (polls[i].revents == 0) continue;
    if (!Serve(clients_[i])) {
      gone.push_back(clients_[i]);
    } else {
      served = true;
    }
    if (one_only && served) {
      next_client_ = i + 1;
      break;
    }
  }
  for (int fd : gone) {
    ::close(fd);
    std::erase(clients_, fd);
  }
  if (!clients_.empty()) next_client_ %= clients_.size();
  return served;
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
  return orc::platform::PipeWrite(fd, message, reply, &err) == static_cast<long>(reply);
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
