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

int ReportCommand(const std::vector<std::string>& args);

}  // namespace orc::cli
