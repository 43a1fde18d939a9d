/*
 * Reads and writes the binary scenario file: a fixed header with the trace options, then a
 * Generator block and an Answering block, each a small block header followed by raw command
 * records. Reading goes through a ByteSource, so memory and file descriptors share one parser, and
 * records from older versions are converted in place after they are read. Data missing at the end
 * of the file becomes zeros and is tallied for a warning instead of failing the load. Saving
 * builds the complete image in the current version first and then hands it over for replacing the
 * file. The path-based functions turn each outcome into a FileResult that can describe itself.
 */
#include "scenario/scenario_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "scenario/conversion.h"
#include "diag/debug_trace.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "platform/text.h"

namespace orc::scenario {

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset >= size_) return 0;
  // The check above keeps this subtraction from wrapping.
  size_t n = std::min<uint64_t>(size, size_ - offset);
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

uint64_t FdSource::Size() {
  struct stat st {};
  // The source keeps its first error and still returns a plain size, so a caller has to look at
  // error() once reading is over.
  if (::fstat(fd_, &st) != 0) {
    if (error_ == 0) error_ = errno;
    return 0;
  }
  return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// Repeats until the request is filled, since pread may deliver less than asked. A result below
// `size` therefore means end of file or an error, and only error() tells the two apart. The
// descriptor's own position is not moved.
size_t FdSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, size - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error_ == 0) error_ = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

namespace {

constexpr size_t kRecordSize = sizeof(CommandLine);

// Whether the header's code is one that lets a block be converted.
bool HeaderSelectsConversion(uint32_t v) {
  return v == kVersionFirst2 || v == kVersionOldStats || v == kVersion133 || v == kVersion134 ||
         v == kVersion135 || v == kVersionTimeDevice;
}

void TraceChain(uint32_t chain) {
  if (chain & STEP_A1) diag::Trace(diag::TRACE_MAJOR, "%s", kTraceStepA1);
  if (chain & STEP_A2) diag::Trace(diag::TRACE_MAJOR, "%s", kTraceStepA2);
  if (chain & STEP_B) diag::Trace(diag::TRACE_MAJOR, "%s", kTraceStepB);
}

// Reads `count` records from `offset` into the part, converting them when `convert` is
// set. Records past the end of the file read as zero, up to kMaxRecordsPastEnd of them.
void LoadRecords(ByteSource& source, uint64_t offset, int32_t count, ScenarioPart& part,
                 bool convert, uint32_t chain, uint32_t fixup_version, ReadShortfall& shortfall) {
  // Uses the count as announced, before any capping, so the warning can state the size the file
  // should have had.
  shortfall.announced_size =
      std::max(shortfall.announced_size, offset + static_cast<uint64_t>(count) * kRecordSize);
  if (convert) TraceChain(chain);
  const uint64_t size = source.Size();
  // Rounds up so that a record cut off by the end of the file still counts as present. With two
  // and a half records left and 10 announced, available is 3; the other 7 are past the end, as far
  // as kMaxRecordsPastEnd admits them.
  const uint64_t available = offset < size ? (size - offset + kRecordSize - 1) / kRecordSize : 0;
  size_t wanted = static_cast<size_t>(count);
  if (wanted > kMaxRecordsPerPart) {
    diag::Trace(diag::TRACE_MAJOR, "Scenario part announces %d lines, %zu loaded", count, kMaxRecordsPerPart);
    wanted = kMaxRecordsPerPart;
  }
  const size_t present = static_cast<size_t>(std::min<uint64_t>(wanted, available));
  const size_t past_end = std::min(wanted - present, kMaxRecordsPastEnd);
  // A cut record is not counted here, as part of it was read.
  shortfall.missing_records += past_end;
  CommandLine* lines = part.AppendUnfilled(present + past_end);
  // A short read (the last record cut, or a read error) leaves zeros behind it.
  const size_t total = (present + past_end) * kRecordSize;
  const size_t got = source.ReadAt(offset, lines, present * kRecordSize);
  // AppendUnfilled leaves its bytes unspecified, so everything the read did not reach must be
  // cleared before a record is converted or used.
  std::memset(reinterpret_cast<uint8_t*>(lines) + got, 0, total - got);
  if (convert) {
    for (size_t i = 0; i < present + past_end; ++i) lines[i] = ConvertRecord(lines[i], chain, fixup_version, part.IsGenerator());
  }
  part.FinishLoading();
}

std::string HeaderText(const char (&field)[kTraceFileNameSize]) {
  std::string_view text = FieldText(field);
  // A text that fills the whole field loses its last character, which is the most a
  // zero-terminated field of this size can hold.
  if (text.size() > kTraceFileNameSize - 1) text = text.substr(0, kTraceFileNameSize - 1);
  return std::string(text);
}

}  // namespace

