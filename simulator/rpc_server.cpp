/*
 * Simulates Packetron from the rpc.* settings: RPC calls go to one handler per opnum, while a
 * single polling thread serves the presence pipe and the window pipe. Create turns the settings
 * into members that the serving code only reads; Start then opens the marker, the RPC server and
 * the pipes, and Stop takes them down. A call passes through Handle, which counts and logs it and
 * applies the configured delay, freeze, drop or fault, and then Answer, which builds the normal
 * reply. The stop flag ends both the pipe loop and handlers held by a freeze.
 */
#include "simulator/rpc_server.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "link/packetron_messages.h"
#include "link/packetron_process.h"
#include "link/packetron_window.h"
#include "platform/local_pipe.h"
#include "platform/registry.h"
#include "platform/runtime_dir.h"
#include "platform/descriptors.h"

namespace sim {

using orc::platform::RpcReply;
namespace link = orc::link;

namespace {

constexpr const char* kMarkerName = "PacketronInternalSemaphore";
constexpr const char* kSettingsKey = "SOFTWARE\\Quillon\\Packetron\\Settings";
constexpr int kIdleMs = 100;
constexpr size_t kMaxWindowClients = 16;
// A window client sends its requests as soon as it has connected. One that stays silent this
// long is dropped, so that silent clients cannot hold every place a close request needs.
constexpr auto kWindowClientSilence = std::chrono::seconds(2);
// Pause after a failed accept that is not an empty queue (out of descriptors, say): the
// listening socket stays readable, and polling it again at once would only spin.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// Bounds one round of accepting, so that a stream of newcomers cannot keep the loop from the
// clients it already has.
constexpr int kAcceptsPerRound = 64;

// Takes the clients waiting on `listen_fd`, at most kAcceptsPerRound of them. False when
// accepting failed for another reason than an empty queue.
template <typename Take>
bool AcceptWaiting(int listen_fd, Take take) {
  for (int i = 0; i < kAcceptsPerRound; ++i) {
    int err = 0;
    int c = orc::platform::PipeAccept(listen_fd, &err);
    if (c >= 0) {
      if (orc::platform::HasSpareDescriptors(c)) {
        take(c);
      } else {
        orc::platform::PipeClose(c, &err);  // refused: the process keeps descriptors to spare
      }
      continue;
    }
    if (err == EINTR) continue;
    return err == EAGAIN;
  }
  // Reaching the cap counts as success: clients still queued keep the socket readable, so the next
  // poll returns at once and goes on with them.
  return true;
}

// The whole text must be one number within min..max, apart from blanks around it; on failure *out
// keeps its value.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  std::string t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would refuse
  // a good number.
  errno = 0;
  // "0x1F" gives 31 and "010" gives 10, since a leading zero does not select octal. "-0x10" is
  // read as decimal, stops at the x and is refused.
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno != 0 || v < min || v > max) return false;
  *out = v;
  return true;
}

// "fault_call.3" with the prefix "fault_call." gives 3. A number outside the range also returns
// false, so Create reports such a name as an unknown setting, not as an invalid value.
bool Suffix(const std::string& name, const std::string& prefix, int64_t min, int64_t max,
            int64_t* out) {
  return name.rfind(prefix, 0) == 0 && ParseNumber(name.substr(prefix.size()), min, max, out);
}

}  // namespace

int DefaultRpcPort() {
  orc::platform::RegKey key;
  if (orc::platform::RegKey::Open(orc::platform::RegHive::CURRENT_USER, kSettingsKey, key).Ok()) {
    if (const auto* v = key.Find("RPCPORT"); v != nullptr && !v->Empty()) {
      uint32_t port = v->FirstDword();
      if (port >= 1 && port <= 65535) return static_cast<int>(port);
    }
  }
  return 1001;
}

