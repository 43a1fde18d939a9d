#pragma once
// orchelon-cli report: the HTML run report (and a JUnit report) made from saved event
// streams of `orchelon-cli run --json`, one stream per station.
#include <string>
#include <vector>

namespace orc::cli {

inline constexpr const char* kReportUsageText =
    "  report STREAM... -o FILE.html [--junit FILE.xml]\n"
    "                           one HTML report (summary, a timeline per scenario, the trace;\n"
    "                           self-contained) from the event streams of run --json, one per\n"
    "                           station, merged; --junit: also one JUnit report of them all.\n"
    "                           A STREAM '-' is standard input, an output '-' standard output.\n"
    "                           Lines that are no records and a stream cut short are told on\n"
    "                           standard error and in the report.\n"
    "                           exit status: 0 written, 2 usage or I/O error\n";

// orchelon-cli report ARGS: parses them, then MakeReports.
int ReportCommand(const std::vector<std::string>& args);

// Reads the streams, tells their problems on stderr, writes the HTML report to `html` and
// the JUnit report to `junit` (either may be empty, not both; "-" is standard output).
// Returns the exit status: 0 written, 2 a stream not read or a report not written.
int MakeReports(const std::vector<std::string>& streams, const std::string& html, const std::string& junit);

}  // namespace orc::cli
