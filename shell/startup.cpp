/*
 * Turns the program's arguments into a request record and carries out the first steps of start-up.
 * The arguments are joined to one text, which is parsed into flags and a scenario path; the caller
 * then prints help, stops or goes on according to them. The flags must be copied to the
 * application before the single instance is taken, because the caller's report function reads the
 * silent flag. Parsing already writes traces, before the settings have chosen a trace file and
 * mask.
 */
#include "shell/startup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/processes.h"
#include "platform/runtime_dir.h"
#include "platform/text.h"
#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"

namespace orc::shell {

using diag::Trace;
using diag::TRACE_COMMAND;
using diag::TRACE_MAJOR;

namespace {

// ParseCommandLine compares prefixes of seven and five characters, the lengths of these two
// keywords. A keyword of another length needs those numbers changed too.
constexpr const char* kStartKeyword = "-START:";
constexpr const char* kStopKeyword = "-STOP";

// The search goes on after the inserted text, so a replacement is not searched again. `from` must
// not be empty: it would be found at each position without end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// Removes every occurrence of `word` (ignoring case) and every double quote.
std::string StripKeywordAndQuotes(const std::string& text, const std::string& word) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // An empty word has to be excluded: it would match everywhere and advance by nothing, so the
    // loop would not end. Callers pass "" to remove the quotes alone.
    if (!word.empty() && platform::EqualNoCase(text.substr(i, word.size()), word)) {
      i += word.size();
    } else {
      if (text[i] != '"') out += text[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

// Starts after the program name, so a call without arguments gives an empty text. A path the shell
// split at a blank is rejoined: "-START:/a" and "b.scn" become "-START:/a b.scn".
std::string CommandLineText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

CommandLineRequest ParseCommandLine(std::string text) {
  CommandLineRequest r;
  // With all flags false and an empty text EndsAtOnce is false, so the tool starts interactively.
  if (text.empty()) return r;
  // Comes before the first trace and needs the exact lower-case text.
  if (text == "--help" || text == "--version") {
    (text == "--help" ? r.bHelp : r.bVersion) = true;
    return r;
  }
  // Holds for a start, a stop and a refused text; the plain path at the end takes it back.
  r.bSilent = true;
  // Pasted from a word processor: typographic quotes and dashes, in UTF-8 (this system's
  // encoding) and as the single bytes of the Windows code page.
  ReplaceAll(text, "\xE2\x80\x9C", "\"");
  ReplaceAll(text, "\xE2\x80\x9D", "\"");
  ReplaceAll(text, "\xE2\x80\x93", "-");
  ReplaceAll(text, "\xE2\x80\x94", "-");
  // The single bytes only in text that is not UTF-8: there they may be the inner bytes of
  // another character (Ö is C3 96).
  if (!platform::IsValidUtf8(text)) {
    for (char& c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u == 0x93 || u == 0x94) c = '"';
      if (u == 0x96 || u == 0x97) c = '-';
    }
  }

  // Lengths are tested after the replacements: "-START:" typed with an en dash is nine bytes in
  // UTF-8 and seven here.
  if (text.size() > 6) {
    Trace(TRACE_COMMAND, "Automation Tool - Tiret: %x %x", static_cast<unsigned char>(text[0]),
          static_cast<unsigned char>(kStartKeyword[0]));
    // A text of exactly seven characters has its terminator as eighth character.
    const unsigned eighth = text.size() > 7 ? static_cast<unsigned char>(text[7]) : 0u;
    Trace(TRACE_COMMAND, "Automation Tool - Guillemet: %x %x", eighth, 0x22u);
    if (platform::EqualNoCase(text.substr(0, 7), kStartKeyword)) {
      r.szScenarioPath = StripKeywordAndQuotes(text, kStartKeyword);
      r.bFileFromCommandLine = r.bOpenScenario = r.bStartScenario = true;
      return r;
    }
  }
  // Refused with no scenario or stop flag set, so EndsAtOnce is true and the program ends with 1.
  // At most four bytes of text go into the message, which its buffer easily holds.
  if (text.size() < 5) {
    char message[300];
    std::snprintf(message, sizeof message, "Parameter [%s] is invalid (size < 5 bytes)", text.c_str());
    diag::ReportEventLog(message);
    Trace(TRACE_MAJOR, "%s", message);
    std::printf("%s\n", message);
    std::fflush(stdout);
    r.bRefused = true;
    return r;
  }

  // The first five bytes alone are compared, so text after "-STOP" does not matter. "-START:" is
  // longer than that and was dealt with above.
  const std::string first5 = text.substr(0, 5);
  Trace(TRACE_COMMAND, "no START command line parameter found");
  Trace(TRACE_COMMAND, "Command line parameter found:[%s] (length:%d)", first5.c_str(),
        static_cast<int>(first5.size()));
  for (const char* keyword : {kStartKeyword, kStopKeyword}) {
    const std::string entry = keyword;
    Trace(TRACE_COMMAND, "Command line parameter list: %s (length:%d)", entry.c_str(),
          static_cast<int>(entry.size()));
    if (!platform::EqualNoCase(first5, entry)) {
      Trace(TRACE_COMMAND, "No matching");
      continue;
    }
    if (entry == kStopKeyword) {
      Trace(TRACE_COMMAND, "STOP command line parameter found");
      r.bStopRequest = true;
      return r;
    }
  }
  // Neither keyword matched, so the whole text is the path, opened without being run. Whether such
  // a file exists is not tested here.
  r.szScenarioPath = StripKeywordAndQuotes(text, "");
  r.bFileFromCommandLine = r.bOpenScenario = true;
  r.bStartScenario = false;
  r.bSilent = false;
  return r;
}

std::string HelpOrVersionText(const CommandLineRequest& r) {
  if (r.bVersion) return std::string("orchelon ") + ORC_VERSION + "\n";
  if (!r.bHelp) return std::string();
  return "usage: orchelon [-START:PATH | -STOP | PATH | --help | --version]\n"
         "\n"
         "The automation tool for Packetron. The whole text after the program name is one\n"
         "parameter:\n"
         "  (nothing)      start interactively\n"
         "  -START:PATH    open the scenario PATH and run it silently (PATH may be in double quotes)\n"
         "  -STOP          end Packetron and the running instance of the tool\n"
         "  PATH           open the scenario PATH (at least 5 characters) without running it\n"
         "  --help         this text\n"
         "  --version      the version\n"
         "\n"
         "Only one instance runs at a time. To run a scenario from a terminal and see its trace,\n"
         "use orchelon-cli run.\n";
}

void ApplyToAppFlags(const CommandLineRequest& r) {
  app::bSilent = r.bSilent;
  app::bOpenScenario = r.bOpenScenario;
  app::bStartScenario = r.bStartScenario;
}

// Exact versions matter: 5.1 gives 4 and any other 5.x gives 3, while 6.0 gives 6 and 6.1 already
// falls to 0.
int OsKindOf(int major, int minor) {
  if (major == 4 && minor == 0) return 1;
  if (major == 4 && (minor == 10 || minor == 90)) return 2;
  if (major == 5) return minor == 1 ? 4 : 3;
  if (major == 6 && minor == 0) return 6;
  return 0;
}

int OsKind() { return 0; }  // not a Windows version

std::unique_ptr<platform::NamedMarker> TakeSingleInstance(
    const std::function<void(const char*)>& report) {
  int error = 0;
  // EEXIST tells a second instance from a failure to create the marker. On success the caller owns
  // the marker and must keep it for as long as the instance is to count as running.
  auto marker = platform::NamedMarker::Create(kInstanceName, &error);
  if (!marker) {
    report(error == EEXIST ? kMsgOneInstance : kMsgProtectionFailure);
    // The message alone leaves the user guessing; the usual cause is the runtime folder.
    if (error != EEXIST) report(platform::RuntimeErrorText(error).c_str());
  }
  return marker;
}

settings::Settings LoadSettings() {
  const settings::Settings s = settings::ReadSettings();
  if (!s.bKeyFound) return s;
  // An empty file name leaves the trace file unopened, but the mask is still set.
  if (!s.szDebugFileName.empty()) diag::OpenTraceFile(s.szDebugFileName);
  diag::SetTraceMask(s.nDebugLevel);
  if (!s.bLevelFound) settings::CreateDebugLevel();
  return s;
}

bool StoreOwnPath() {
  // An empty path is not written. False covers that case and a failed write alike.
  const std::string path = platform::OwnExecutablePath();
  return !path.empty() && settings::WriteOrchelonPath(path);
}

}  // namespace orc::shell
