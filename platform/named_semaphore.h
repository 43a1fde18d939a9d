#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace orc::platform {

// Stand-in for a named counting semaphore shared between processes: a small file
// "sem.<name>" in the private runtime folder, mapped by every user, whose 32-bit counter
// is changed atomically and waited on with a shared futex. The layout is the same for
// 32-bit and 64-bit processes, so a 32-bit client can signal a 64-bit owner.
// The owner creates it (replacing one left by a dead owner) and removes it on Unlink();
// other processes open it by name. Errors are errno values.
class NamedSemaphore {
 public:
  static std::unique_ptr<NamedSemaphore> Create(const std::string& name, uint32_t initial,
                                                uint32_t maximum, int* error);
  // ENOENT when no owner has created it; EINVAL for a file that is not a semaphore.
  static std::unique_ptr<NamedSemaphore> Open(const std::string& name, int* error);

  ~NamedSemaphore();
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Adds one to the count; EOVERFLOW when that would pass the maximum.
  bool Release(int* error);
  // Takes one count if there is one, without waiting.
  bool TryWait();
  // Takes one count, waiting up to timeout_ms; false on time-out.
  bool Wait(int timeout_ms);
  // Removes the name (owner, at its end); mapped users keep a working object.
  void Unlink();

 private:
  struct Shared;
  NamedSemaphore(Shared* shared, std::string path) : shared_(shared), path_(std::move(path)) {}
  Shared* shared_;
  std::string path_;
};

}  // namespace orc::platform
