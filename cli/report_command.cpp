/*
 * Turns saved event streams into an HTML report, a JUnit report or both. ReportCommand settles
 * every usage error before MakeReports reads anything. MakeReports then reads all streams once and
 * builds both documents from the same stations, HTML first.
 */
#include "cli/report_command.h"

#include <algorithm>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "report/run_streams.h"

namespace orc::cli {
namespace {

constexpr const char* kReportUsageLine = "usage: orchelon-cli report STREAM... -o FILE.html [--junit FILE.xml]\n";

int Refuse(const std::string& problem) {
  std::fprintf(stderr, "orchelon-cli: %s\n%s", problem.c_str(), kReportUsageLine);
  return kExitUsage;
}

}  // namespace

int ReportCommand(const std::vector<std::string>& args) {
  CLI::App app;
  std::vector<std::string> streams;
  std::string html, junit;
  app.add_option("-o,--output", html);
  app.add_option("--junit", junit);
  if (const int rc = ParseCommandLine(app, args, &streams, kReportUsageLine); rc != kParsed) return rc;
  // The count tells an option given an empty name from one left out: without it, -o a.html --junit
  // "" would quietly write the HTML alone.
  if ((app.count("--output") > 0 && html.empty()) || (app.count("--junit") > 0 && junit.empty()))
    return Refuse("report: an output needs a file name");
  if (streams.empty()) return Refuse("report needs at least one event stream (orchelon-cli run --json)");
  if (html.empty() && junit.empty()) return Refuse("report needs -o FILE.html (or --junit FILE.xml)");
  // Two documents on one stream would run together.
  if (IsStdStream(html) && IsStdStream(junit)) return Refuse("report: only one of -o and --junit can be standard output");
  return MakeReports(streams, html, junit);
}

int MakeReports(const std::vector<std::string>& streams, const std::string& html, const std::string& junit) {
  std::vector<report::StationStream> stations;
  std::string problem;
  // A failure here ends the command before either output is touched.
  if (!report::ReadRunStreams(streams, &stations, &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  // Problems noted within a stream are only told: the reports are still written and the status can
  // still be 0.
  for (const report::StationStream& s : stations)
    for (const std::string& p : s.problems)
      std::fprintf(stderr, "orchelon-cli: %s: %s\n", s.path == "-" ? "standard input" : s.path.c_str(), p.c_str());
  if (!html.empty() && !report::WriteReportFile(html, report::HtmlReportOf(stations), &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  // If this write fails, an HTML report already written stays, though the status is 2.
  if (!junit.empty() && !report::WriteReportFile(junit, report::JunitReportOf(stations), &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace orc::cli
