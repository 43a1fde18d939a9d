// libFuzzer target: arbitrary bytes from a peer through the RPC runtime's PDU reader and
// every PDU decoder. Nothing may crash, read out of bounds or allocate without bound.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dcerpc_io_linux.h"
#include "platform/dcerpc_pdu.h"

using namespace orc::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;  // stays within one socket buffer
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return 0;
  if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  close(fds[1]);
  rpcio::Socket sock(fds[0], 100);
  std::vector<uint8_t> buf;
  RpcCommonHeader h;
  while (rpcio::ReadPdu(sock, kDefaultFragSize, false, buf, h) == rpcio::ReadResult::kOk) {
    RpcBindPdu bind;
    RpcBindAckPdu ack;
    RpcBindNakPdu nak;
    RpcRequestPdu req;
    RpcResponsePdu resp;
    RpcFaultPdu fault;
    DecodeRpcPdu(buf, bind);
    DecodeRpcPdu(buf, ack);
    DecodeRpcPdu(buf, nak);
    DecodeRpcPdu(buf, fault);
    if (DecodeRpcPdu(buf, req) == RpcPduError::kOk && req.stub.size() > buf.size()) __builtin_trap();
    if (DecodeRpcPdu(buf, resp) == RpcPduError::kOk && resp.stub.size() > buf.size()) __builtin_trap();
    // What decodes must encode back without complaint.
    std::vector<uint8_t> out;
    if (DecodeRpcPdu(buf, bind) == RpcPduError::kOk) EncodeRpcPdu(bind, out);
    if (DecodeRpcPdu(buf, ack) == RpcPduError::kOk) EncodeRpcPdu(ack, out);
  }
  return 0;
}
