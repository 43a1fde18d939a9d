#pragma once
// The command line of each orchelon-cli command, read by CLI11 so that every command takes
// its options the same ways: `--port N` and `--port=N`, options before or after the files,
// `--` before a file whose name starts with '-', and --version.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orc::cli {

inline constexpr int kParsed = -1;  // go on: the command line is sound

// Parses `args` (the words after the command) into the options declared on `app` and the
// files (every word that is not an option, in order). Returns kParsed, 0 after printing the
// version (--version), or 2 after printing what is wrong and `usage` on stderr.
int ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::vector<std::string>* files,
                     const std::string& usage);

// Whether a file name stands for standard input or output.
inline bool IsStdStream(const std::string& path) { return path == "-"; }

}  // namespace orc::cli
