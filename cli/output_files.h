#pragma once
// The files a command-line run writes, checked before the run starts.
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace orc::cli {

struct OutputFile {
  std::string what;  // "trace file", "JUnit report", "automatic trace file"
  std::string path;
};

// Every file a run of `settings`' scenario writes with these options (empty names left out).
std::vector<OutputFile> RunOutputFiles(const std::string& trace_path, const std::string& junit_path,
                                       const scenario::TraceSettings& settings);

// The first of `files` whose name leads through a link the tool does not follow, or whose
// folder is missing or may not be written, with the reason in *problem; nullptr when every
// one may be written.
const OutputFile* RefusedOutput(const std::vector<OutputFile>& files, std::string* problem);

}  // namespace orc::cli
