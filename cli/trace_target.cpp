/*
 * Streams the two traces of a run into partial files and joins them into one result. Check comes
 * first, as it sets the paths: without a target, Follow and Finish write nothing and succeed.
 * Follow can be called again and again, going on from written_; Finish calls it a last time before
 * joining the sections. The first error stays in error_ and stops later writing.
 */
#include "cli/trace_target.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/output_file.h"

namespace orc::cli {

using execution::TraceLine;
using execution::TraceList;

namespace {

constexpr const char* kTitles[] = {"-- IP Generator Part Execution Results", "-- IP Answering Part Execution Results"};
// Entries formatted per write: the file grows in large steps and the memory stays small.
constexpr size_t kEntriesPerWrite = 4096;

}  // namespace

// Closes without unlinking, unlike Discard, so a run left before Finish keeps its partial files.
TraceTarget::~TraceTarget() {
  for (int& fd : fd_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool TraceTarget::Check(const std::string& path, std::string* problem) {
  if (!CheckOutputFile(path, problem, &target_)) return false;
  // Built from the resolved target and not from the name given, so the partial files sit beside
  // the file they become.
  partial_[0] = target_ + ".partial";
  partial_[1] = target_ + ".answering.partial";
  return true;
}

// Keeps the first error, so the second call made by Finish after a failed Follow does not change
// the reason reported.
bool TraceTarget::Fail(int err) {
  if (error_ == 0) error_ = err;
  Discard();
  return false;
}

void TraceTarget::Discard() {
  for (size_t p = 0; p < 2; ++p) {
    if (fd_[p] < 0) continue;
    ::close(fd_[p]);
    fd_[p] = -1;
    ::unlink(partial_[p].c_str());
  }
}

bool TraceTarget::Follow(const TraceList& generator, const TraceList& answering, bool local,
                         execution::Clock& clock) {
  if (error_ != 0 || target_.empty()) return error_ == 0;
  const TraceList* lists[] = {&generator, &answering};
  std::string out;
  for (size_t p = 0; p < 2; ++p) {
    // The size is taken once per call, so entries added meanwhile wait for the next call. With
    // 10000 new entries, full batches go out as 4096, 4096 and 1808.
    const size_t size = lists[p]->Size();
    while (written_[p] < size) {
      out.clear();
      if (fd_[p] < 0) {
        fd_[p] = OpenOutputFile(partial_[p]);
        if (fd_[p] < 0) return Fail(errno);
        out += kTitles[p];
        out += "\r\n\r\n";
        out += local ? "Local Date\\Time\tResults\r\n" : "UTC Date\\Time\tResults\r\n";
      }
      std::vector<TraceLine> entries;
      entries.reserve(kEntriesPerWrite);
      const size_t end = written_[p] + lists[p]->Read(written_[p], std::min(size - written_[p], kEntriesPerWrite), &entries);
      for (const TraceLine& e : entries) {
        execution::AppendTraceTime(out, local ? clock.ToLocal(e.time) : e.time);
        out += '\t';
        // The bound covers a text that fills its array with no terminating null.
        out.append(e.text, strnlen(e.text, execution::kTraceTextSize));
        out += "\r\n";
      }
      if (const int err = WriteBytes(fd_[p], out); err != 0) return Fail(err);
      written_[p] = end;
    }
  }
  return true;
}

bool TraceTarget::Finish(const TraceList& generator, const TraceList& answering, bool local, execution::Clock& clock,
                         bool* wrote, std::string* problem) {
  *wrote = false;
  if (target_.empty()) return true;
  Follow(generator, answering, local, clock);
  int err = error_;
  if (err == 0 && fd_[0] < 0 && fd_[1] < 0) return true;  // no entry: an earlier file stays
  *wrote = true;
  if (err == 0 && fd_[0] < 0) {
    // Only the IP Answering Part traced: its file is the whole result.
    std::swap(fd_[0], fd_[1]);
    std::swap(partial_[0], partial_[1]);
  } else if (err == 0) {
    err = WriteBytes(fd_[0], "\r\n\r\n");  // after the IP Generator Part, whatever follows
    if (err == 0 && fd_[1] >= 0) err = AppendFileTo(fd_[1], fd_[0]);
  }
  if (err == 0) {
    const int fd = fd_[0];
    // Given up before the call, so that neither Discard nor the destructor closes this descriptor
    // again.
    fd_[0] = -1;
    err = PutInPlace(fd, partial_[0], target_, 0666);
  }
  if (err != 0) {
    Fail(err);
    *problem = std::strerror(error_);
    return false;
  }
  Discard();  // the second part's file, appended now
  return true;
}

}  // namespace orc::cli
