#include "cli/output_files.h"

#include "platform/files.h"
#include "platform/system_text.h"

namespace orc::cli {

std::vector<OutputFile> RunOutputFiles(const std::string& trace_path, const std::string& junit_path,
                                       const scenario::TraceSettings& settings) {
  std::vector<OutputFile> files;
  auto add = [&files](const char* what, const std::string& path) {
    if (!path.empty()) files.push_back({what, path});
  };
  add("trace file", trace_path);
  add("JUnit report", junit_path);
  if (settings.bAutoSave) {
    if (settings.bOneFile) {
      add("automatic trace file", settings.szTraceFile);
    } else {
      add("automatic trace file", settings.szGeneratorTraceFile);
      add("automatic trace file", settings.szAnsweringTraceFile);
    }
  }
  return files;
}

const OutputFile* RefusedOutput(const std::vector<OutputFile>& files, std::string* problem) {
  for (const OutputFile& f : files) {
    std::string target;
    if (const int refused = platform::OutputTarget(f.path, &target); refused != 0) {
      *problem = platform::ErrorText(refused);
      return &f;
    }
  }
  return nullptr;
}

}  // namespace orc::cli
