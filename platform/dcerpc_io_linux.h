#pragma once
// Socket plumbing shared by the RPC client and server (not a public service header).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dcerpc_pdu.h"

namespace orc::platform::rpcio {

enum class IoResult { kOk, kClosed, kTimeout };

// Owns a blocking TCP socket whose sends and receives give up after `timeout_ms` of silence
// (socket timeouts: one system call per send or receive, no extra wait call). Reads go
// through a small buffer so that a PDU usually costs one receive.
class Socket {
 public:
  Socket(int fd, int timeout_ms);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  IoResult SendAll(std::span<const uint8_t> data);
  // Reads exactly n bytes; *got tells how many arrived before a close or timeout. With
  // idle_ok, silence before the first byte is waited out without limit.
  IoResult RecvExact(uint8_t* data, size_t n, bool idle_ok, size_t* got);
  // True when the peer has closed or sent something unasked (a pooled connection then
  // can no longer carry a call cleanly).
  bool HungUpOrReadable() const;
  // Gives up ownership of the descriptor without closing it.
  int Release();

 private:
  int fd_ = -1;
  std::vector<uint8_t> rbuf_;
  size_t rpos_ = 0;
  size_t rlen_ = 0;
};

// Connects to ipv4:port (ipv4 in host order) within timeout_ms; -1 on failure.
int ConnectTcp(uint32_t ipv4, uint16_t port, int timeout_ms);

enum class ReadResult {
  kOk,
  kClosedBeforePdu,  // orderly close between PDUs
  kClosedInPdu,      // the peer vanished inside a PDU: truncated
  kTimeout,
  kMalformed,        // bad header
  kOversized,        // frag_length above what was negotiated
};

// Reads one PDU into buf. With idle_ok the wait for its first byte has no limit (a server
// between calls); inside the PDU the socket's timeout applies. frag_length is checked
// against max_frag before anything is allocated.
ReadResult ReadPdu(Socket& sock, size_t max_frag, bool idle_ok, std::vector<uint8_t>& buf,
                   RpcCommonHeader& header);

}  // namespace orc::platform::rpcio
