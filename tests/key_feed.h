#pragma once
// Keys for a real window program running on the offscreen platform, which takes no input
// from outside: Qt's evdev keyboard plugin reads kernel input events from a named pipe we
// write. Qt takes only device paths under /dev/, hence a private folder under /dev/shm.
// Start the program with Environment() in its environment; keys go to its focus window.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

namespace orc::test {

class KeyFeed {
 public:
  KeyFeed() {
    static int serial = 0;
    folder_ = "/dev/shm/orc-keys-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    std::filesystem::remove_all(folder_);
    if (::mkdir(folder_.c_str(), 0700) != 0) return;
    path_ = folder_ + "/keyboard";
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    // Held open for reading and writing: the program never sees an end of input, and our
    // writes never wait for a reader.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~KeyFeed() {
    if (fd_ >= 0) ::close(fd_);
    std::filesystem::remove_all(folder_);
  }
  KeyFeed(const KeyFeed&) = delete;
  KeyFeed& operator=(const KeyFeed&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // "QT_QPA_GENERIC_PLUGINS" for the program.
  std::string Plugins() const { return "evdevkeyboard:" + path_; }

  // One key with modifiers held (KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT), then a short
  // pause so that a dialog the key opens is up before the next one.
  void Press(int key, std::initializer_list<int> modifiers = {}) {
    for (int m : modifiers) Event(m, 1);
    Event(key, 1);
    Event(key, 0);
    for (int m : modifiers) Event(m, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

 private:
  void Event(int code, int value) {
    input_event events[2]{};
    events[0].type = EV_KEY;
    events[0].code = static_cast<__u16>(code);
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    [[maybe_unused]] const ssize_t written = ::write(fd_, events, sizeof events);
  }

  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace orc::test
