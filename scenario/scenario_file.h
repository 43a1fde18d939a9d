#pragma once
// The binary scenario file: a 792-byte header with the trace saving options, then the
// Generator part and the Answering part, each a 12-byte block header and its records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario/command_line.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::scenario {

constexpr uint32_t kPartMagic = 0x20040114;
constexpr size_t kTraceFileNameSize = 260;

// A block may announce more records than the file holds; the missing ones load as empty
// comment lines. At most this many such records are added per part, so a forged count
// cannot make the reader allocate without bound (5000 is the most a part can hold).
constexpr size_t kMaxRecordsPastEnd = kMaxPartEntries;
// And however large the file, at most this many records are loaded per part (a sparse file
// can claim any size). The editor never makes more than 4999.
constexpr size_t kMaxRecordsPerPart = 100000;

#pragma pack(push, 1)
struct ScenarioFileHeader {
  uint32_t nVersion;
  int32_t nSavePeriod;
  uint8_t bAutoSave;
  uint8_t bOneFile;
  char szTraceFile[kTraceFileNameSize];
  char szGeneratorTraceFile[kTraceFileNameSize];
  char szAnsweringTraceFile[kTraceFileNameSize];
  uint8_t reserved[2];
};
static_assert(sizeof(ScenarioFileHeader) == 792);
static_assert(offsetof(ScenarioFileHeader, nSavePeriod) == 4);
static_assert(offsetof(ScenarioFileHeader, bAutoSave) == 8);
static_assert(offsetof(ScenarioFileHeader, bOneFile) == 9);
static_assert(offsetof(ScenarioFileHeader, szTraceFile) == 10);
static_assert(offsetof(ScenarioFileHeader, szGeneratorTraceFile) == 270);
static_assert(offsetof(ScenarioFileHeader, szAnsweringTraceFile) == 530);
static_assert(offsetof(ScenarioFileHeader, reserved) == 790);

struct PartBlockHeader {
  uint32_t nVersion;
  uint32_t nMagic;
  int32_t nCount;
};
static_assert(sizeof(PartBlockHeader) == 12);
static_assert(offsetof(PartBlockHeader, nMagic) == 4);
static_assert(offsetof(PartBlockHeader, nCount) == 8);
#pragma pack(pop)

inline constexpr const char* kNotAScenarioText =
    "This File is not a valid Scenario usable by the Automation Tool for Packetron ";

// Where the reader takes its bytes from: a file or memory. A read past the end returns
// fewer bytes; the reader treats the rest as zero.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  // Bytes available from the start; reads end there.
  virtual uint64_t Size() = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Reads through pread(2); remembers the first read error.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override;
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// What a file lacked while it was read: the reading rules read missing bytes as zero, but
// the user is told.
struct ReadShortfall {
  uint64_t file_size = 0;        // bytes the file holds
  uint64_t announced_size = 0;   // bytes its header and the blocks that were loaded say it holds
  uint64_t missing_records = 0;  // announced records wholly past the end (loaded as empty comment lines)
  bool Short() const { return file_size < announced_size; }
};

// Reads a scenario into a scenario whose parts hold only their end-of-list lines.
// Returns false only when the header's version code is unknown (message shown through
// the sink unless silent). `shortfall`, when given, receives what the file lacked.
bool ReadScenario(ByteSource& source, Scenario& scenario, MessageSink* sink, ReadShortfall* shortfall = nullptr);

// The bytes of the current-version file of a scenario.
std::string SerializeScenario(const Scenario& scenario);

// Writes the current-version file to an open descriptor from offset 0. Returns 0 or errno.
int WriteScenario(int fd, const Scenario& scenario);

// File-level load and save with the system's reason on failure.
enum class FileStatus {
  Ok,
  NotAScenario,   // unknown version code
  OpenFailed,     // cannot open or read (errno in `error`)
  IsAFolder,
  NotAFile,       // a FIFO, a device, a socket
  ReadOnly,       // save: the target is marked read-only
  WriteFailed,    // save: creating, writing or replacing failed (errno in `error`)
  FormCannotHold, // save: the target's form cannot hold the scenario (why in `detail`)
};

struct FileResult {
  FileStatus status = FileStatus::Ok;
  int error = 0;  // errno where one applies
  bool writing = false;  // the failure happened while saving
  ReadShortfall shortfall;  // load: what the file lacked
  std::string detail;       // FormCannotHold: why
  std::string Describe(const std::string& path) const;
  // One line telling that a loaded file was shorter than its header or blocks say; empty
  // when it was not.
  std::string ShortfallWarning(const std::string& path) const;
};

FileResult LoadScenarioFile(const std::string& path, Scenario& scenario, MessageSink* sink);

// Whether a path names the YAML form (".yaml" or ".yml", any case); its reader and writer
// are in scenario_forms.h, but what a name stands for is known without them.
bool IsYamlPath(const std::string& path);

// Saves atomically: the file is written to a temporary file in the same folder and renamed
// over the old one, so a failed save leaves the previous file intact. A target whose write
// permissions are all off counts as read-only and is refused.
FileResult SaveScenarioFile(const std::string& path, const Scenario& scenario);

// The same atomic save for any file the tool writes whole (the text form of a scenario, run
// reports): a failure leaves the previous file intact.
FileResult SaveFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace orc::scenario