// Fails only on an unknown version code in the header, and up to that point the scenario is
// untouched. A block with a wrong magic or an unusable version is left out and the result is still
// true. Records are added behind lines the parts already hold, so pass a fresh scenario to get
// just the file's content.
bool ReadScenario(ByteSource& source, Scenario& scenario, MessageSink* sink, ReadShortfall* shortfall) {
  ReadShortfall local;
  ReadShortfall& lacked = shortfall != nullptr ? *shortfall : local;
  lacked = ReadShortfall{};
  lacked.file_size = source.Size();
  lacked.announced_size = sizeof(ScenarioFileHeader);
  ScenarioFileHeader header;
  std::memset(&header, 0, sizeof(header));
  source.ReadAt(0, &header, sizeof(header));
  if (!IsKnownVersion(header.nVersion)) {
    Report(sink, UserMessage{0, kNotAScenarioText, MessageIcon::Error});
    return false;
  }

  TraceSettings& ts = scenario.trace;
  ts.nSavePeriod = header.nSavePeriod;
  ts.bAutoSave = header.bAutoSave != 0;
  ts.bOneFile = header.bOneFile != 0;
  ts.szTraceFile = HeaderText(header.szTraceFile);
  ts.szGeneratorTraceFile = HeaderText(header.szGeneratorTraceFile);
  ts.szAnsweringTraceFile = HeaderText(header.szAnsweringTraceFile);

  uint64_t pos = sizeof(header);
  PartBlockHeader gen;
  std::memset(&gen, 0, sizeof(gen));
  source.ReadAt(pos, &gen, sizeof(gen));
  if (gen.nMagic == 0) {
    // One more attempt from the start of the file, as the original reader did.
    std::memset(&header, 0, sizeof(header));
    source.ReadAt(0, &header, sizeof(header));
    std::memset(&gen, 0, sizeof(gen));
    source.ReadAt(pos, &gen, sizeof(gen));
  }
  // Advanced only now, so that the second attempt above reads the block header from the same
  // place.
  pos += sizeof(gen);

  const bool gen_valid = gen.nMagic == kPartMagic && gen.nCount > 0;
  if (gen_valid && gen.nVersion == kVersionCurrent) {
    LoadRecords(source, pos, gen.nCount, scenario.generator, false, 0, 0, lacked);
    // Steps over the announced count, not the number of lines loaded, so the Answering block is
    // found even when LoadRecords capped the part. If neither branch runs, the next block header
    // is expected directly after this one.
    pos += static_cast<uint64_t>(gen.nCount) * kRecordSize;
  } else if (gen_valid && (gen.nVersion == kVersionFirst1 || HeaderSelectsConversion(header.nVersion))) {
    LoadRecords(source, pos, gen.nCount, scenario.generator, true, ChainOf(header.nVersion), gen.nVersion, lacked);
    pos += static_cast<uint64_t>(gen.nCount) * kRecordSize;
  }

  // These defaults survive if the file ends here: the count of 0 makes the block invalid below,
  // the Answering part stays empty and reading still succeeds.
  PartBlockHeader ans{kVersionCurrent, kPartMagic, 0};
  source.ReadAt(pos, &ans, sizeof(ans));
  pos += sizeof(ans);

  const bool ans_valid = ans.nMagic == kPartMagic && ans.nCount > 0;
  if (ans_valid && ans.nVersion == kVersionCurrent) {
    LoadRecords(source, pos, ans.nCount, scenario.answering, false, 0, 0, lacked);
  } else if (ans_valid && (ans.nVersion == kVersionFirst1 || HeaderSelectsConversion(header.nVersion))) {
    // The Answering block's own code chooses its conversion; the time device fix-up applies
    // only to a file whose header says so.
    uint32_t chain = 0;
    bool known = true;
    if (ans.nVersion == kVersionTimeDevice) {
      chain = header.nVersion == kVersionTimeDevice ? ChainOf(kVersionTimeDevice) : 0;
    } else if (ans.nVersion >= kVersionFirst1 && ans.nVersion <= kVersion135 && IsKnownVersion(ans.nVersion)) {
      chain = ChainOf(ans.nVersion);
    } else {
      known = false;
    }
    // A chain of 0 loads the records as they stand, without conversion. An unrecognised block code
    // loads nothing.
    if (known) LoadRecords(source, pos, ans.nCount, scenario.answering, chain != 0, chain, ans.nVersion, lacked);
  }
  return true;
}

