#pragma once
// Recovery files: the lines of scenarios with unsaved changes, kept in the user's cache
// folder so that a crash loses at most the last second of editing. Each file is replaced in
// one step, readable by the user alone, in a folder only the user may enter; the writing is
// done by a worker of its own so that the window never waits on the disk.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scenario/scenario.h"

namespace orc::editor {

// A scenario as a recovery file holds it.
struct RecoveredScenario {
  std::string file;  // the recovery file's path (filled by FindRecovered)
  std::string name;  // the scenario's name: its path when it has a file
  bool has_file = false;
  int64_t written = 0;  // seconds since the epoch
  scenario::Scenario data;  // its lines, settings and modified flags
};

// $XDG_CACHE_HOME/orchelon/recovery, or ~/.cache/orchelon/recovery; empty when neither the
// variable nor a home folder is known.
std::string RecoveryFolder();

// Makes `folder` (and the folders above it) exist, the last as a folder of the user's own
// with mode 0700; one that others may enter is narrowed. 0, or the errno why it cannot be
// used (EPERM: it belongs to another user; ENOTDIR: it is no folder, or a link).
int PrepareRecoveryFolder(const std::string& folder);

// The bytes of a recovery file, and back; false for anything that is not one (a file cut
// short, another program's).
std::string RecoveryBytes(const scenario::Scenario& data, int64_t written);
bool ParseRecovery(std::string_view bytes, RecoveredScenario& out);

// The recovery files of `folder`, oldest first. Ones that do not read are left where they
// are; a file others may read is narrowed to the user first.
std::vector<RecoveredScenario> FindRecovered(const std::string& folder);

// Writes and removes recovery files in the order asked, on a worker joined at destruction
// (after everything asked is done). A write of a name still waiting replaces its bytes.
class RecoveryWriter {
 public:
  explicit RecoveryWriter(std::string folder);
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  const std::string& Folder() const { return folder_; }
  // `name`: a file name inside the folder.
  void Write(const std::string& name, std::string bytes);
  void Remove(const std::string& name);
  // Waits until everything asked so far is done: for exit and tests, never the window.
  void Flush();

 private:
  struct Job {
    std::string name;
    std::string bytes;
    bool remove = false;
  };
  void Run();
  void Do(const Job& job);

  const std::string folder_;
  bool folder_ready_ = false;  // the worker's own
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace orc::editor
