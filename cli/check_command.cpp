/*
 * Checks each named scenario and prints what is wrong with it in one of four forms. CheckCommand
 * parses the options, then has CheckFile append Located records for file after file to one shared
 * vector. Once the last file is done, the records are counted, turned into text by the function
 * for the chosen format and written to stdout in one piece. Problems with reading go to stderr
 * instead, so they do not mix with the report.
 */
#include "cli/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "diag/settings.h"
#include "editor/page_set.h"
#include "platform/text.h"
#include "scenario/command_text.h"
#include "scenario/scenario_forms.h"
#include "scenario/yaml_form.h"

namespace orc::cli {

using namespace orc::scenario;

namespace {

enum class Format { Text, Json, GitHub, GitLab };

// A finding with where it stands: a YAML file's line and column, or a scenario file's part
// and command line only. A finding of the whole file (not a scenario) has no part.
struct Located {
  // Borrowed, not owned: it points at an element of CheckCommand's paths, so that vector must not
  // grow or go away while findings exist.
  const std::string* path;
  YamlPosition at;  // line 0: not known
  std::string part;
  int32_t part_line = 0;
  bool error = true;
  std::string text;

  // The text with its part and line: "generator line 3: text".
  std::string Message() const {
    return part.empty() ? text : part + " line " + std::to_string(part_line) + ": " + text;
  }
};

std::string TextForm(const Located& f) {
  const char* severity = f.error ? "error: " : "warning: ";
  if (f.at.line > 0)
    return *f.path + ":" + std::to_string(f.at.line) + ":" + std::to_string(f.at.column) + ": " + severity + f.Message();
  if (f.part.empty()) return *f.path + ": " + severity + f.text;
  return *f.path + ":" + f.part + ":" + std::to_string(f.part_line) + ": " + severity + f.text;
}

std::string JsonForm(const Located& f) {
  std::string out = "{\"file\":" + platform::JsonQuoted(*f.path);
  if (f.at.line > 0) out += ",\"line\":" + std::to_string(f.at.line) + ",\"column\":" + std::to_string(f.at.column);
  if (!f.part.empty()) out += ",\"part\":" + platform::JsonQuoted(f.part) + ",\"part_line\":" + std::to_string(f.part_line);
  return out + ",\"severity\":" + (f.error ? "\"error\"" : "\"warning\"") + ",\"message\":" + platform::JsonQuoted(f.text) +
         "}";
}

// A GitHub Actions workflow command: its data escapes %, CR and LF, its properties also : and ,.
std::string GitHubEscaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    // Going character by character keeps the inserted percent signs from being escaped again: 50%
    // and a line feed become 50%25%0A.
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string GitHubForm(const Located& f) {
  std::string out = std::string(f.error ? "::error" : "::warning") + " file=" + GitHubEscaped(*f.path, true);
  if (f.at.line > 0) out += ",line=" + std::to_string(f.at.line) + ",col=" + std::to_string(f.at.column);
  return out + "::" + GitHubEscaped(f.Message(), false);
}

// FNV-1a: a fingerprint that stays the same while the finding does.
std::string Fingerprint(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast a byte above 0x7F would be sign-extended where char is signed, and the
    // fingerprint would differ between platforms.
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8) platform::AppendHexByte(out, static_cast<uint8_t>(h >> shift));
  return out;
}

// One entry of a GitLab Code Quality report; `occurrence` tells apart equal findings.
std::string GitLabForm(const Located& f, int occurrence) {
  // The YAML line is not part of the key, so a command's finding keeps its fingerprint when blank
  // lines are inserted above it; a changed command number, text or path spelling gives a new one.
  const std::string key = *f.path + '\n' + f.part + '\n' + std::to_string(f.part_line) + '\n' + f.text + '\n' +
                          std::to_string(occurrence);
  return "{\"description\":" + platform::JsonQuoted(f.Message()) + ",\"check_name\":\"orchelon-cli check\"" +
         ",\"fingerprint\":\"" + Fingerprint(key) + "\",\"severity\":" + (f.error ? "\"major\"" : "\"minor\"") +
         ",\"location\":{\"path\":" + platform::JsonQuoted(*f.path) + ",\"lines\":{\"begin\":" +
         std::to_string(f.at.line > 0 ? f.at.line : 1) + "}}}";
}

struct CollectMessages : MessageSink {
  std::vector<std::string> texts;
  void Show(const UserMessage& m) override { texts.push_back(m.text); }
};

// Loads and checks one file into `out`; false when it could not be read.
bool CheckFile(const std::string& path, bool local_time, std::vector<Located>& out) {
  Scenario sc;
  CollectMessages sink;
  YamlError yaml_error;
  YamlPositions positions;
  std::string from = path;  // "-": standard input, findings named "-"
  if (path == "-") {
    std::string problem;
    from = CopyStdinToFile(&problem);
    if (from.empty()) {
      std::fprintf(stderr, "orchelon-cli: cannot read standard input: %s\n", problem.c_str());
      return false;
    }
  }
  const bool yaml = IsYamlPath(from);
  const FileResult r = LoadScenarioFileAnyForm(from, sc, &sink, &yaml_error, yaml ? &positions : nullptr);
  // Removed right after loading, before the returns below, so none of them leaves the copy behind;
  // the comparison protects a file the user named.
  if (from != path) ::unlink(from.c_str());
  if (const std::string warning = r.ShortfallWarning(path); !warning.empty())
    std::fprintf(stderr, "orchelon-cli: %s\n", warning.c_str());
  // This counts as a successful read: the file yields error findings and true, which leads to
  // kExitNotScenario instead of kExitUsage.
  if (r.status == FileStatus::NotAScenario) {
    if (yaml) {
      out.push_back(Located{&path, {yaml_error.line, yaml_error.column}, "", 0, true, yaml_error.message});
    } else {
      for (const std::string& text : sink.texts) out.push_back(Located{&path, {}, "", 0, true, text});
      // Keeps a file that was rejected without a message from passing as one with no findings.
      if (sink.texts.empty()) out.push_back(Located{&path, {}, "", 0, true, r.Describe(path)});
    }
    return true;
  }
  if (r.status != FileStatus::Ok) {
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(path).c_str());
    return false;
  }
  for (const Finding& f : CheckScenario(sc, local_time, editor::DefaultClock())) {
    Located l{&path, {}, f.generator ? "generator" : "answering", f.line, f.error, f.text};
    const std::vector<YamlLinePositions>& lines = f.generator ? positions.generator : positions.answering;
    if (yaml && f.line >= 1 && static_cast<size_t>(f.line) <= lines.size()) {
      const YamlLinePositions& at = lines[static_cast<size_t>(f.line - 1)];
      l.at = f.field.empty() ? at.entry : at.Of(f.field);
    }
    out.push_back(std::move(l));
  }
  return true;
}