// Opens nothing: the first bad setting returns null with *error filled, before any named object
// exists.
std::unique_ptr<RpcService> RpcService::Create(const Options& options, const Config& config,
                                               CallLog* log, std::string* error) {
  std::unique_ptr<RpcService> s(new RpcService(log));
  s->port_ = options.port > 0 ? options.port : DefaultRpcPort();
  // Set before the settings are read, so that rpc.window can replace it.
  s->window_ = static_cast<int32_t>(::getpid());
  for (const std::string& key : config.KeysWithPrefix("rpc.")) {
    const std::string name = key.substr(4);
    const std::string value = *config.Get(key);
    int64_t n = 0, v = 0;
    bool ok = true;
    if (name == "version") {
      ok = ParseNumber(value, INT32_MIN, INT32_MAX, &v);
      s->version_ = static_cast<int32_t>(v);
    } else if (name == "states") {
      s->states_.clear();
      std::string item;
      std::stringstream in(value);
      // "3, 3, 0" gives three items, their blanks trimmed by ParseNumber; "3,,0" fails on the
      // empty item in the middle.
      while (ok && std::getline(in, item, ',')) {
        ok = ParseNumber(item, INT32_MIN, INT32_MAX, &v);
        s->states_.push_back(static_cast<int32_t>(v));
      }
      // Answer indexes up to states_.size() - 1, which would wrap around on an empty list.
      ok = ok && !s->states_.empty();
    } else if (name == "delay_ms") {
      ok = ParseNumber(value, 0, 600000, &s->delay_ms_);
    } else if (name == "drop_call") {
      ok = ParseNumber(value, 1, INT64_MAX, &s->drop_call_);
    } else if (name == "freeze_opnum") {
      ok = ParseNumber(value, 0, 65535, &s->freeze_opnum_);
    } else if (name == "drop_opnum") {
      ok = ParseNumber(value, 0, 65535, &s->drop_opnum_);
    } else if (name == "window") {
      // Taken as unsigned and stored with the same bits, so 4294967295 becomes -1. Zero is
      // refused; Answer returns it when no handle is handed out.
      ok = ParseNumber(value, 1, UINT32_MAX, &v);
      s->window_ = static_cast<int32_t>(static_cast<uint32_t>(v));
    } else if (Suffix(name, "fault_call.", 1, INT64_MAX, &n)) {
      ok = ParseNumber(value, 1, UINT32_MAX, &v);
      s->fault_call_[n] = static_cast<uint32_t>(v);
    } else if (Suffix(name, "fault_opnum.", 0, 65535, &n)) {
      ok = ParseNumber(value, 1, UINT32_MAX, &v);
      s->fault_opnum_[n] = static_cast<uint32_t>(v);
    } else if (Suffix(name, "result.", 0, 47, &n)) {
      // For "2|-1|No route" the bars are at 1 and 4, so the status is the 2 characters from
      // position 2, "-1". The code may have at most 3 characters, and bars after the second belong
      // to the text.
      size_t bar1 = value.find('|');
      size_t bar2 = bar1 == std::string::npos ? bar1 : value.find('|', bar1 + 1);
      ok = bar2 != std::string::npos && bar1 <= 3 &&
           ParseNumber(value.substr(bar1 + 1, bar2 - bar1 - 1), INT32_MIN, INT32_MAX, &v);
      if (ok) s->results_[static_cast<int32_t>(n)] = {value.substr(0, bar1), static_cast<int32_t>(v),
                                                      value.substr(bar2 + 1, 1023)};
    } else {
      *error = "unknown setting " + key + " (expected rpc.version, rpc.states, rpc.result.<code>, "
               "rpc.delay_ms, rpc.drop_call, rpc.drop_opnum, rpc.freeze_opnum, rpc.fault_call.<n>, "
               "rpc.fault_opnum.<opnum> or rpc.window)";
      return nullptr;
    }
    if (!ok) {
      *error = "invalid value \"" + value + "\" for " + key;
      return nullptr;
    }
  }
  return s;
}

RpcService::~RpcService() { Stop(); }

// A failure returns at once and leaves what is already open to Stop, which checks each piece
// before releasing it.
bool RpcService::Start(std::string* error) {
  int err = 0;
  marker_ = orc::platform::NamedMarker::Create(kMarkerName, &err);
  if (!marker_) {
    *error = std::string("cannot hold ") + kMarkerName + ": " + orc::platform::RuntimeErrorText(err);
    return false;
  }
  orc::platform::RpcInterfaceId iface;
  orc::platform::ParseRpcUuid(link::kPacketronInterfaceUuid, iface.uuid);
  iface.major = link::kPacketronInterfaceMajor;
  iface.minor = link::kPacketronInterfaceMinor;
  server_ = std::make_unique<orc::platform::RpcServer>(iface);
  // op is captured by value because the handlers run long after the loop variable is gone.
  for (uint16_t op = 0; op < link::kPacketronOpnumCount; ++op)
    server_->SetHandler(op, [this, op](const std::vector<uint8_t>& stub) { return Handle(op, stub); });
  if (orc::platform::RpcStatus s = server_->Start(static_cast<uint16_t>(port_)); s != 0) {
    *error = "cannot serve RPC on 127.0.0.1:" + std::to_string(port_) + " (status " +
             std::to_string(s) + ")";
    return false;
  }
  window_fd_ = orc::platform::PipeListen(link::WindowPipeName(window_), &err);
  if (window_fd_ < 0) {
    *error = "cannot serve the window pipe: " + orc::platform::RuntimeErrorText(err);
    return false;
  }
  // The presence pipe last: whoever finds it finds a server ready to answer.
  presence_fd_ = orc::platform::PipeListen(link::kPresencePipe, &err);
  if (presence_fd_ < 0) {
    *error = std::string("cannot serve ") + link::kPresencePipe + ": " + orc::platform::RuntimeErrorText(err);
    return false;
  }
  // Started last: the thread reads both descriptors without a lock, so they must be set before it
  // runs and stay unchanged until Stop has joined it.
  pipe_thread_ = std::thread([this] { ServePipes(); });
  return true;
}

