#pragma once
// How a JUnit report names and writes what it holds, for the live run's report
// (cli/junit_report.*) and the one made later from saved event streams (junit_streams.*):
// both must name suites and cases alike, or a CI server would see two different tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orc::report {

// "IP Generator Part" (0) or "IP Answering Part" (1).
const char* JunitPartName(int part);
// The scenario's file name without folder and extension ("scenario" when nothing is left).
std::string ScenarioBaseName(const std::string& path);
// The same with dots made underscores: the class of every case (a dot reads as a package).
std::string ScenarioStem(const std::string& path);
// A suite's name: "night-check: IP Generator Part".
std::string SuiteName(const std::string& scenario_path, int part);
// A case's name: "line 3: WAIT" (the label without its colon), "line 3: code 23" for a line
// without a label; `run` > 1 (a line run again by a Repeat) adds " [run]".
std::string CaseName(int64_t line, const std::string& label, int32_t code, int32_t run);
// The command label as a case name and the event stream carry it: trailing colon and
// spaces dropped.
std::string TrimmedLabel(const char* label);
// Milliseconds as JUnit's seconds: "1.250".
std::string JunitSeconds(int64_t ms);

// Text as XML carries it: markup characters escaped and characters XML 1.0 cannot hold
// dropped. `latin1`: the text is single-byte (the trace's texts) and is encoded as UTF-8;
// otherwise it is UTF-8 already (texts read back from an event stream).
void XmlEscape(const char* text, size_t size, std::string& out, bool latin1);
std::string XmlEscape(const std::string& text, bool latin1);

// The same left open, for a writer that adds properties of its own (one per warning) before
// it closes the element.
std::string JunitPropertiesOpen(const std::string& scenario_path, const std::string& station, int32_t port,
                                const std::string& version, bool latin1);
// A suite's <properties> element, escaped: scenario file, station, port, tool version.
std::string JunitProperties(const std::string& scenario_path, const std::string& station, int32_t port,
                            const std::string& version, bool latin1);

}  // namespace orc::report
