#pragma once
// Servers take a client only while the process keeps a few descriptors free: with none left
// they could not answer their other clients, nor end a thread cleanly under the sanitizers
// (whose checks open a pipe).
#include <fcntl.h>
#include <unistd.h>

namespace orc::platform {

constexpr int kSpareDescriptors = 4;

// True when kSpareDescriptors more descriptors can still be opened (probed with duplicates
// of fd, closed again at once).
inline bool HasSpareDescriptors(int fd) {
  int dups[kSpareDescriptors];
  int n = 0;
  while (n < kSpareDescriptors && (dups[n] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0) ++n;
  for (int i = 0; i < n; ++i) ::close(dups[i]);
  return n == kSpareDescriptors;
}

}  // namespace orc::platform