// Can be called after a failed Start and more than once, as the destructor does. The flag is set
// first to release the pipe loop and any handler waiting in a freeze before the server is stopped.
// It is not cleared again, so a stopped service cannot serve pipes a second time.
void RpcService::Stop() {
  stop_.store(true);
  if (pipe_thread_.joinable()) pipe_thread_.join();
  int err = 0;
  // The presence pipe goes before the server, the reverse of Start, so that nobody finds it once
  // the server is gone.
  if (presence_fd_ >= 0) {
    orc::platform::PipeClose(presence_fd_, &err);
    ::unlink(orc::platform::PipePath(link::kPresencePipe).c_str());
    presence_fd_ = -1;
  }
  if (server_) server_->Stop();
  if (window_fd_ >= 0) {
    orc::platform::PipeClose(window_fd_, &err);
    ::unlink(orc::platform::PipePath(link::WindowPipeName(window_)).c_str());
    window_fd_ = -1;
  }
  marker_.reset();
}

bool RpcService::ServeWindowClient(int fd) {
  int err = 0;
  link::WindowMessage message{};
  long n = orc::platform::PipeRead(fd, &message, sizeof message, &err);
  // Closed, short or oversized: this client is done.
  if (n != static_cast<long>(sizeof message) || err != 0) return false;
  if (log_) log_->Record("window", message.nRequest, &message, sizeof message);
  // A close request for another handle is only logged, and the client stays connected.
  if (message.nRequest == link::WINDOW_CLOSE && message.nHandle == window_) {
    // Ends the process the way SIGTERM does: main's wait takes it and stops everything.
    ::kill(::getpid(), SIGTERM);
  }
  return true;
}

void RpcService::ServePipes() {
  using Clock = std::chrono::steady_clock;
  // The list owns the descriptors. Copying an entry does not duplicate its fd, so whoever drops an
  // entry must close it exactly once.
  struct WindowClient {
    int fd;
    Clock::time_point deadline;  // dropped when silent until then
  };
  std::vector<WindowClient> windows;  // connected window clients, oldest first
  int err = 0;
  while (!stop_.load()) {
    // Entry 0 is the presence pipe, 1 the window pipe and i + 2 is windows[i]. The list must not
    // change before the loop that reads those entries has finished.
    std::vector<pollfd> fds{{presence_fd_, POLLIN, 0}, {window_fd_, POLLIN, 0}};
    for (const WindowClient& w : windows) fds.push_back({w.fd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), kIdleMs);
    const Clock::time_point now = Clock::now();
    bool accept_failed = false;
    if (ready > 0) {
      // Requests already sent are served before any client is dropped to make room.
      std::vector<WindowClient> kept;
      for (size_t i = 0; i < windows.size(); ++i) {
        WindowClient w = windows[i];
        // poll also reports a hang-up or an error here without being asked; the read in
        // ServeWindowClient then fails and the client is closed.
        if (fds[i + 2].revents != 0) {
          if (!ServeWindowClient(w.fd)) {
            orc::platform::PipeClose(w.fd, &err);
            continue;
          }
          w.deadline = now + kWindowClientSilence;
        }
        kept.push_back(w);
      }
      windows.swap(kept);
      // A probe only looks whether the pipe is there.
      if (fds[0].revents != 0 &&
          !AcceptWaiting(presence_fd_, [&](int c) { orc::platform::PipeClose(c, &err); }))
        accept_failed = true;
      if (fds[1].revents != 0 && !AcceptWaiting(window_fd_, [&](int c) {
            if (windows.size() >= kMaxWindowClients) {
              // Full: the oldest gives way to the newcomer, after what it has sent is served.
              const int oldest = windows.front().fd;
              // The zero wait ends this as soon as nothing more is queued, and the cap keeps a
              // client that sends without pause from holding the loop.
              for (int m = 0; m < kAcceptsPerRound && orc::platform::PipeWaitReadable(oldest, 0, &err) == 1 &&
                              ServeWindowClient(oldest);
                   ++m) {
              }
              orc::platform::PipeClose(oldest, &err);
              windows.erase(windows.begin());
            }
            windows.push_back({c, now + kWindowClientSilence});
          }))
        accept_failed = true;
    }
    // Runs after a poll that timed out too, so a silent client goes about 2.1 seconds after its
    // last request at the latest, unless the round is held up. remove_if tests each entry once,
    // which makes closing inside the test sound.
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](const WindowClient& w) {
                                   if (now < w.deadline) return false;
                                   orc::platform::PipeClose(w.fd, &err);
                                   return true;
                                 }),
                  windows.end());
    if (accept_failed) std::this_thread::sleep_for(kAcceptBackoff);
  }
  for (const WindowClient& w : windows) orc::platform::PipeClose(w.fd, &err);
}

