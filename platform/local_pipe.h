#pragma once
#include <cstddef>
#include <string>

namespace orc::platform {

// Stand-in for a local message-mode named pipe: a Unix domain socket of type
// SOCK_SEQPACKET in the private runtime folder (see runtime_dir.h), file "pipe.<name>".
// Every write is one message and every read returns at most one whole message, as with a
// message-mode pipe, so a reader can tell a short or an oversized message from a whole one.
// Names are plain words ([A-Za-z0-9_.-]); errors are errno values.

// Path of the socket for `name`, or an empty string (invalid name, no runtime folder).
std::string PipePath(const std::string& name);

// Server end: binds and listens, replacing a socket file left behind by a dead server;
// EADDRINUSE while a live server serves the name (it is left alone).
// Returns the listening descriptor, or -1 with *error set.
int PipeListen(const std::string& name, int* error);

// Accepts one client without blocking; -1 with *error (EAGAIN when none waits).
int PipeAccept(int listen_fd, int* error);

// Client end: connects to a listening server; -1 with *error (ENOENT or ECONNREFUSED
// when no server serves the name).
int PipeOpen(const std::string& name, int* error);

// Client end that never waits, as posting a window message never does: connects without
// blocking (EAGAIN when the server's queue of waiting clients is full, as with a hung server)
// and returns a non-blocking descriptor, on which PipeWrite fails with EAGAIN where it would
// otherwise wait for the server to read. -1 with *error.
int PipeOpenNoWait(const std::string& name, int* error);

// Sends one message whole; returns the bytes written, or -1 with *error. Never raises
// SIGPIPE: a closed peer gives EPIPE.
long PipeWrite(int fd, const void* data, size_t size, int* error);

// Receives one message into `buffer` (blocks). Returns the bytes stored and sets *error:
// 0 for a whole message, EMSGSIZE when the message was longer than `size` (the rest is
// discarded), EPIPE when the peer has closed its end (0 bytes). -1 on a read failure.
long PipeRead(int fd, void* buffer, size_t size, int* error);

// Waits up to timeout_ms (-1: no limit) for a message or a hang-up on fd.
// Returns 1 when readable, 0 on time-out, -1 with *error.
int PipeWaitReadable(int fd, int timeout_ms, int* error);

// Closes a descriptor; false with *error when the close failed.
bool PipeClose(int fd, int* error);

}  // namespace orc::platform