int CheckUsage(const std::string& problem) {
  std::fprintf(stderr,
               "orchelon-cli: %s\nusage: orchelon-cli check FILE... [--format text|json|github|gitlab] "
               "[--warnings-as-errors]\n",
               problem.c_str());
  return kExitUsage;
}

}  // namespace

int CheckCommand(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  bool warnings_count = false;
  Format format = Format::Text;
  CLI::App app;
  std::string name;
  app.add_option("--format", name);
  app.add_flag("--warnings-as-errors", warnings_count);
  // The options must be on app before this call, which parses at once and lets the last of
  // repeated ones win. Anything but kParsed is already the exit status, such as 0 after --version.
  if (const int rc = ParseCommandLine(app, args, &paths,
                                      "usage: orchelon-cli check FILE... [--format text|json|github|gitlab] "
                                      "[--warnings-as-errors]\n");
      rc != kParsed)
    return rc;
  if (app.count("--format") > 0) {
    if (name == "text") {
      format = Format::Text;
    } else if (name == "json") {
      format = Format::Json;
    } else if (name == "github") {
      format = Format::GitHub;
    } else if (name == "gitlab") {
      format = Format::GitLab;
    } else {
      return CheckUsage("unknown format '" + name + "' (text, json, github or gitlab)");
    }
  }
  if (paths.empty()) return CheckUsage("check needs a scenario file");
  const settings::Settings settings = settings::ReadSettings();
  std::vector<Located> found;
  bool unreadable = false;
  // CheckFile stands left of || so that it runs for each path; the other way round, the first
  // unreadable file would keep the later ones from being checked.
  for (const std::string& path : paths) unreadable = !CheckFile(path, settings.bUseLocalTime, found) || unreadable;

  int errors = 0, warnings = 0;
  std::string out = format == Format::GitLab ? "[" : "";
  std::map<std::string, int> seen;  // GitLab: equal findings, told apart
  for (const Located& f : found) {
    (f.error ? errors : warnings)++;
    switch (format) {
      case Format::Text: out += TextForm(f) + "\n"; break;
      case Format::Json: out += JsonForm(f) + "\n"; break;
      case Format::GitHub: out += GitHubForm(f) + "\n"; break;
      case Format::GitLab: {
        // A new key starts at 0, so two equal findings get 0 and 1 and with them different
        // fingerprint keys.
        const int occurrence = seen[*f.path + '\n' + f.Message()]++;
        out += (out.size() > 1 ? ",\n" : "\n") + GitLabForm(f, occurrence);
        break;
      }
    }
  }
  if (format == Format::GitLab) out += found.empty() ? "]\n" : "\n]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // An unreadable file outranks the findings, which have still been printed. Otherwise two
  // warnings alone give kExitOk, or kExitNotScenario with --warnings-as-errors.
  if (unreadable) return kExitUsage;
  return errors > 0 || (warnings_count && warnings > 0) ? kExitNotScenario : kExitOk;
}

}  // namespace orc::cli