std::string SerializeScenario(const Scenario& scenario) {
  ScenarioFileHeader header;
  std::memset(&header, 0, sizeof(header));
  header.nVersion = kVersionCurrent;
  const TraceSettings& ts = scenario.trace;
  // With automatic saving off, the period, the one-file flag and the trace file names stay zero in
  // the file, so they do not survive a save and reload.
  if (ts.bAutoSave) {
    header.nSavePeriod = ts.nSavePeriod;
    header.bAutoSave = 1;
    header.bOneFile = ts.bOneFile ? 1 : 0;
    CopyText(header.szTraceFile, ts.szTraceFile);
    CopyText(header.szGeneratorTraceFile, ts.szGeneratorTraceFile);
    CopyText(header.szAnsweringTraceFile, ts.szAnsweringTraceFile);
  }
  const size_t g = scenario.generator.LineCount();
  const size_t a = scenario.answering.LineCount();
  std::string out;
  out.reserve(sizeof(header) + 2 * sizeof(PartBlockHeader) + (g + a) * kRecordSize);
  out.append(reinterpret_cast<const char*>(&header), sizeof(header));
  for (const ScenarioPart* part : {&scenario.generator, &scenario.answering}) {
    // The end-of-list line is not written; a ScenarioPart creates its own on construction.
    PartBlockHeader block{kVersionCurrent, kPartMagic, static_cast<int32_t>(part->LineCount())};
    out.append(reinterpret_cast<const char*>(&block), sizeof(block));
    out.append(reinterpret_cast<const char*>(part->Lines()), part->LineCount() * kRecordSize);
  }
  return out;
}

int WriteScenario(int fd, const Scenario& scenario) {
  // Writing starts at the beginning wherever the descriptor stood. One that cannot seek, such as a
  // pipe, returns its errno before anything is written.
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  const std::string bytes = SerializeScenario(scenario);
  return platform::WriteAll(fd, bytes);
}

bool IsYamlPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder name: "a.yaml/b" has no
  // extension, while "a/b.YML" is accepted because case is ignored.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string_view ext = std::string_view(path).substr(dot + 1);
  return platform::EqualNoCase(ext, "yaml") || platform::EqualNoCase(ext, "yml");
}

std::string FileResult::Describe(const std::string& path) const {
  switch (status) {
    case FileStatus::Ok:
      return std::string();
    case FileStatus::NotAScenario:
      return "The file '" + path + "' is not a valid scenario file usable by the Automation Tool for Packetron";
    case FileStatus::OpenFailed:
      return "cannot read '" + path + "': " + platform::ErrorText(error);
    case FileStatus::IsAFolder:
      return std::string(writing ? "cannot write '" : "cannot read '") + path + "': it is a folder";
    case FileStatus::NotAFile:
      return std::string(writing ? "cannot write '" : "cannot read '") + path + "': not a regular file";
    case FileStatus::ReadOnly:
      return "cannot write '" + path + "': the file is read-only";
    case FileStatus::WriteFailed:
      return "cannot write '" + path + "': " + platform::ErrorText(error);
    case FileStatus::FormCannotHold:
      return "cannot write '" + path + "': " + detail;
  }
  return std::string();
}

