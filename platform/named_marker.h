#pragma once
#include <memory>
#include <string>

namespace orc::platform {

// A per-user named object that exists exactly while some process holds it: the file
// "marker.<name>" in the private runtime folder with an open-file-description write lock
// on it. The kernel drops the lock when its holder closes it or dies, so a crashed holder
// never leaves the name taken. Several holds in one process conflict like holds in
// different processes. Names are plain words ([A-Za-z0-9_.-]); errors are errno values.
class NamedMarker {
 public:
  // Takes the name; EEXIST while any holder (this process included) has it.
  static std::unique_ptr<NamedMarker> Create(const std::string& name, int* error);
  // True while some process holds the name.
  static bool Exists(const std::string& name);

  // Releases the name.
  ~NamedMarker();
  // For a forked child holding a copy of its parent's marker: drops the copy without
  // removing the name. The lock belongs to the open file description the parent still
  // has, so the parent keeps the marker. The destructor then does nothing more.
  void Abandon();
  NamedMarker(const NamedMarker&) = delete;
  NamedMarker& operator=(const NamedMarker&) = delete;

 private:
  NamedMarker(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace orc::platform
