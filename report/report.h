#pragma once
// Reports made after a run from the saved event streams of `orchelon-cli run --json`, one
// stream per station: an HTML page to look at (summary, a timeline per scenario, the trace)
// and a JUnit report for CI that merges the stations. `orchelon-cli report` calls them, and
// `orchelon-cli run --report` on the copy of its own stream, and the window's File > Export
// Run Report on the stream of the last run it shows. A path "-" is standard input
// (a stream) or standard output (a report).
#include <string>
#include <vector>

namespace orc::report {

// One self-contained HTML file (no script, style, font or image from elsewhere) for the
// streams. False with *problem when a stream cannot be read or the file cannot be
// written; what is wrong inside a stream (bad lines, no run_ended) is shown in the page.
bool WriteHtmlReport(const std::vector<std::string>& stream_paths, const std::string& html_path, std::string* problem);

// The JUnit XML report of the streams, its suites and cases named as the live run's report
// names them; with streams of several stations each suite carries its station's host name,
// and the station leads the classname of its cases. False with *problem.
bool WriteJunitFromStreams(const std::vector<std::string>& stream_paths, const std::string& junit_path,
                           std::string* problem);

}  // namespace orc::report
