/*
 * Blocking socket helpers under the RPC client: connect with a time limit, send all, receive an
 * exact count, and read one PDU. ConnectTcp yields a non-blocking descriptor, which Socket
 * switches to blocking with send and receive time-outs and closes when destroyed. ReadPdu reads
 * the header first to learn the length, then the rest. Received bytes pass through a buffer in
 * Socket, so bytes read past one PDU are kept for the next.
 */
#include "platform/dcerpc_io_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orc::platform::rpcio {

Socket::Socket(int fd, int timeout_ms) : fd_(fd) {
  int flags = fcntl(fd_, F_GETFL);
  // The time-outs set below act on blocking calls; left non-blocking, recv would return EAGAIN at
  // once and look like a time-out.
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{};  // zero: no limit
  if (timeout_ms > 0) {
    // 1500 ms becomes 1 s and 500000 us.
    tv.tv_sec = timeout_ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
  }
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

int Socket::Release() { return std::exchange(fd_, -1); }

IoResult Socket::SendAll(std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer return EPIPE instead of raising SIGPIPE, which by
    // default would end the process.
    ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return IoResult::kTimeout;
    return IoResult::kClosed;
  }
  return IoResult::kOk;
}

IoResult Socket::RecvExact(uint8_t* data, size_t n, bool idle_ok, size_t* got) {
  size_t done = 0;
  IoResult result = IoResult::kOk;
  if (rbuf_.empty()) rbuf_.resize(64 * 1024);
  while (done < n) {
    if (rpos_ < rlen_) {
      size_t take = std::min(n - done, rlen_ - rpos_);
      std::memcpy(data + done, rbuf_.data() + rpos_, take);
      rpos_ += take;
      done += take;
      continue;
    }
    // Reached once the buffer is used up, so overwriting it loses nothing. The time-out covers one
    // recv, not the whole count: it limits silence, not total duration.
    ssize_t r = ::recv(fd_, rbuf_.data(), rbuf_.size(), 0);
    if (r > 0) {
      rpos_ = 0;
      rlen_ = static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (idle_ok && done == 0) continue;  // still between PDUs
      result = IoResult::kTimeout;
      break;
    }
    result = IoResult::kClosed;  // orderly close (0) or reset
    break;
  }
  if (got) *got = done;
  return result;
}

// Between calls a usable connection is silent, so pending bytes, a hang-up or a poll error all
// rule it out for a new request.
bool Socket::HungUpOrReadable() const {
  if (rpos_ < rlen_) return true;
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) != 0;
}

int ConnectTcp(uint32_t ipv4, uint16_t port, int timeout_ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(ipv4);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    do {
      r = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    } while (r < 0 && errno == EINTR);
    // A failed connect also wakes the poll, so SO_ERROR must confirm success; a poll time-out
    // gives r == 0 and fails here.
    r = (r == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
  }
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

ReadResult ReadPdu(Socket& sock, size_t max_frag, bool idle_ok, std::vector<uint8_t>& buf,
                   RpcCommonHeader& header) {
  buf.resize(sizeof(RpcCommonHeader));
  size_t got = 0;
  IoResult r = sock.RecvExact(buf.data(), buf.size(), idle_ok, &got);
  if (r == IoResult::kTimeout) return ReadResult::kTimeout;
  if (r == IoResult::kClosed) return got == 0 ? ReadResult::kClosedBeforePdu : ReadResult::kClosedInPdu;
  if (DecodeRpcHeader(buf, header) != RpcPduError::kOk) return ReadResult::kMalformed;
  if (header.frag_length > max_frag) return ReadResult::kOversized;
  // Growing buf keeps the header bytes already in it, so the caller gets the whole PDU for
  // decoding.
  buf.resize(header.frag_length);
  r = sock.RecvExact(buf.data() + sizeof(RpcCommonHeader), buf.size() - sizeof(RpcCommonHeader),
                     false, &got);
  if (r == IoResult::kTimeout) return ReadResult::kTimeout;
  if (r == IoResult::kClosed) return ReadResult::kClosedInPdu;
  return ReadResult::kOk;
}

}  // namespace orc::platform::rpcio
