#pragma once
// The file of `orchelon-cli run --trace`: checked before the run starts, written as the
// entries come, and put in place at the end without ever leaving an empty or half-written
// file under its name.
//
// While the run lasts the IP Generator Part's section grows in FILE.partial and the IP
// Answering Part's in FILE.answering.partial (the parts run side by side, and the result
// file holds them one after the other). At the end the second is appended to the first,
// which is renamed to FILE: the same bytes as a save of the whole trace. A run killed on the
// way leaves the two partial files, at most a second behind the trace.
#include <array>
#include <cstddef>
#include <string>

#include "execution/clock.h"
#include "execution/trace.h"

namespace orc::cli {

class TraceTarget {
 public:
  TraceTarget() = default;
  ~TraceTarget();
  TraceTarget(const TraceTarget&) = delete;
  TraceTarget& operator=(const TraceTarget&) = delete;

  // Checks that `path` can receive the trace (cli/output_file.h). False with the reason.
  bool Check(const std::string& path, std::string* problem);

  // Writes the entries added to the traces since the last call. False once a write failed
  // (the partial files are removed then; Problem() says why).
  bool Follow(const execution::TraceList& generator, const execution::TraceList& answering, bool local,
              execution::Clock& clock);

  // Writes what is left and puts the file in place. False with *problem when it could not
  // be written; *wrote is false when the traces held no entry (nothing is written then).
  bool Finish(const execution::TraceList& generator, const execution::TraceList& answering, bool local,
              execution::Clock& clock, bool* wrote, std::string* problem);

  const std::string& PartialPath(int part) const { return partial_[static_cast<size_t>(part)]; }

 private:
  bool Fail(int err);
  void Discard();

  std::string target_;                   // where the name leads
  std::array<std::string, 2> partial_;   // the files growing while the run lasts
  std::array<int, 2> fd_{-1, -1};
  std::array<size_t, 2> written_{0, 0};  // entries written per part
  int error_ = 0;
};

}  // namespace orc::cli