std::string FileResult::ShortfallWarning(const std::string& path) const {
  // A failed load has its own text from Describe, so the warning is limited to files that did
  // load.
  if (status != FileStatus::Ok || !shortfall.Short()) return std::string();
  std::string text = "warning: '" + path + "' holds " + std::to_string(shortfall.file_size) + " bytes, ";
  if (shortfall.file_size < sizeof(ScenarioFileHeader)) {
    text += "less than its " + std::to_string(sizeof(ScenarioFileHeader)) + "-byte header";
  } else {
    text += "less than the " + std::to_string(shortfall.announced_size) + " its header and blocks announce";
  }
  text += "; the missing bytes were read as zero";
  // Stays out when only the header or part of a record was missing, since no whole record was then
  // made up.
  if (shortfall.missing_records > 0) {
    text += " (" + std::to_string(shortfall.missing_records) +
            (shortfall.missing_records == 1 ? " missing record became an empty comment line)"
                                            : " missing records became empty comment lines)");
  }
  return text;
}

FileResult LoadScenarioFile(const std::string& path, Scenario& scenario, MessageSink* sink) {
  // Non-blocking open: a FIFO without a writer must not hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {FileStatus::OpenFailed, errno};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return {FileStatus::OpenFailed, e};
  }
  // Tested on the open descriptor, not the path, so the file examined is the one that gets read.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return {FileStatus::IsAFolder, EISDIR};
    return {FileStatus::NotAFile, EINVAL};
  }
  FdSource source(fd);
  bool ok = false;
  ReadShortfall shortfall;
  try {
    // A part may ask for a lot of memory on the strength of the file's counts; running out is
    // reported as ENOMEM. The scenario may then be partly filled, so a caller should drop it after
    // a failure.
    ok = ReadScenario(source, scenario, sink, &shortfall);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return {FileStatus::OpenFailed, ENOMEM};
  }
  ::close(fd);
  // Must come before the test of `ok`: a failed read leaves the header zeroed, and a disk error
  // would otherwise pass for a file of the wrong kind.
  if (source.error() != 0) return {FileStatus::OpenFailed, source.error()};
  if (!ok) return {FileStatus::NotAScenario, 0};
  FileResult loaded;
  loaded.shortfall = shortfall;
  return loaded;
}

FileResult SaveScenarioFile(const std::string& path, const Scenario& scenario) {
  return SaveFileAtomically(path, SerializeScenario(scenario));
}

FileResult SaveFileAtomically(const std::string& path, const std::string& bytes) {
  FileResult refused;
  // Selects the "cannot write" wording in Describe for results that reading and writing share.
  refused.writing = true;
  // An existing name is written where it leads: a symbolic link keeps pointing at the file
  // it names, which is the file that gets replaced (and keeps its permission bits).
  struct stat st {};
  // A failing stat, as for a name that does not exist yet, is no refusal here; ReplaceFile then
  // reports whatever stands in the way.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      refused.status = FileStatus::IsAFolder;
      refused.error = EISDIR;
      return refused;
    }
    if (!S_ISREG(st.st_mode)) {
      refused.status = FileStatus::NotAFile;
      refused.error = EINVAL;
      return refused;
    }
    // Refuses only when owner, group and others all lack write permission: 0444 is turned down,
    // 0644 goes on.
    if ((st.st_mode & 0222) == 0) {
      refused.status = FileStatus::ReadOnly;
      refused.error = EACCES;
      return refused;
    }
  }
  if (const int err = platform::ReplaceFile(path, bytes, 0666); err != 0)
    return {FileStatus::WriteFailed, err, true};
  return {};
}

}  // namespace orc::scenario
