/*
 * Gathers what the trace entries and messages of a run say about each part and turns it into that
 * part's closing line. Entry and Message can arrive while another thread asks for figures, so
 * they, Of and Summary take the same mutex. Both incoming paths pick RPC statuses out of plain
 * text through RpcStatusIn, and Summary words them through RpcStatusWords.
 */
#include "cli/run_report.h"

#include <cstdlib>

#include "diag/settings.h"
#include "platform/registry.h"
#include "scenario/command_text.h"

namespace orc::cli {
namespace {

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string NotInstalledHelp() {
  using platform::HivePath;
  using platform::RegHive;
  return std::string("Packetron's program is the value \"PACKETRONPATH\" of the settings key HKEY_CURRENT_USER\\") +
         settings::kSettingsKey + " (file " + HivePath(RegHive::CURRENT_USER) + "), else of HKEY_LOCAL_MACHINE\\" +
         settings::kMachineKey + " (file " + HivePath(RegHive::LOCAL_MACHINE) +
         "): set it to the full path of Packetron's executable.\n"
         "To use a Packetron that is already running, give --attach (and --port N for its RPC port).";
}

const char* RpcStatusWords(int32_t status) {
  switch (status) {
    case 1722: return "nothing listens on the port";
    case 1726: return "Packetron stopped answering";
    case 1727: return "the connection was lost";
    default: return "";
  }
}

// Tries the markers in order and reads the decimal number right after the first occurrence of
// each: "RPC error code is 1722" gives 1722. A marker followed by no number, by zero or by a
// negative one is passed over for the next marker.
int32_t RpcStatusIn(const std::string& text) {
  for (const char* marker : {"RPC error code is ", "Return error code : "}) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) continue;
    const long v = std::strtol(text.c_str() + at + std::char_traits<char>::length(marker), nullptr, 10);
    if (v > 0 && v < 0x7fffffff) return static_cast<int32_t>(v);
  }
  return 0;
}

void RunReport::Entry(int part, int32_t line, int32_t code, const std::string& text) {
  if (part < 0 || part > 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Counts& c = parts_[static_cast<size_t>(part)];
  // Warnings and errors are counted on lines; a notice's status only feeds the RPC words.
  if (line >= 0) {
    ++c.lines_run;
    if (code == 1) ++c.warnings;
    if (code == 2) {
      ++c.errors;
      c.failed_line = line;
    }
  }
  if (code == 2) {
    if (const int32_t s = RpcStatusIn(text); s != 0) c.rpc_status = s;
  }
}

// Returns a copy made under the lock, so its figures belong together even while entries still come
// in. A part out of range gives the defaults, with failed_line at -1.
RunReport::Counts RunReport::Of(int part) const {
  if (part < 0 || part > 1) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return parts_[static_cast<size_t>(part)];
}

void RunReport::Message(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int32_t s = RpcStatusIn(text); s != 0) message_rpc_status_ = s;
}

std::string RunReport::Summary(int part, const scenario::ScenarioPart& lines, bool failed, bool finished) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Counts& c = parts_[static_cast<size_t>(part)];
  std::string out = part == 0 ? "IP Generator Part: " : "IP Answering Part: ";
  if (failed) {
    out += "failed";
    if (c.failed_line >= 0 && static_cast<size_t>(c.failed_line) < lines.LineCount()) {
      const scenario::CommandLine& l = lines.At(static_cast<size_t>(c.failed_line));
      out += " on line " + std::to_string(c.failed_line + 1) + " (" +
             scenario::CommandLabel(l.nCommand, l.bGenerator != 0) + ")";
    }
    // The part's own status goes first. One taken from a message is tied to no part, so it serves
    // whichever failed part has none.
    const int32_t status = c.rpc_status != 0 ? c.rpc_status : message_rpc_status_;
    if (const char* words = RpcStatusWords(status); *words != '\0')
      out += ", RPC status " + std::to_string(status) + ": " + words;
  } else {
    out += finished ? "finished" : "stopped";
  }
  out += ", " + Plural(c.lines_run, "line run", "lines run") + ", " + Plural(c.warnings, "warning", "warnings") +
         ", " + Plural(c.errors, "error", "errors");
  return out;
}

}  // namespace orc::cli