// The order decides when several settings match one call: delay, freeze, drop, fault by call
// number, fault by opnum. The counters are atomic because calls are counted over all connections.
RpcReply RpcService::Handle(uint16_t opnum, const std::vector<uint8_t>& stub) {
  const uint64_t call = calls_.fetch_add(1) + 1;
  if (log_) log_->Record("rpc", opnum, stub.data(), stub.size());
  if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
  // A Packetron that hangs: from the first call of that procedure on, nothing is answered
  // until the server stops (then the connection is closed unanswered).
  if (opnum == freeze_opnum_) frozen_.store(true);
  if (frozen_.load()) {
    while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return RpcReply::Drop();
  }
  if (static_cast<int64_t>(call) == drop_call_ || opnum == drop_opnum_) return RpcReply::Drop();
  if (auto f = fault_call_.find(static_cast<int64_t>(call)); f != fault_call_.end())
    return RpcReply::Fault(f->second);
  if (auto f = fault_opnum_.find(opnum); f != fault_opnum_.end()) return RpcReply::Fault(f->second);
  return Answer(opnum, stub);
}

RpcReply RpcService::Answer(uint16_t opnum, const std::vector<uint8_t>& stub) {
  // A request too short for its procedure is refused as the stubs refuse it.
  const RpcReply bad_stub = RpcReply::Fault(static_cast<orc::platform::RpcStatus>(link::kRpcBadStubData));
  switch (opnum) {
    case link::OP_SEND_GENERATOR_COMMAND:
    case link::OP_SEND_ANSWERING_COMMAND: {
      int32_t code = 0;
      if (stub.size() < 4) return bad_stub;
      // The code comes first since the required length depends on it, hence the two size checks.
      std::memcpy(&code, stub.data(), 4);
      if (stub.size() < link::CommandMessageSize(code)) return bad_stub;
      Result r;
      if (auto it = results_.find(code); it != results_.end()) r = it->second;
      // Starts zeroed, so shorter strings are padded, and the text keeps at least one terminating
      // zero because one byte is held back.
      link::CommandResult result{};
      std::memcpy(result.szCode, r.code.data(), std::min(r.code.size(), sizeof result.szCode));
      std::memcpy(result.szText, r.text.data(), std::min(r.text.size(), sizeof result.szText - 1));
      return RpcReply::Respond(link::EncodeCommandReply(result, r.status));
    }
    case link::OP_GET_SERVER_VERSION:
      return RpcReply::Respond(link::EncodeInt32(version_));
    case link::OP_GET_SERVER_STATE: {
      // With states 3, 3, 0 the indexes 0, 1, 2 give 3, 3, 0, and from index 3 on min() stays at
      // 2, the last value.
      size_t i = state_index_.fetch_add(1);
      return RpcReply::Respond(link::EncodeInt32(states_[std::min(i, states_.size() - 1)]));
    }
    case link::OP_SET_AUTOMATION_STATE:
      if (stub.size() < 8) return bad_stub;
      return RpcReply::Respond(link::EncodeInt32(0));
    case link::OP_KEEP_ALIVE:
      return RpcReply::Respond(link::EncodeInt32(0));
    case link::OP_EXCHANGE_WINDOW_HANDLES: {
      if (stub.size() < 8) return bad_stub;
      int32_t flag = 0;
      // The flag is the second four bytes of the request; any value but 1 gets 0 instead of the
      // window handle.
      std::memcpy(&flag, stub.data() + 4, 4);
      return RpcReply::Respond(link::EncodeInt32(flag == 1 ? window_ : 0));
    }
    default:
      return RpcReply::Fault(orc::platform::kNcaOpRangeError);
  }
}

}  // namespace sim
