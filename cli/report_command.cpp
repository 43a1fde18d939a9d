#include "cli/report_command.h"

#include <cstdio>

#include "cli/convert_command.h"
#include "report/run_streams.h"

namespace orc::cli {
namespace {

int Refuse(const std::string& problem) {
  std::fprintf(stderr, "orchelon-cli: %s\nusage: orchelon-cli report STREAM... -o FILE.html [--junit FILE.xml]\n",
               problem.c_str());
  return kExitUsage;
}

}  // namespace

int ReportCommand(const std::vector<std::string>& args) {
  std::vector<std::string> streams;
  std::string html, junit;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = nullptr;
    std::string value;
    bool inline_value = false;
    if (a == "-o" || a == "--output") {
      target = &html;
    } else if (a.rfind("--output=", 0) == 0) {
      target = &html, value = a.substr(9), inline_value = true;
    } else if (a == "--junit") {
      target = &junit;
    } else if (a.rfind("--junit=", 0) == 0) {
      target = &junit, value = a.substr(8), inline_value = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Refuse("report: unknown option '" + a + "'");
    } else {
      streams.push_back(a);
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) return Refuse("report: " + a + " needs a file");
      value = args[++i];
    }
    if (value.empty()) return Refuse("report: " + a + " needs a file");
    *target = value;
  }
  if (streams.empty()) return Refuse("report needs at least one event stream (orchelon-cli run --json)");
  if (html.empty() && junit.empty()) return Refuse("report needs -o FILE.html (or --junit FILE.xml)");
  if (html == "-" && junit == "-") return Refuse("report: only one of -o and --junit can be standard output");
  return MakeReports(streams, html, junit);
}

int MakeReports(const std::vector<std::string>& streams, const std::string& html, const std::string& junit) {
  std::vector<report::StationStream> stations;
  std::string problem;
  if (!report::ReadRunStreams(streams, &stations, &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  for (const report::StationStream& s : stations)
    for (const std::string& p : s.problems)
      std::fprintf(stderr, "orchelon-cli: %s: %s\n", s.path == "-" ? "standard input" : s.path.c_str(), p.c_str());
  if (!html.empty() && !report::WriteReportFile(html, report::HtmlReportOf(stations), &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  if (!junit.empty() && !report::WriteReportFile(junit, report::JunitReportOf(stations), &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace orc::cli
