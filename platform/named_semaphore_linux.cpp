/*
 * Keeps a counting semaphore in a small shared mapping of a file, so unrelated processes change
 * one counter without a server between them. The creator fills the object under a temporary name
 * and renames it into place, and openers check the size and the magic number before they use it.
 * After that the file descriptor is gone and both sides work on the mapping alone: releasing
 * raises the counter and wakes one sleeper, waiting takes a count or sleeps on that same word
 * until a deadline. Removing the name leaves existing mappings working.
 */
#include "platform/named_semaphore.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime_dir.h"

namespace orc::platform {

// Four fixed-width words, 16 bytes without padding. The order and size are a contract between
// processes that may be built differently, so a changed field breaks users of an existing file.
struct NamedSemaphore::Shared {
  uint32_t magic;
  uint32_t maximum;
  uint32_t count;
  uint32_t reserved;
};


namespace {

constexpr uint32_t kMagic = 0x504b5331;  // "PKS1"

std::string SemPath(const std::string& name) {
  return RuntimeObjectPath("sem.", name);
}

void* MapFile(int fd, size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Leaves out FUTEX_PRIVATE_FLAG on purpose: sleepers and wakers are in different processes, and a
// private futex would not match them.
long Futex(uint32_t* addr, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, addr, op, value, timeout, nullptr, 0);
}

}  // namespace

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(const std::string& name, uint32_t initial,
                                                       uint32_t maximum, int* error) {
  static_assert(sizeof(Shared) == 16, "one layout for 32-bit and 64-bit processes");
  std::string path = SemPath(name);
  // A count above the maximum could never be reached by Release, and a maximum of zero would make
  // every Release fail.
  if (path.empty() || initial > maximum || maximum == 0) {
    *error = EINVAL;
    return nullptr;
  }
  // Built under a temporary name and renamed into place, so an opener never maps a
  // half-initialised object.
  std::string tmp = path + ".new" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  if (::ftruncate(fd, sizeof(Shared)) != 0) {
    *error = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return nullptr;
  }
  auto* shared = static_cast<Shared*>(MapFile(fd, sizeof(Shared)));
  // Saved before close(), which may overwrite errno.
  int map_error = errno;
  ::close(fd);
  if (shared == nullptr) {
    *error = map_error;
    ::unlink(tmp.c_str());
    return nullptr;
  }
  shared->maximum = maximum;
  shared->count = initial;
  // Stored last with release order, so whoever loads the magic with acquire order in Open also
  // sees the maximum and the count.
  std::atomic_ref<uint32_t>(shared->magic).store(kMagic, std::memory_order_release);
  // The rename also replaces a file left under this name; processes that mapped the old one stay
  // on the old object.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = errno;
    ::munmap(shared, sizeof(Shared));
    ::unlink(tmp.c_str());
    return nullptr;
  }
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(shared, path));
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int* error) {
  std::string path = SemPath(name);
  if (path.empty()) {
    *error = EINVAL;
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat st {};
  // A short file would fault on access: check its size before mapping.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(sizeof(Shared))) {
    *error = EINVAL;
    ::close(fd);
    return nullptr;
  }
  auto* shared = static_cast<Shared*>(MapFile(fd, sizeof(Shared)));
  int map_error = errno;
  ::close(fd);
  if (shared == nullptr) {
    *error = map_error;
    return nullptr;
  }
  if (std::atomic_ref<uint32_t>(shared->magic).load(std::memory_order_acquire) != kMagic) {
    ::munmap(shared, sizeof(Shared));
    *error = EINVAL;
    return nullptr;
  }
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(shared, path));
}

NamedSemaphore::~NamedSemaphore() { ::munmap(shared_, sizeof(Shared)); }

bool NamedSemaphore::Release(int* error) {
  std::atomic_ref<uint32_t> count(shared_->count);
  uint32_t maximum = std::atomic_ref<uint32_t>(shared_->maximum).load(std::memory_order_relaxed);
  uint32_t current = count.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the maximum is tested again on each round. With maximum
  // 1 and count 1 the call fails and the count stays 1.
  do {
    if (current >= maximum) {
      *error = EOVERFLOW;
      return false;
    }
  } while (!count.compare_exchange_weak(current, current + 1, std::memory_order_release,
                                        std::memory_order_relaxed));
  Futex(&shared_->count, FUTEX_WAKE, 1, nullptr);
  return true;
}

bool NamedSemaphore::TryWait() {
  std::atomic_ref<uint32_t> count(shared_->count);
  uint32_t current = count.load(std::memory_order_relaxed);
  // The count is lowered only from a value seen above zero, so it cannot wrap below zero when
  // several waiters race.
  while (current > 0) {
    if (count.compare_exchange_weak(current, current - 1, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool NamedSemaphore::Wait(int timeout_ms) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  // Carries the nanoseconds into seconds: 1500 ms added to 10 s 700000000 ns gives 11 s 1200000000
  // ns, stored as 12 s 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    // Tried before the clock is looked at, so a timeout of 0 still takes an available count. Every
    // return of the futex call, be it a wake, a signal or a time-out, comes back here.
    if (TryWait()) return true;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // FUTEX_WAIT takes a relative time, so the remainder is worked out anew each round; otherwise
    // early wake-ups would stretch the total wait.
    long long left_ns = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL +
                        (deadline.tv_nsec - now.tv_nsec);
    if (left_ns <= 0) return false;
    timespec rel{static_cast<time_t>(left_ns / 1000000000LL), static_cast<long>(left_ns % 1000000000LL)};
    // Sleeps only while the count is still zero; a release in between wakes at once.
    Futex(&shared_->count, FUTEX_WAIT, 0, &rel);
  }
}

void NamedSemaphore::Unlink() { ::unlink(path_.c_str()); }

}  // namespace orc::platform
